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
  size_t mCounted = 0;           // elements, words and blanks of the page, up to the bound
  size_t mTableRows = 0;         // table rows of the page, up to the bound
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

// litehtml lays a document out in one call that cannot be interrupted. A
// large page is therefore built a part at a time: the first
// kFirstLayoutElements, then at each pump the whole page if it would be laid
// out within kLayoutWholeMs (kLayoutStepMs on a page of large tables), or
// else a larger part (at most twice the last) that a step of kLayoutStepMs
// would lay out. The time is foreseen from the
// last builds: it grows with the part's size to the power the last two
// builds measured, or before that 1 (in proportion), or 1.5 on a page of
// large tables (litehtml looks through all earlier rows for each cell).
// Once a step could take no more than a tenth more, the rest stays out; a
// growing step slower than kLayoutStepMs stops the page where it is, and a
// whole page slower than kLayoutWholeMs is built smaller next time (never
// below the first part: a page that small is always laid out whole).
const size_t kFirstLayoutElements = 2000;
const int kLayoutStepMs = 300;
const int kLayoutWholeMs = 600;
const size_t kLargeTableRows = 1000;  // a page with more rows lays out faster than in proportion

// What a page's builds measured, for the next step.
struct LayoutPace {
  size_t mWritten = 0;   // the part just built
  int mMs = 0;           // its build and layout
  bool mMore = false;    // part of the page was left out of it
  size_t mWhole = 0;     // the page's elements, words and blanks up to the bound
  bool mLargeTables = false;
  size_t mEarlierWritten = 0;  // the build before (0: none)
  int mEarlierMs = 0;
};

struct LayoutStep {
  size_t mWritten = kFirstLayoutElements;  // for the next build of the page
  bool mAgain = false;                     // build again at the next pump: more of the page fits
  bool mStopped = false;                   // part of the page stays out: it would take too long
};

LayoutStep NextLayoutStep(const LayoutPace& pace);

// The node of an index attribute's text; null when out of range.
xmlNode* LayoutNode(const LayoutSource& source, const char* index);

}  // namespace Zarvo
