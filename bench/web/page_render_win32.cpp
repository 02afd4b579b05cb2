// page_render: the scripted page engine from the bytes of a 200 KB page with
// 20 KB of CSS and 50 pictures (handed over as a transfer would, as
// page_engine_load does) to the first paint of its page window with the
// page wholly laid out,
// against, in the same process and alternating rounds, a bare program that
// lays the same page out with the same litehtml build through a minimal GDI
// container and draws it into a memory DC. The pictures have their sizes in
// the page and are not fetched by either (their addresses answer nothing),
// so both lay out and paint the same boxes.
// Prints "BENCH page_render ours=<ms> peer=<ms> ratio=<ours/peer> goal=<=1.3".
#include <windows.h>
#include <ole2.h>

#include <litehtml/litehtml.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_page.h"
#include "web/page_engine.h"
#include "web/page_layout.h"

using namespace Zarvo;
using bench::Median;
using bench::Ms;
using Clock = std::chrono::steady_clock;

namespace {

const int kRuns = 11;
const int kWidth = 800, kHeight = 600;
const size_t kPageBytes = 200 * 1024, kCssBytes = 20 * 1024;
const int kPictures = 50;

const char kMasterCss[] =
#include "master_css.inc"
    ;

std::string MakePage() {
  std::string css;
  for (int i = 0; css.size() < kCssBytes; ++i)
    css += ".c" + std::to_string(i) + " { color: #" + std::to_string(100000 + i % 800000) +
           "; margin: 2px 4px; padding: 1px; border: 1px solid #ccc; background: #f" + std::to_string(i % 10) +
           "f; }\n";
  return bench::MakeBenchPage("<style>" + css + "</style>", " style=\"font-family: Arial; font-size: 14px\"", kPageBytes,
                               0, [](int k) {
    std::string section = "<div class=\"c" + std::to_string(k % 300) + "\"><h3>Section " + std::to_string(k) + "</h3>";
    for (int i = 0; i < 8; ++i)
      section += "<p class=\"c" + std::to_string((k + i) % 300) + "\">Some text of the page, paragraph " +
                 std::to_string(i) + " with <b>bold</b> and <a href=\"/n" + std::to_string(i) + "\">a link</a>.</p>";
    if (k < kPictures)
      section += "<img src=\"http://127.0.0.1:1/p" + std::to_string(k) + ".png\" width=\"64\" height=\"48\">";
    return section + "</div>\n";
  }, "");
}

// ---- ours: the engine in a page window --------------------------------------
HWND MakeWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW type = {};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"Page Render Bench";
    RegisterClassW(&type);
    registered = true;
  }
  return CreateWindowW(L"Page Render Bench", L"page render", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth,
                       kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void Dispatch() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The page's height as its vertical scroll bar shows it.
int ScrollHeight(HWND view) {
  SCROLLINFO info = {sizeof(info), SIF_RANGE, 0, 0, 0, 0, 0};
  return GetScrollInfo(view, SB_VERT, &info) ? info.nMax + 1 : 0;
}

// wholeHeight: the height of the page wholly laid out (0: not known yet,
// found by running until the engine has nothing more to do).
double Engine(const std::string& page, int* wholeHeight) {
  HWND window = MakeWindow();
  Dispatch();
  bench::DocumentDone events;
  Clock::time_point start = Clock::now();
  double ms = 0;
  {
    BrowserPtr browser = CreatePageEngineBrowser(events, window);
    HWND view = FindWindowExW(window, nullptr, L"Zarvo Page View", nullptr);
    LoadPageBytes(*browser, "http://127.0.0.1:1/bench.html", page, "text/html");
    while (!events.mDone) PumpPageEngine();
    // A large page is built a part at a time: the complete paint is the
    // first one of the whole page (the peer lays the whole page out). The
    // pictures' failed fetches redraw their boxes after it; the peer
    // fetches none.
    bool whole = false;
    do {
      UpdateWindow(view);
      whole = *wholeHeight && ScrollHeight(view) == *wholeHeight;
    } while (!whole && PumpPageEngine() == 0 && Ms(Clock::now() - start) < 30000);
    GdiFlush();
    ms = Ms(Clock::now() - start);
    if (!*wholeHeight) *wholeHeight = ScrollHeight(view);
  }
  DestroyWindow(window);
  Dispatch();
  return ms;
}

// ---- the peer: litehtml with a minimal container ----------------------------
class BareContainer : public litehtml::document_container {
 public:
  BareContainer() { mMeasure = CreateCompatibleDC(nullptr); }
  ~BareContainer() { DeleteDC(mMeasure); }
  static std::wstring Wide(const char* text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? size_t(n - 1) : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    return out;
  }
  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style italic,
                                 unsigned int, litehtml::font_metrics* fm) override {
    HFONT font = CreateFontW(-size, 0, 0, 0, weight, italic == litehtml::fontStyleItalic, 0, 0, DEFAULT_CHARSET, 0, 0,
                             0, 0, L"Arial");
    HGDIOBJ old = SelectObject(mMeasure, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(mMeasure, &tm);
    SelectObject(mMeasure, old);
    if (fm) {
      fm->ascent = tm.tmAscent;
      fm->descent = tm.tmDescent;
      fm->height = tm.tmHeight;
      fm->x_height = tm.tmHeight / 2;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font);
  }
  void delete_font(litehtml::uint_ptr font) override { DeleteObject(reinterpret_cast<HFONT>(font)); }
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    std::wstring wide = Wide(text);
    HGDIOBJ old = SelectObject(mMeasure, reinterpret_cast<HFONT>(font));
    SIZE size = {};
    GetTextExtentPoint32W(mMeasure, wide.c_str(), int(wide.size()), &size);
    SelectObject(mMeasure, old);
    return size.cx;
  }
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    std::wstring wide = Wide(text);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(color.red, color.green, color.blue));
    ExtTextOutW(dc, pos.x, pos.y, 0, nullptr, wide.c_str(), UINT(wide.size()), nullptr);
    SelectObject(dc, old);
  }
  int pt_to_px(int pt) const override { return MulDiv(pt, 96, 72); }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "Arial"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override {
    sz.width = sz.height = 0;
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    if (!bg.image.empty() || !bg.color.alpha) return;
    HBRUSH brush = CreateSolidBrush(RGB(bg.color.red, bg.color.green, bg.color.blue));
    RECT r = {bg.clip_box.x, bg.clip_box.y, bg.clip_box.x + bg.clip_box.width, bg.clip_box.y + bg.clip_box.height};
    FillRect(reinterpret_cast<HDC>(hdc), &r, brush);
    DeleteObject(brush);
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    auto band = [&](const litehtml::border& side, RECT r) {
      if (side.width <= 0 || side.style <= litehtml::border_style_hidden) return;
      HBRUSH brush = CreateSolidBrush(RGB(side.color.red, side.color.green, side.color.blue));
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    };
    band(b.top, RECT{p.x, p.y, p.x + p.width, p.y + b.top.width});
    band(b.bottom, RECT{p.x, p.y + p.height - b.bottom.width, p.x + p.width, p.y + p.height});
    band(b.left, RECT{p.x, p.y, p.x + b.left.width, p.y + p.height});
    band(b.right, RECT{p.x + p.width - b.right.width, p.y, p.x + p.width, p.y + p.height});
  }
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override {
    client.x = client.y = 0;
    client.width = kWidth;
    client.height = kHeight;
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = kWidth;
    media.height = media.device_height = kHeight;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  HDC mMeasure;
};

