/*
 * Answers litehtml's requests while a page is built and laid out: it resolves addresses, collects
 * style sheets and images, and supplies elements for form controls and frames. A resource is
 * recorded under its resolved address before it is asked for, and Deliver later fills that record
 * and tells the caller whether to redraw, lay out or build again. A style sheet therefore takes
 * two builds: import_css yields nothing at first and the stored text on the next one. Images, CSS
 * and controls are each counted against a limit, and Reset clears the records and counts for a new
 * document.
 */
#include "page_container.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/strings.h"
#include "page_layout.h"
#include "page_text.h"
#include "page_url.h"

namespace Zarvo {

namespace {

const int kBrokenImageSize = 16;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// A replaced inline box: of its natural size, or of its CSS width and height.
class ReplacedElement : public litehtml::html_tag {
 public:
  explicit ReplacedElement(const std::shared_ptr<litehtml::document>& doc) : litehtml::html_tag(doc) {
    m_display = litehtml::display_inline_block;
  }
  bool is_replaced() const override { return true; }
  int line_height() const override { return height(); }
  void get_content_size(litehtml::size& sz, int max_width) override { sz = NaturalSize(max_width); }

  // Works out the content box first, then shifts it by the margins, borders and padding. The
  // returned width includes those sides, while m_pos stays the content box, which the draw methods
  // use.
  int render(int x, int y, int max_width, bool) override {
    calc_outlines(max_width);
    m_pos.move_to(x, y);
    litehtml::size natural = NaturalSize(max_width);
    litehtml::document::ptr doc = get_document();
    m_pos.width = m_css_width.is_predefined() ? natural.width : doc->cvt_units(m_css_width, m_font_size, max_width);
    m_pos.height = m_css_height.is_predefined() ? natural.height : doc->cvt_units(m_css_height, m_font_size, 0);
    calc_auto_margins(max_width);
    m_pos.x += content_margins_left();
    m_pos.y += content_margins_top();
    return m_pos.width + content_margins_left() + content_margins_right();
  }

 protected:
  virtual litehtml::size NaturalSize(int max_width) const = 0;
};

// A form control as litehtml lays it out: a replaced box of the control's
// natural size, or of its CSS width and height. It draws a plain face of
// its own (what shows where the platform puts no control over it).
class ControlElement : public ReplacedElement {
 public:
  ControlElement(const std::shared_ptr<litehtml::document>& doc, std::string tag, std::string type)
      : ReplacedElement(doc), mTag(std::move(tag)), mType(std::move(type)) {}
  const std::string& Tag() const { return mTag; }
  const std::string& Type() const { return mType; }

  // x and y are the parent's offset and m_pos is relative to it, so the box is their sum. The base
  // class paints the CSS background and borders first; the plain face then goes over the content
  // box.
  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    litehtml::html_tag::draw(hdc, x, y, clip);
    litehtml::position box = m_pos;
    box.x += x;
    box.y += y;
    if (clip && !box.does_intersect(clip)) return;
    litehtml::document_container* container = get_document()->container();
    bool check = mType == "checkbox" || mType == "radio";
    litehtml::background_paint face;
    face.color = IsButton() ? litehtml::web_color(0xE1, 0xE1, 0xE1) : litehtml::web_color(0xFF, 0xFF, 0xFF);
    face.clip_box = face.origin_box = face.border_box = box;
    face.repeat = litehtml::background_repeat_no_repeat;
    container->draw_background(hdc, face);
    litehtml::borders frame;
    frame.left.width = frame.top.width = frame.right.width = frame.bottom.width = 1;
    frame.left.style = frame.top.style = frame.right.style = frame.bottom.style = litehtml::border_style_solid;
    frame.left.color = frame.top.color = frame.right.color = frame.bottom.color = litehtml::web_color(0x76, 0x76, 0x76);
    container->draw_borders(hdc, frame, box, false);
    if (IsListBox()) {
      DrawListBox(hdc, box);
      return;
    }
    std::string text = FaceText();
    // A tick box or radio button shows a mark and no text, whatever its value attribute holds. The
    // mark is inset by 3 on each side: a box of 13 by 13 gets one of 7 by 7.
    if (check) {
      if (get_attr("checked")) {
        litehtml::background_paint mark = face;
        mark.color = litehtml::web_color(0x20, 0x20, 0x20);
        mark.clip_box.x += 3;
        mark.clip_box.y += 3;
        mark.clip_box.width -= 6;
        mark.clip_box.height -= 6;
        mark.border_box = mark.origin_box = mark.clip_box;
        container->draw_background(hdc, mark);
      }
      return;
    }
    if (text.empty()) return;
    litehtml::font_metrics fm;
    litehtml::uint_ptr font = const_cast<ControlElement*>(this)->get_font(&fm);
    litehtml::position at = box;
    at.x += IsButton() ? (box.width - container->text_width(text.c_str(), font)) / 2 : 3;
    at.y += (box.height - fm.height) / 2;
    at.height = fm.height;
    at.width = box.width;
    container->draw_text(hdc, text.c_str(), font, get_color("color", true, litehtml::web_color(0, 0, 0)), at);
  }

