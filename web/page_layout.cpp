#include "page_layout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Zarvo {

const char kLayoutNodeAttribute[] = "data-zarvo-node";

namespace {

const char* const kVoidElements[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                     "link", "meta", "param", "source", "track", "wbr"};

bool IsVoid(const char* tag) {
  for (const char* name : kVoidElements)
    if (std::strcmp(name, tag) == 0) return true;
  return false;
}

void Escape(std::string& out, const char* text, bool attribute) {
  for (const char* c = text; *c; ++c) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        out += *c;
        break;
      default: out += *c; break;
    }
  }
}

class Writer {
 public:
  Writer(LayoutSource& source, size_t maxElements, size_t maxCss, size_t written)
      : mSource(source), mMax(maxElements), mMaxCss(maxCss), mWrite(written < maxElements ? written : maxElements) {}

  void Children(xmlNode* parent, int depth) {
    for (xmlNode* node = parent->children; node; node = node->next) {
      if (mSource.mCut) return;
      switch (node->type) {
        case XML_ELEMENT_NODE: Element(node, depth + 1); break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          if (node->content) Text(reinterpret_cast<const char*>(node->content));
          break;
        case XML_ENTITY_REF_NODE:
          if (node->name && !mSource.mMore) {
            mSource.mHtml += '&';
            mSource.mHtml += reinterpret_cast<const char*>(node->name);
            mSource.mHtml += ';';
          }
          break;
        default: break;  // comments, processing instructions
      }
    }
  }

  // litehtml makes an element of every word and every run of blanks: they
  // count against the bound as elements do.
  void Text(const char* text) {
    std::string kept;
    bool blank = false, first = true;
    for (const char* c = text; *c; ++c) {
      bool isBlank = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r';
      if (first || isBlank != blank) {
        if (!Take()) break;
        first = false;
        blank = isBlank;
      }
      if (!mSource.mMore) kept += *c;
    }
    Escape(mSource.mHtml, kept.c_str(), false);
  }

  void Element(xmlNode* node, int depth) {
    if (!node->name) return;
    if (depth > kLayoutDepth) {
      mSource.mTooDeep = true;
      return;
    }
    std::string tag = TagName(node);
    // The parser gives lower-case names; anything else would not parse back.
    for (char c : tag)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':')) return;
    if (!Take()) return;
    if (tag == "tr") ++mSource.mTableRows;
    if (mSource.mMore) {
      // Past this step's part: only counted, to know whether the bound is met.
      if (tag != "script" && tag != "style" && !IsVoid(tag.c_str())) Children(node, depth);
      return;
    }
    size_t index = mSource.mNodes.size();
    mSource.mNodes.push_back(node);
    std::string& out = mSource.mHtml;
    out += '<';
    out += tag;
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
      if (!attr->name) continue;
      const char* name = reinterpret_cast<const char*>(attr->name);
      if (std::strcmp(name, kLayoutNodeAttribute) == 0 || std::strpbrk(name, " \"'<>=/")) continue;
      out += ' ';
      out += name;
      out += "=\"";
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
      if (value) {
        Escape(out, reinterpret_cast<const char*>(value), true);
        xmlFree(value);
      }
      out += '"';
    }
    out += ' ';
    out += kLayoutNodeAttribute;
    out += "=\"";
    out += std::to_string(index);
    out += "\">";
    if (IsVoid(tag.c_str())) return;
    if (tag == "style") {
      std::string text = TextContent(node);
      if (mSource.mCssBytes + text.size() > mMaxCss) {
        mSource.mCssCut = true;
      } else {
        mSource.mCssBytes += text.size();
        out += text;
      }
    } else if (tag != "script") {
      Children(node, depth);
    }
    out += "</";
    out += tag;
    out += '>';
  }

 private:
  // Counts one element, word or run of blanks; false once the bound is met.
  // Past the step's part nothing more is written.
  bool Take() {
    if (mCount >= mMax) {
      mSource.mCut = true;
      return false;
    }
    if (mCount >= mWrite) mSource.mMore = true;
    mSource.mCounted = ++mCount;
    return true;
  }

  LayoutSource& mSource;
  size_t mMax, mMaxCss, mWrite;
  size_t mCount = 0;  // elements, words and blanks met
};

}  // namespace

LayoutSource SerialiseForLayout(xmlDoc* doc, size_t maxElements, size_t maxCssBytes, size_t written) {
  LayoutSource source;
  xmlNode* root = RootElement(doc);
  if (!root) return source;
  source.mHtml.reserve(64 * 1024);
  source.mHtml += "<!DOCTYPE html>";
  Writer(source, maxElements, maxCssBytes, written).Element(root, 0);
  return source;
}

namespace {

// How the layout time grows with the part's size: as the last two builds
// measured (within 1 and 2: a few milliseconds are noisy), or as assumed.
double GrowthPower(const LayoutPace& pace) {
  if (pace.mEarlierWritten && pace.mEarlierWritten < pace.mWritten && pace.mEarlierMs > 0 && pace.mMs > 0) {
    double power = std::log(double(pace.mMs) / double(pace.mEarlierMs)) /
                   std::log(double(pace.mWritten) / double(pace.mEarlierWritten));
    return power < 1.0 ? 1.0 : power > 2.0 ? 2.0 : power;
  }
  return pace.mLargeTables ? 1.5 : 1.0;
}

}  // namespace

LayoutStep NextLayoutStep(const LayoutPace& pace) {
  LayoutStep step;
  size_t written = pace.mWritten;
  step.mWritten = written;
  double power = GrowthPower(pace), ms = double(pace.mMs > 1 ? pace.mMs : 1);
  // How much larger a part a step of kLayoutStepMs would take.
  double ratio = std::pow(double(kLayoutStepMs) / ms, 1.0 / power);
  if (!pace.mMore ? pace.mMs > kLayoutWholeMs : pace.mMs > kLayoutStepMs) {
    size_t fits = size_t(double(written) * ratio);
    step.mWritten = fits < kFirstLayoutElements ? kFirstLayoutElements : fits;
    step.mStopped = pace.mMore || step.mWritten < written;
    return step;
  }
  if (!pace.mMore) return step;
  if (written >= pace.mWhole) {
    step.mStopped = true;
    return step;
  }
  // Large tables' time is foreseen less surely: their whole page keeps to a step's time.
  int wholeMs = pace.mLargeTables ? kLayoutStepMs : kLayoutWholeMs;
  if (ms * std::pow(double(pace.mWhole) / double(written), power) <= wholeMs) {
    step.mWritten = pace.mWhole;
    step.mAgain = true;
    return step;
  }
  if (ratio < 1.1) {
    step.mStopped = true;
    return step;
  }
  double next = double(written) * (ratio > 2.0 ? 2.0 : ratio);
  step.mWritten = next >= double(pace.mWhole) ? pace.mWhole : size_t(next);
  step.mAgain = true;
  return step;
}

xmlNode* LayoutNode(const LayoutSource& source, const char* index) {
  if (!index || !*index) return _null;
  char* end = _null;
  unsigned long n = std::strtoul(index, &end, 10);
  if (*end || n >= source.mNodes.size()) return _null;
  return source.mNodes[n];
}

}  // namespace Zarvo