// The bare program's context: litehtml's master stylesheet, parsed once.
litehtml::context* MasterContext() {
  static litehtml::context* context = [] {
    litehtml::context* made = new litehtml::context;
    made->load_master_stylesheet(kMasterCss);
    return made;
  }();
  return context;
}

double Peer(const std::string& page) {
  litehtml::context* context = MasterContext();
  Clock::time_point start = Clock::now();
  {
    BareContainer container;
    litehtml::document::ptr doc = litehtml::document::createFromString(page.c_str(), &container, context);
    doc->render(kWidth);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    litehtml::position clip;
    clip.width = kWidth;
    clip.height = kHeight;
    doc->draw(reinterpret_cast<litehtml::uint_ptr>(dc), 0, 0, &clip);
    GdiFlush();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  return Ms(Clock::now() - start);
}

// Where the engine's build goes: writing the tree out as HTML, and litehtml
// making its document of that text (what building element by element would
// replace).
void SourceShare(const std::string& page, double* serialise, double* create) {
  XmlDocPtr doc = ParseHtml(page, "http://127.0.0.1:1/bench.html");
  BareContainer container;
  Clock::time_point start = Clock::now();
  LayoutSource source = SerialiseForLayout(doc.get(), 50000, 1u << 20);
  Clock::time_point written = Clock::now();
  litehtml::document::ptr made = litehtml::document::createFromString(source.mHtml.c_str(), &container, MasterContext());
  *serialise = Ms(written - start);
  *create = Ms(Clock::now() - written);
}

}  // namespace

int main() {
  bench::QuietLog();
  OleInitialize(nullptr);
  std::string page = MakePage();
  std::vector<double> ours, peer;
  // One round of each first, unmeasured: fonts and code paged in, and the
  // whole page's height found.
  int wholeHeight = 0;
  Engine(page, &wholeHeight);
  Peer(page);
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(Engine(page, &wholeHeight));
    peer.push_back(Peer(page));
  }
  std::vector<double> serialised, created;
  for (int i = 0; i < 5; ++i) {
    double w = 0, c = 0;
    SourceShare(page, &w, &c);
    serialised.push_back(w);
    created.push_back(c);
  }
  double a = Median(ours), b = Median(peer);
  std::printf("page_render: the tree written out for litehtml in %.2f ms, litehtml's document made of it in %.2f ms\n",
              Median(serialised), Median(created));
  std::printf("BENCH page_render ours=%.2fms peer=%.2fms ratio=%.2f goal=<=1.3 (page %zu bytes, %zu bytes of CSS, %d "
              "pictures)\n",
              a, b, a / b, page.size(), kCssBytes, kPictures);
  std::fflush(stdout);
  return 0;
}