 private:
  bool IsButton() const {
    return mTag == "button" || mType == "submit" || mType == "button" || mType == "reset";
  }

  std::string Caption() const {
    if (mTag == "button") {
      litehtml::tstring text;
      const_cast<ControlElement*>(this)->get_text(text);
      return text;
    }
    const char* value = get_attr("value");
    if (value) return value;
    return DefaultCaption(mType);
  }

  std::string FaceText() const {
    if (IsButton()) return Caption();
    if (mTag == "select") return SelectedOption();
    if (mTag == "textarea") return "";
    const char* value = get_attr("value");
    if (!value) return "";
    if (mType != "password") return value;
    // One bullet a character.
    std::string bullets;
    // Continuation bytes of UTF-8 have 10 as their top bits and are skipped, so a two-byte
    // character such as C3 A9 adds one bullet.
    for (const char* c = value; *c; ++c)
      if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) bullets += "\xE2\x80\xA2";
    return bullets;
  }

  bool IsListBox() const { return mTag == "select" && mType == "listbox"; }

  template <typename Visit>
  void ForOptions(Visit visit) const {
    for (size_t i = 0; i < get_children_count(); ++i) {
      litehtml::element::ptr child = get_child(int(i));
      if (child && Lower(child->get_tagName()) == "option") visit(child);
    }
  }

  // A list box's face: its first rows of options, the chosen ones marked.
  void DrawListBox(litehtml::uint_ptr hdc, const litehtml::position& box) {
    litehtml::document_container* container = get_document()->container();
    litehtml::font_metrics fm;
    litehtml::uint_ptr font = get_font(&fm);
    int line = fm.height > 0 ? fm.height : 16;
    int y = box.y + 3;
    ForOptions([&](const litehtml::element::ptr& option) {
      // A row that would not fit whole is left out, and since y then stays put, so are all after
      // it. With rows of 16 and a box 70 high, rows start at 3, 19, 35 and 51; the next would end
      // at 83, past 68.
      if (y + line > box.y + box.height - 2) return;
      litehtml::position row = box;
      row.x += 2;
      row.width -= 4;
      row.y = y;
      row.height = line;
      bool chosen = option->get_attr("selected") != _null;
      if (chosen) {
        litehtml::background_paint mark;
        mark.color = litehtml::web_color(0x33, 0x66, 0xCC);
        mark.clip_box = mark.origin_box = mark.border_box = row;
        container->draw_background(hdc, mark);
      }
      litehtml::tstring text;
      option->get_text(text);
      row.x += 2;
      container->draw_text(hdc, text.c_str(), font,
                           chosen ? litehtml::web_color(0xFF, 0xFF, 0xFF) : litehtml::web_color(0, 0, 0), row);
      y += line;
    });
  }

  // Falls back to the first option with text when no selected one has any, as a drop-down list
  // shows something even with nothing marked. Of several selected options the first with text
  // wins.
  std::string SelectedOption() const {
    std::string first, chosen;
    ForOptions([&](const litehtml::element::ptr& option) {
      litehtml::tstring text;
      option->get_text(text);
      if (first.empty()) first = text;
      if (option->get_attr("selected") && chosen.empty()) chosen = text;
    });
    return chosen.empty() ? first : chosen;
  }

