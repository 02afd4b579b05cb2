// A page as litehtml lays it out and draws it: built from the document's
// tree, laid out at the viewport's width, drawn through the container, and
// asked what is under a point. Portable; the platform supplies the
// container and the surface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "page_container.h"
#include "page_layout.h"

namespace Zarvo {

class PageView {
 public:
  explicit PageView(PageContainer& container) : mContainer(container) {}
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Builds litehtml's document from the tree as it is now (after a load,
  // after scripts changed it, after a style sheet arrived). Null: nothing,
  // and the container forgets the old page's images and style sheets.
  void Build(xmlDoc* doc, const std::string& url);
  // Lays the built document out at the viewport's size; true when there
  // is something to draw.
  bool Layout(int width, int height);
  // After a Build and its Layout that took ms together: true when more of
  // the page fits and it should be built again soon (a large page is laid
  // out a part at a time, each part within a pump's time).
  bool Paced(int ms, const std::string& url);
  bool Empty() const { return !mDocument; }
  int ContentWidth() const;
  int ContentHeight() const;
  // Draws the part of the page in clip (surface coordinates) with the
  // document's origin at (x, y) of the surface.
  void Draw(litehtml::uint_ptr surface, int x, int y, const litehtml::position& clip);

  // The pointer over a document point (client: the same in the window) and
  // off the page: :hover styles change; true with the document boxes to
  // draw again when something looks different.
  bool MouseOver(int x, int y, int clientX, int clientY, litehtml::position::vector& redraw);
  bool MouseLeave(litehtml::position::vector& redraw);

  // The element node under a document point (the innermost one), or null.
  xmlNode* NodeAt(int x, int y) const;
  // The nearest <a href> at or above node, or null.
  static xmlNode* LinkOf(xmlNode* node);
  // The form controls' boxes after the last layout, in document order.
  std::vector<ControlBox> Controls() const;
  // The box of an element node after the last layout; false when it has none.
  bool BoxOf(const xmlNode* node, litehtml::position& box) const;
  // The node of a laid-out element (of this view's last build) or of its
  // nearest ancestor that has one, or null.
  xmlNode* NodeOf(litehtml::element::ptr element) const;
  size_t Elements() const { return mSource.mNodes.size(); }
  const std::string& Html() const { return mSource.mHtml; }

 private:
  PageContainer& mContainer;
  LayoutSource mSource;
  litehtml::document::ptr mDocument;
  std::vector<std::shared_ptr<litehtml::element>> mControls;
  size_t mWritten = kFirstLayoutElements;  // of this page's elements, the part built
  size_t mEarlierWritten = 0;              // the part of the build before, and its time
  int mEarlierMs = 0;
  bool mCutLogged = false, mDepthLogged = false, mStopLogged = false;
};

}  // namespace Zarvo
