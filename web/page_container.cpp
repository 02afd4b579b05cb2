#include "page_container.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/strings.h"
#include "page_layout.h"
#include "page_url.h"

namespace Zarvo {

namespace {

const int kBrokenImageSize = 16;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// A form control as litehtml lays it out: a replaced box of the control's
// natural size, or of its CSS width and height. It draws a plain face of
// its own (what shows where the platform puts no control over it).
class ControlElement : public litehtml::html_tag {
 public:
  ControlElement(const std::shared_ptr<litehtml::document>& doc, std::string tag, std::string type)
      : litehtml::html_tag(doc), mTag(std::move(tag)), mType(std::move(type)) {
    m_display = litehtml::display_inline_block;
  }
  const std::string& Tag() const { return mTag; }
  const std::string& Type() const { return mType; }

  bool is_replaced() const override { return true; }
  int line_height() const override { return height(); }
  void get_content_size(litehtml::size& sz, int) override { sz = NaturalSize(); }

  int render(int x, int y, int max_width, bool) override {
    calc_outlines(max_width);
    m_pos.move_to(x, y);
    litehtml::size natural = NaturalSize();
    litehtml::document::ptr doc = get_document();
    m_pos.width = m_css_width.is_predefined() ? natural.width : doc->cvt_units(m_css_width, m_font_size, max_width);
    m_pos.height = m_css_height.is_predefined() ? natural.height : doc->cvt_units(m_css_height, m_font_size, 0);
    calc_auto_margins(max_width);
    m_pos.x += content_margins_left();
    m_pos.y += content_margins_top();
    return m_pos.width + content_margins_left() + content_margins_right();
  }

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
    std::string text = FaceText();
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
    return mType == "reset" ? "Reset" : mType == "submit" ? "Submit" : "";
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
    for (const char* c = value; *c; ++c)
      if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) bullets += "\xE2\x80\xA2";
    return bullets;
  }

  std::string SelectedOption() const {
    std::string first, chosen;
    for (size_t i = 0; i < get_children_count(); ++i) {
      litehtml::element::ptr child = get_child(int(i));
      if (!child || Lower(child->get_tagName()) != "option") continue;
      litehtml::tstring text;
      child->get_text(text);
      if (first.empty()) first = text;
      if (child->get_attr("selected") && chosen.empty()) chosen = text;
    }
    return chosen.empty() ? first : chosen;
  }

  litehtml::size NaturalSize() const {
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

  int Number(const char* name, int fallback) const {
    const char* text = get_attr(name);
    int n = text ? std::atoi(text) : 0;
    return n > 0 && n < 1000 ? n : fallback;
  }

  std::string mTag, mType;
};

}  // namespace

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

std::string PageContainer::Resolve(const char* src, const char* baseurl) const {
  if (!src || !*src) return "";
  std::string base = baseurl && *baseurl ? ResolveUrl(mBaseUrl, baseurl) : mBaseUrl;
  return ResolveUrl(base.empty() ? mBaseUrl : base, src);
}

void PageContainer::set_base_url(const litehtml::tchar_t* base_url) {
  std::string url = ResolveUrl(mBaseUrl, base_url ? base_url : "");
  if (!url.empty()) mBaseUrl = url;
}

void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  std::string url = Resolve(src, baseurl);
  if (url.empty()) {
    if (src && *src) mImages[src].mDone = mImages[src].mBroken = true;
    return;
  }
  if (mImages.count(url)) return;
  mImages[url];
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
  image.mBroken = true;
  if (!ok || bytes.empty()) return PageChange::Reflow;
  PixelImage pixels;
  const _byte* data = reinterpret_cast<const _byte*>(bytes.data());
  bool decoded = DecodePng(data, _dword(bytes.size()), pixels) == PngResult::Decoded || DecodeOtherImage(bytes, pixels);
  if (!decoded) {
    Trace(u"[MC] Page image not decoded: %ls", FromUtf8(url));
    return PageChange::Reflow;
  }
  size_t size = size_t(pixels.width) * pixels.height * 4;
  if (mImageBytes + size > mLimits.mImageBytes) {
    if (!mImageBoundLogged)
      Trace(u"[MC] Page images larger than %d bytes decoded, the rest are not shown: %ls", int(mLimits.mImageBytes),
            FromUtf8(UrlWithoutQuery(mBaseUrl)));
    mImageBoundLogged = true;
    return PageChange::Reflow;
  }
  mImageBytes += size;
  image.mPixels = std::move(pixels);
  image.mBroken = false;
  return PageChange::Reflow;
}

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
    baseurl = address;
    return;
  }
  if (mSheetAsked.count(address)) return;
  mSheetAsked[address] = true;
  if (mResources)
    mResources->FetchResource(address);
  else
    mSheets[address] = "";
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  // ASCII letters only: enough for the operators' pages, which are mostly
  // CJK where case means nothing.
  bool start = true;
  for (char& c : text) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (tt == litehtml::text_transform_uppercase || (tt == litehtml::text_transform_capitalize && start)) {
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    } else if (tt == litehtml::text_transform_lowercase) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    start = !letter && (c == ' ' || c == '\t' || c == '\n');
    if (letter) start = false;
  }
}

void PageContainer::get_client_rect(litehtml::position& client) const {
  client.x = client.y = 0;
  client.width = mWidth;
  client.height = mHeight;
}

std::shared_ptr<litehtml::element> PageContainer::create_element(const litehtml::tchar_t* tag_name,
                                                                 const litehtml::string_map& attributes,
                                                                 const std::shared_ptr<litehtml::document>& doc) {
  std::string tag = Lower(tag_name ? tag_name : "");
  if (tag != "input" && tag != "select" && tag != "textarea" && tag != "button") return _null;
  std::string type;
  if (tag == "input") {
    auto found = attributes.find("type");
    type = Lower(found == attributes.end() ? "text" : found->second);
    if (type == "hidden") return _null;
    if (type != "password" && type != "checkbox" && type != "radio" && type != "submit" && type != "button" &&
        type != "reset")
      type = "text";
  }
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