  litehtml::size NaturalSize(int) const override {
    litehtml::font_metrics fm;
    litehtml::uint_ptr font = const_cast<ControlElement*>(this)->get_font(&fm);
    litehtml::document_container* container = get_document()->container();
    int digit = container->text_width("0", font);
    if (digit <= 0) digit = 7;
    int line = fm.height > 0 ? fm.height : 16;
    litehtml::size sz;
    if (mType == "checkbox" || mType == "radio") {
      sz.width = sz.height = 13;
    } else if (IsButton()) {
      std::string caption = Caption();
      sz.width = container->text_width(caption.c_str(), font) + 16;
      sz.height = line + 8;
    } else if (IsListBox()) {
      int widest = 0;
      ForOptions([&](const litehtml::element::ptr& option) {
        litehtml::tstring text;
        option->get_text(text);
        widest = std::max(widest, container->text_width(text.c_str(), font));
      });
      sz.width = widest + 28;  // the scroll bar and the frame
      // The row count is the one create_element tested to make this a list box, so it is not 0
      // here; size 5 with lines of 16 gives 86.
      sz.height = ListBoxRows(get_attr("multiple") != _null, get_attr("size", "")) * line + 6;
    } else if (mTag == "select") {
      int widest = 0;
      for (size_t i = 0; i < get_children_count(); ++i) {
        litehtml::element::ptr child = get_child(int(i));
        if (!child) continue;
        litehtml::tstring text;
        child->get_text(text);
        int w = container->text_width(text.c_str(), font);
        if (w > widest) widest = w;
      }
      sz.width = widest + 28;
      sz.height = line + 6;
    } else if (mTag == "textarea") {
      int cols = Number("cols", 20), rows = Number("rows", 2);
      sz.width = cols * digit + 6;
      sz.height = rows * line + 6;
    } else {
      sz.width = Number("size", 20) * digit + 6;
      sz.height = line + 6;
    }
    return sz;
  }

  // Reads the leading digits, so "12px" gives 12. Missing, non-numeric, zero and negative values
  // and those of 1000 or more take the fallback, which keeps a page from asking for an enormous
  // box.
  int Number(const char* name, int fallback) const {
    const char* text = get_attr(name);
    int n = text ? std::atoi(text) : 0;
    return n > 0 && n < 1000 ? n : fallback;
  }

  std::string mTag, mType;
};

// An <iframe>: a replaced box of its width and height attributes (300 by
// 150 without them), or of its CSS width and height; the frame's document
// is drawn into it by the container's frame painter.
class FrameElement : public ReplacedElement {
 public:
  explicit FrameElement(const std::shared_ptr<litehtml::document>& doc) : ReplacedElement(doc) {}
  // A side whose style is none has no width (litehtml keeps the width of
  // the default frame border otherwise).
  void parse_styles(bool is_reparse) override {
    // The base call has to come first: it computes the border widths that the loop then clears.
    litehtml::html_tag::parse_styles(is_reparse);
    struct Side {
      litehtml::css_border& mCss;
      int& mWidth;
    } sides[] = {{m_css_borders.left, m_borders.left},
                 {m_css_borders.top, m_borders.top},
                 {m_css_borders.right, m_borders.right},
                 {m_css_borders.bottom, m_borders.bottom}};
    for (Side& side : sides)
      if (side.mCss.style == litehtml::border_style_none || side.mCss.style == litehtml::border_style_hidden) {
        side.mCss.width.set_value(0, litehtml::css_units_px);
        side.mWidth = 0;
      }
  }
  litehtml::size NaturalSize(int max_width) const override {
    litehtml::size sz;
    // A percentage width is taken of the available width. The height passes 0 as its whole, so a
    // percentage there ends as the fallback of 150.
    sz.width = Length("width", 300, max_width);
    sz.height = Length("height", 150, 0);
    return sz;
  }
  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    litehtml::html_tag::draw(hdc, x, y, clip);
    litehtml::position box = m_pos;
    box.x += x;
    box.y += y;
    if (box.width <= 0 || box.height <= 0 || (clip && !box.does_intersect(clip))) return;
    // The cast holds because these elements are made by PageContainer::create_element; a document
    // with another kind of container must not use them.
    PageContainer* container = static_cast<PageContainer*>(get_document()->container());
    if (IFramePainter* painter = container->FramePainter()) painter->PaintFrame(*container, hdc, shared_from_this(), box, clip);
  }

 private:
  // A width or height attribute: pixels, or a percentage of whole.
  int Length(const char* name, int fallback, int whole) const {
    const char* text = get_attr(name);
    if (!text || !*text) return fallback;
    int n = std::atoi(text);
    if (n <= 0 || n > 100000) return fallback;
    // With 800 available, "50%" gives 400 and "150%" is cut to 800; with nothing to take a share
    // of, the fallback applies.
    if (std::strchr(text, '%')) return whole > 0 ? whole * std::min(n, 100) / 100 : fallback;
    return n;
  }
};

}  // namespace

const char* DefaultCaption(const std::string& type) {
  return type == "reset" ? "Reset" : type == "submit" ? "Submit" : "";
}

