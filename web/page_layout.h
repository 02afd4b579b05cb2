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
LayoutSource SerialiseForLayout(xmlDoc* doc, size_t maxElements, size_t maxCssBytes);

// The node of an index attribute's text; null when out of range.
xmlNode* LayoutNode(const LayoutSource& source, const char* index);

}  // namespace Zarvo
