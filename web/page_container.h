// The page engine's side of litehtml: what a document asks of its host that
// is not drawing (addresses, style sheets, images, form controls, the
// viewport), for every platform. A platform's container derives from it and
// adds fonts, text and painting (GDI on Windows; the tests' fixed-width one).
#pragma once

#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "page_dom.h"
#include "core/png_decoder.h"

namespace Zarvo {

// How much one page may lay out; each bound met logs one "[MC]" line.
struct PageLayoutLimits {
  size_t mElements = 50000;
  size_t mImageBytes = 16u << 20;  // decoded, per page
  size_t mCssBytes = 1u << 20;     // per page
  size_t mControls = 256;
};

// Where a container's style sheets and images come from.
class IPageResources {
 public:
  virtual ~IPageResources() = default;
  // Asks for url's bytes; the answer comes back through PageContainer::Deliver.
  virtual void FetchResource(const std::string& url) = 0;
};

// A form control's box, reserved by the layout; the platform puts its
// control there.
struct ControlBox {
  xmlNode* mNode = _null;
  std::string mTag;   // input, select, textarea, button
  std::string mType;  // of an input: text, password, checkbox, radio, submit, button
  litehtml::position mBox;  // document coordinates, content box
  litehtml::uint_ptr mFont = 0;  // the container's font of the element (valid until the next build)
};

class PageContainer;

// Draws a frame's document into its box (the platform's surface, which
// knows the frames' documents).
class IFramePainter {
 public:
  virtual ~IFramePainter() = default;
  // frame: the <iframe> element of from's document, laid out at box
  // (surface coordinates, its content box); clip as litehtml draws.
  virtual void PaintFrame(PageContainer& from, litehtml::uint_ptr hdc, const litehtml::element::ptr& frame,
                          const litehtml::position& box, const litehtml::position* clip) = 0;
};

// What an answer to a fetch changes.
enum class PageChange {
  None,
  Redraw,   // a picture whose boxes have their sizes set: drawn again
  Reflow,   // an image's size is known: laid out again as built
  Rebuild,  // a style sheet arrived: built again (styles apply as elements are made)
};

class PageContainer : public litehtml::document_container {
 public:
  struct Image {
    bool mDone = false;
    bool mBroken = false;
    bool mSizesBox = false;  // an element takes its size from the picture (litehtml says which)
    PixelImage mPixels;
  };

  PageContainer(IPageResources* resources, const PageLayoutLimits& limits) : mResources(resources), mLimits(limits) {}

  void SetViewport(int width, int height) {
    mWidth = width;
    mHeight = height;
  }
  void SetPageUrl(const std::string& url) { mBaseUrl = url; }
  // A new document: its images, style sheets and bounds start afresh.
  virtual void Reset();
  const std::string& BaseUrl() const { return mBaseUrl; }
  // An answer for a FetchResource, and what the page needs for it.
  PageChange Deliver(const std::string& url, bool ok, const std::string& bytes);
  // The image of a src as litehtml names it; null when none was asked for.
  const Image* FindImage(const std::string& src, const char* baseurl) const;
  std::string Resolve(const char* src, const char* baseurl) const;
  // The controls of the document being built; cleared before each build.
  std::vector<std::shared_ptr<litehtml::element>>& Controls() { return mControls; }

  // litehtml::document_container: all but fonts and painting.
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  // The page window shows the document's own title; the cursor is the
  // surface's (the hand over links).
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                    const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

  const PageLayoutLimits& Limits() const { return mLimits; }
  // A frame's share of its page's bounds, set before its layout.
  void SetLimits(const PageLayoutLimits& limits) { mLimits = limits; }
  size_t ImageBytes() const { return mImageBytes; }
  // Where <iframe> boxes get their documents drawn; none: an empty box.
  void SetFramePainter(IFramePainter* painter) { mFramePainter = painter; }
  IFramePainter* FramePainter() const { return mFramePainter; }
  // Counts CSS of the page's own <style> elements against the bound;
  // false once it is met.
  bool TakeCss(size_t bytes, const std::string& what);

 protected:
  // JPEG, GIF and the PNG forms the client's decoder declines: the
  // system's decoders where there are some.
  virtual bool DecodeOtherImage(const std::string& bytes, PixelImage& image) {
    (void)bytes;
    (void)image;
    return false;
  }

 private:
  IPageResources* mResources;
  PageLayoutLimits mLimits;
  int mWidth = 800, mHeight = 600;
  std::string mBaseUrl;
  std::map<std::string, Image> mImages;       // by resolved address
  std::map<std::string, std::string> mSheets;  // by resolved address; fetched ones
  std::map<std::string, bool> mSheetAsked;
  size_t mImageBytes = 0, mCssBytes = 0;
  bool mImageBoundLogged = false, mCssBoundLogged = false, mControlBoundLogged = false;
  std::vector<std::shared_ptr<litehtml::element>> mControls;
  IFramePainter* mFramePainter = _null;
};

// What a submit or reset input without a value says ("" for the others):
// the same on the drawn face and on the real control.
const char* DefaultCaption(const std::string& type);

// The box of a form control element the container made (a replaced box of
// the control's size, or of its CSS width and height).
ControlBox ControlBoxOf(const litehtml::element& element, xmlNode* node);

}  // namespace Zarvo