// The base address, viewport, limits, resource source and frame painter stay as set. Both sheet
// maps go together: an address left in mSheetAsked without its text would not be fetched again.
void PageContainer::Reset() {
  mImages.clear();
  mSheets.clear();
  mSheetAsked.clear();
  mImageBytes = mCssBytes = 0;
  mImageBoundLogged = mCssBoundLogged = mControlBoundLogged = false;
  mControls.clear();
}

ControlBox ControlBoxOf(const litehtml::element& element, xmlNode* node) {
  ControlBox box;
  box.mNode = node;
  if (const ControlElement* control = dynamic_cast<const ControlElement*>(&element)) {
    box.mTag = control->Tag();
    box.mType = control->Type();
  }
  box.mBox = element.get_placement();
  box.mFont = const_cast<litehtml::element&>(element).get_font();
  return box;
}

// Resolves in two steps: baseurl against the page's address, then src against the result, so a
// picture named in a style sheet is found relative to that sheet. An empty src gives an empty
// string, and an unusable baseurl falls back to the page's address.
std::string PageContainer::Resolve(const char* src, const char* baseurl) const {
  if (!src || !*src) return "";
  std::string base = baseurl && *baseurl ? ResolveUrl(mBaseUrl, baseurl) : mBaseUrl;
  return ResolveUrl(base.empty() ? mBaseUrl : base, src);
}

void PageContainer::set_base_url(const litehtml::tchar_t* base_url) {
  std::string url = ResolveUrl(mBaseUrl, base_url ? base_url : "");
  if (!url.empty()) mBaseUrl = url;
}

void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redrawOnly) {
  std::string url = Resolve(src, baseurl);
  if (url.empty()) {
    // An src that does not resolve is filed under its raw text as finished and broken; FindImage
    // falls back to the same key, so the box gets the broken-image size.
    if (src && *src) mImages[src].mDone = mImages[src].mBroken = true;
    return;
  }
  // Taken before operator[], which creates the entry and would make each address look known.
  bool known = mImages.count(url) != 0;
  Image& image = mImages[url];
  // One element that takes its size from the picture is enough: the flag is set once and no later
  // call clears it, even when the picture is already known.
  image.mSizesBox = image.mSizesBox || !redrawOnly;
  if (known) return;
  if (mResources) {
    mResources->FetchResource(url);
  } else {
    mImages[url].mDone = mImages[url].mBroken = true;
  }
}

const PageContainer::Image* PageContainer::FindImage(const std::string& src, const char* baseurl) const {
  std::string url = Resolve(src.c_str(), baseurl);
  auto found = mImages.find(url.empty() ? src : url);
  return found == mImages.end() ? _null : &found->second;
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                   litehtml::size& sz) {
  sz.width = sz.height = 0;
  const Image* image = FindImage(src ? src : "", baseurl);
  if (!image || !image->mDone) return;
  if (image->mBroken) {
    sz.width = sz.height = kBrokenImageSize;
    return;
  }
  sz.width = int(image->mPixels.width);
  sz.height = int(image->mPixels.height);
}

PageChange PageContainer::Deliver(const std::string& url, bool ok, const std::string& bytes) {
  auto sheet = mSheetAsked.find(url);
  if (sheet != mSheetAsked.end()) {
    if (!ok) {
      Trace(u"[MC] Page style sheet not loaded: %ls", FromUtf8(url));
      mSheets[url] = "";
      return PageChange::None;
    }
    mSheets[url] = TakeCss(bytes.size(), url) ? bytes : "";
    return PageChange::Rebuild;
  }
  auto found = mImages.find(url);
  if (found == mImages.end() || found->second.mDone) return PageChange::None;
  Image& image = found->second;
  image.mDone = true;
  // Broken until proven otherwise, so each early return below leaves a finished image that lays
  // out with the broken size.
  image.mBroken = true;
  // Boxes whose width and height are set lay out the same whatever comes.
  PageChange change = image.mSizesBox ? PageChange::Reflow : PageChange::Redraw;
  if (!ok || bytes.empty()) return change;
  PixelImage pixels;
  const _byte* data = reinterpret_cast<const _byte*>(bytes.data());
  bool decoded = DecodePng(data, _dword(bytes.size()), pixels) == PngResult::Decoded || DecodeOtherImage(bytes, pixels);
  if (!decoded) {
    Trace(u"[MC] Page image not decoded: %ls", FromUtf8(url));
    return change;
  }
  // Four bytes a pixel: 1000 by 1000 is 4,000,000, so under the default limit of 16,777,216 four
  // such images fit and a fifth does not. A refused image is not counted, so a smaller one may
  // still get in.
  size_t size = size_t(pixels.width) * pixels.height * 4;
  if (mImageBytes + size > mLimits.mImageBytes) {
    if (!mImageBoundLogged)
      Trace(u"[MC] Page images larger than %d bytes decoded, the rest are not shown: %ls", int(mLimits.mImageBytes),
            FromUtf8(UrlWithoutQuery(mBaseUrl)));
    mImageBoundLogged = true;
    return change;
  }
  mImageBytes += size;
  image.mPixels = std::move(pixels);
  image.mBroken = false;
  return change;
}

