#include "page_view.h"

#include <algorithm>

#include "core/log.h"
#include "core/strings.h"
#include "page_url.h"

namespace Zarvo {

namespace {

// The defaults under every page's CSS: litehtml's master stylesheet.
const char kMasterCss[] =
#include "master_css.inc"
    ;

litehtml::context& Context() {
  static litehtml::context* context = [] {
    litehtml::context* made = new litehtml::context;
    made->load_master_stylesheet(kMasterCss);
    // What browsers give frames that litehtml's defaults leave out.
    made->load_master_stylesheet(
        "iframe { border: 2px inset #a0a0a0; } iframe[frameborder=\"0\"], iframe[frameborder=\"no\"] { border: none; }");
    return made;
  }();
  return *context;
}

void FindElements(const litehtml::element::ptr& element, const std::string& index,
                  litehtml::element::ptr& found) {
  if (!element || found) return;
  const char* value = element->get_attr(kLayoutNodeAttribute);
  if (value && index == value) {
    found = element;
    return;
  }
  for (size_t i = 0; i < element->get_children_count(); ++i) FindElements(element->get_child(int(i)), index, found);
}

// An inline element has no box of its own: its lines' pieces have.
litehtml::position Placement(const litehtml::element::ptr& element) {
  if (element->get_display() != litehtml::display_inline || element->get_children_count() == 0)
    return element->get_placement();
  bool any = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  for (size_t i = 0; i < element->get_children_count(); ++i) {
    litehtml::element::ptr child = element->get_child(int(i));
    if (!child || child->get_display() == litehtml::display_none) continue;
    litehtml::position p = Placement(child);
    if (!any) {
      left = p.x, top = p.y, right = p.x + p.width, bottom = p.y + p.height;
      any = true;
    } else {
      left = std::min(left, p.x), top = std::min(top, p.y);
      right = std::max(right, p.x + p.width), bottom = std::max(bottom, p.y + p.height);
    }
  }
  litehtml::position box;
  box.x = left, box.y = top, box.width = right - left, box.height = bottom - top;
  return box;
}

}  // namespace

void PageView::Build(xmlDoc* doc, const std::string& url) {
  mControls.clear();
  mContainer.Controls().clear();
  mDocument.reset();
  mSource = LayoutSource();
  if (!doc) {
    // The page is gone: the next one is bounded afresh.
    mContainer.Reset();
    mCutLogged = mDepthLogged = mStopLogged = false;
    mWritten = kFirstLayoutElements;
    mEarlierWritten = 0;
    mEarlierMs = 0;
    return;
  }
  const PageLayoutLimits& limits = mContainer.Limits();
  mSource = SerialiseForLayout(doc, limits.mElements, limits.mCssBytes, mWritten);
  if (mSource.mCut && !mCutLogged) {
    Trace(u"[MC] Page has more than %d elements, the rest are not laid out: %ls", int(limits.mElements),
          FromUtf8(UrlWithoutQuery(url)));
    mCutLogged = true;
  }
  if (mSource.mTooDeep && !mDepthLogged) {
    Trace(u"[MC] Page nests elements deeper than %d, the deeper ones are not laid out: %ls", kLayoutDepth,
          FromUtf8(UrlWithoutQuery(url)));
    mDepthLogged = true;
  }
  if (mSource.mCssCut) mContainer.TakeCss(limits.mCssBytes + 1, url);
  mContainer.SetPageUrl(url);
  mDocument = litehtml::document::createFromString(mSource.mHtml.c_str(), &mContainer, &Context());
  mControls = mContainer.Controls();
}

bool PageView::Layout(int width, int height) {
  mContainer.SetViewport(width, height);
  if (!mDocument) return false;
  mDocument->media_changed();
  mDocument->render(width > 0 ? width : 1);
  return true;
}

bool PageView::Paced(int ms, const std::string& url) {
  if (!mDocument) return false;
  LayoutPace pace;
  pace.mWritten = std::min(mWritten, mContainer.Limits().mElements);
  pace.mMs = ms;
  pace.mMore = mSource.mMore;
  pace.mWhole = mSource.mCounted;
  pace.mLargeTables = mSource.mTableRows > kLargeTableRows;
  pace.mEarlierWritten = mEarlierWritten;
  pace.mEarlierMs = mEarlierMs;
  LayoutStep step = NextLayoutStep(pace);
  mEarlierWritten = pace.mWritten;
  mEarlierMs = ms;
  mWritten = step.mWritten;
  if (step.mStopped && !mStopLogged) {
    Trace(u"[MC] Page layout of %d elements took %d ms, the rest are not laid out: %ls", int(pace.mWritten), ms,
          FromUtf8(UrlWithoutQuery(url)));
    mStopLogged = true;
  }
  return step.mAgain;
}

int PageView::ContentWidth() const { return mDocument ? mDocument->width() : 0; }
int PageView::ContentHeight() const { return mDocument ? mDocument->height() : 0; }

void PageView::Draw(litehtml::uint_ptr surface, int x, int y, const litehtml::position& clip) {
  if (mDocument) mDocument->draw(surface, x, y, &clip);
}

bool PageView::MouseOver(int x, int y, int clientX, int clientY, litehtml::position::vector& redraw) {
  return mDocument && mDocument->on_mouse_over(x, y, clientX, clientY, redraw);
}

bool PageView::MouseLeave(litehtml::position::vector& redraw) {
  return mDocument && mDocument->on_mouse_leave(redraw);
}

xmlNode* PageView::NodeOf(litehtml::element::ptr element) const {
  for (; element; element = element->parent()) {
    xmlNode* node = LayoutNode(mSource, element->get_attr(kLayoutNodeAttribute));
    if (node) return node;
  }
  return _null;
}

xmlNode* PageView::NodeAt(int x, int y) const {
  if (!mDocument || !mDocument->root()) return _null;
  litehtml::element::ptr element = mDocument->root()->get_element_by_point(x, y, x, y);
  return NodeOf(element);
}

xmlNode* PageView::LinkOf(xmlNode* node) {
  for (; node && IsElement(node); node = node->parent)
    if (TagName(node) == "a" && HasAttribute(node, "href")) return node;
  return _null;
}

std::vector<ControlBox> PageView::Controls() const {
  std::vector<ControlBox> boxes;
  for (const auto& element : mControls) {
    if (!element) continue;
    xmlNode* node = LayoutNode(mSource, element->get_attr(kLayoutNodeAttribute));
    if (!node) continue;
    ControlBox box = ControlBoxOf(*element, node);
    // A control inside something not shown has no box of its own.
    if (box.mBox.width <= 0 && box.mBox.height <= 0) continue;
    bool shown = true;
    for (litehtml::element::ptr up = element; up; up = up->parent())
      if (up->get_display() == litehtml::display_none || up->get_visibility() != litehtml::visibility_visible)
        shown = false;
    if (shown) boxes.push_back(box);
  }
  return boxes;
}

bool PageView::BoxOf(const xmlNode* node, litehtml::position& box) const {
  if (!mDocument || !node) return false;
  for (size_t i = 0; i < mSource.mNodes.size(); ++i) {
    if (mSource.mNodes[i] != node) continue;
    litehtml::element::ptr found;
    FindElements(mDocument->root(), std::to_string(i), found);
    if (!found) return false;
    box = Placement(found);
    return true;
  }
  return false;
}

}  // namespace Zarvo
