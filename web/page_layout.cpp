#include "page_layout.h"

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
  Writer(LayoutSource& source, size_t maxElements, size_t maxCss)
      : mSource(source), mMax(maxElements), mMaxCss(maxCss) {}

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
          if (node->name) {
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
        if (mSource.mNodes.size() + mItems >= mMax) {
          mSource.mCut = true;
          break;
        }
        ++mItems;
        first = false;
        blank = isBlank;
      }
      kept += *c;
    }
    Escape(mSource.mHtml, kept.c_str(), false);
  }

  void Element(xmlNode* node, int depth) {
    if (!node->name) return;
    if (depth > kLayoutDepth) {
      mSource.mTooDeep = true;
      return;
    }
    if (mSource.mNodes.size() + mItems >= mMax) {
      mSource.mCut = true;
      return;
    }
    std::string tag = TagName(node);
    // The parser gives lower-case names; anything else would not parse back.
    for (char c : tag)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':')) return;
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
  LayoutSource& mSource;
  size_t mMax, mMaxCss;
  size_t mItems = 0;  // words and blanks written
};

}  // namespace

LayoutSource SerialiseForLayout(xmlDoc* doc, size_t maxElements, size_t maxCssBytes) {
  LayoutSource source;
  xmlNode* root = RootElement(doc);
  if (!root) return source;
  source.mHtml.reserve(64 * 1024);
  source.mHtml += "<!DOCTYPE html>";
  Writer(source, maxElements, maxCssBytes).Element(root, 0);
  return source;
}

xmlNode* LayoutNode(const LayoutSource& source, const char* index) {
  if (!index || !*index) return _null;
  char* end = _null;
  unsigned long n = std::strtoul(index, &end, 10);
  if (*end || n >= source.mNodes.size()) return _null;
  return source.mNodes[n];
}

}  // namespace Zarvo