// A refused piece is not counted, so a smaller one later can still pass. With the default limit of
// 1,048,576 and 1,000,000 taken, 50,000 is refused and 40,000 accepted. The flag limits the log to
// one line for a document.
bool PageContainer::TakeCss(size_t bytes, const std::string& what) {
  if (mCssBytes + bytes > mLimits.mCssBytes) {
    if (!mCssBoundLogged)
      Trace(u"[MC] Page CSS larger than %d bytes, the rest is not used: %ls", int(mLimits.mCssBytes),
            FromUtf8(UrlWithoutQuery(what)));
    mCssBoundLogged = true;
    return false;
  }
  mCssBytes += bytes;
  return true;
}

void PageContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
  std::string address = Resolve(url.c_str(), baseurl.c_str());
  text.clear();
  if (address.empty()) return;
  auto found = mSheets.find(address);
  if (found != mSheets.end()) {
    text = found->second;
    // The sheet's own address becomes the base, so relative addresses inside it resolve from where
    // it lies.
    baseurl = address;
    return;
  }
  if (mSheetAsked.count(address)) return;
  // Set before the fetch: Deliver tells sheets from images by this map, and a second import of the
  // address stops at the check above.
  mSheetAsked[address] = true;
  if (mResources)
    mResources->FetchResource(address);
  else
    mSheets[address] = "";
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  switch (tt) {
    case litehtml::text_transform_uppercase: text = ChangeCase(text, TextCase::Upper); break;
    case litehtml::text_transform_lowercase: text = ChangeCase(text, TextCase::Lower); break;
    case litehtml::text_transform_capitalize: text = ChangeCase(text, TextCase::Capitalize); break;
    default: break;
  }
}

void PageContainer::get_client_rect(litehtml::position& client) const {
  client.x = client.y = 0;
  client.width = mWidth;
  client.height = mHeight;
}

// A null result leaves the element to litehtml's own factory, which is how ordinary tags, hidden
// inputs and controls past the limit are handled.
std::shared_ptr<litehtml::element> PageContainer::create_element(const litehtml::tchar_t* tag_name,
                                                                 const litehtml::string_map& attributes,
                                                                 const std::shared_ptr<litehtml::document>& doc) {
  std::string tag = Lower(tag_name ? tag_name : "");
  if (tag == "iframe") return std::make_shared<FrameElement>(doc);
  if (tag != "input" && tag != "select" && tag != "textarea" && tag != "button") return _null;
  std::string type;
  if (tag == "select") {
    auto size = attributes.find("size");
    // A select is a list box when it would show rows of its own: multiple alone gives 4, size 5
    // gives 5, while size 1 without multiple gives 0 and stays a drop-down list.
    if (ListBoxRows(attributes.count("multiple") != 0, size == attributes.end() ? "" : size->second))
      type = "listbox";
  }
  if (tag == "input") {
    auto found = attributes.find("type");
    type = Lower(found == attributes.end() ? "text" : found->second);
    if (type == "hidden") return _null;
    if (type != "password" && type != "checkbox" && type != "radio" && type != "submit" && type != "button" &&
        type != "reset")
      type = "text";
  }
  // The list counts the controls of the current build, so it has to be emptied before each one;
  // otherwise controls of an earlier build would use up the limit.
  if (mControls.size() >= mLimits.mControls) {
    if (!mControlBoundLogged)
      Trace(u"[MC] Page has more than %d form controls, the rest are not shown: %ls", int(mLimits.mControls),
            FromUtf8(UrlWithoutQuery(mBaseUrl)));
    mControlBoundLogged = true;
    return _null;
  }
  auto element = std::make_shared<ControlElement>(doc, tag, type);
  mControls.push_back(element);
  return element;
}

void PageContainer::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = media.device_width = mWidth;
  media.height = media.device_height = mHeight;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "en";
  culture.clear();
}

}  // namespace Zarvo
