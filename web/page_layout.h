// What litehtml lays out: the document's libxml2 tree (the one page scripts
// change) written out as HTML again. litehtml 0.6 builds its elements only
// from its own parser's nodes, so the tree is handed over as text; every
// element carries its index into a node table, so a box litehtml laid out
// leads back to the node the scripts see.
#pragma once

#include <string>
#include <vector>

#include "page_dom.h"

namespace Zarvo {

// The attribute that names an element's index in LayoutSource::mNodes.
extern const char kLayoutNodeAttribute[];

struct LayoutSource {
  std::string mHtml;
  std::vector<xmlNode*> mNodes;  // by index
  bool mCut = false;             // more elements than the bound: the rest were left out
  bool mMore = false;            // elements past the part asked for were left out (within the bound)
  size_t mCssBytes = 0;          // of the <style> elements written
  bool mCssCut = false;          // a <style> was left out: more CSS than the bound
  bool mTooDeep = false;         // elements nested deeper than kLayoutDepth were left out
};

// litehtml lays out and draws by recursion: deeper nesting is left out
// rather than risk the thread's stack (libxml2's parser stops at 256 levels
// of its own, without a word).
const int kLayoutDepth = 200;

// Scripts are left out (litehtml runs none); maxElements bounds the
// elements written with the words and blanks of their texts (litehtml lays
// out each as an element), maxCssBytes the text of the <style> elements.
// written: how many of those this layout takes (the rest are counted up to
// the bound, not written).
LayoutSource SerialiseForLayout(xmlDoc* doc, size_t maxElements, size_t maxCssBytes,
                                size_t written = size_t(-1));

// litehtml lays a document out in one call that cannot be interrupted, and
// some of its work grows faster than the page (a table's rows are looked
// through for each cell). A large page is therefore built a part at a
// time: the first kFirstLayoutElements, then at each pump a larger part,
// as large as a step of kLayoutStepMs would lay out if the time grew with
// the part's size to the power 1.5 (at most twice the last part); once a
// step could take no more than a tenth more, the rest stays out. A step
// that took longer than kLayoutStepMs makes the next build of the page
// smaller (never below the first part: a page that small is always laid
// out whole).
const size_t kFirstLayoutElements = 2000;
const int kLayoutStepMs = 300;

struct LayoutStep {
  size_t mWritten = kFirstLayoutElements;  // for the next build of the page
  bool mAgain = false;                     // build again at the next pump: more of the page fits
  bool mStopped = false;                   // part of the page stays out: it would take too long
};

// The next step after a build of `written` elements that left some out
// (more) and took ms with its layout; bound: the page's element bound.
LayoutStep NextLayoutStep(size_t written, bool more, int ms, size_t bound);

// The node of an index attribute's text; null when out of range.
xmlNode* LayoutNode(const LayoutSource& source, const char* index);

}  // namespace Zarvo
