/*
 * Parses a page with libxml2 and answers questions about the tree: finding elements, reading and
 * writing attributes, text and titles, and working out what form controls hold and send. Downward
 * searches go through Walk, which visits descendants in document order, and tag names are compared
 * in lower case. Strings that libxml2 allocates are copied and freed here, so callers get plain
 * values, while node pointers still belong to the document and are valid no longer than it. The
 * form functions build on each other: FormFields takes its values from ControlValue, and both rely
 * on ListBoxRows to tell a list box from a drop-down list.
 */
#include "page_dom.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Zarvo {

namespace {
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Visits the element descendants in document order, each parent before its children; the node
// itself is not visited and null does nothing. The next sibling is read after the visit, so visit
// must not unlink or free the node it is given.
template <typename Visit>
void Walk(xmlNode* node, Visit visit) {
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
    if (!IsElement(child)) continue;
    visit(child);
    Walk(child, visit);
  }
}
}  // namespace

std::string LowerAscii(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

XmlDocPtr ParseHtml(const std::string& utf8, const std::string& url) {
  // The bytes are UTF-8 already: the parser must not switch on a <meta>.
  int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT;
  // Empty input gets a bare document, and a failed parse is retried as one, so that callers have a
  // tree to work on. The returned pointer owns it.
  const char* text = utf8.empty() ? "<html></html>" : utf8.c_str();
  int length = utf8.empty() ? int(std::strlen(text)) : int(utf8.size());
  xmlDoc* doc = htmlReadMemory(text, length, url.c_str(), "UTF-8", options);
  if (!doc) doc = htmlReadMemory("<html></html>", 13, url.c_str(), "UTF-8", options);
  return XmlDocPtr(doc);
}

bool IsElement(const xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

std::string TagName(const xmlNode* node) { return IsElement(node) && node->name ? LowerAscii(C(node->name)) : ""; }

bool HasAttribute(const xmlNode* node, const char* name) {
  return IsElement(node) && xmlHasProp(const_cast<xmlNode*>(node), X(name)) != nullptr;
}

std::string Attribute(const xmlNode* node, const char* name) {
  if (!IsElement(node)) return "";
  // xmlGetProp returns a copy that the caller must free. A missing attribute and an empty one both
  // come out as an empty string; HasAttribute tells them apart.
  xmlChar* value = xmlGetProp(const_cast<xmlNode*>(node), X(name));
  if (!value) return "";
  std::string text = C(value);
  xmlFree(value);
  return text;
}

void SetAttribute(xmlNode* node, const char* name, const std::string& value) {
  if (IsElement(node)) xmlSetProp(node, X(name), X(value.c_str()));
}

std::string TextContent(const xmlNode* node) {
  if (!node) return "";
  xmlChar* value = xmlNodeGetContent(const_cast<xmlNode*>(node));
  if (!value) return "";
  std::string text = C(value);
  xmlFree(value);
  return text;
}

void SetTextContent(xmlNode* node, const std::string& text) {
  if (!node) return;
  // xmlNodeSetContent reads its argument as markup text with entities, so a raw & must be escaped
  // first; it takes a copy, which is why the escaped string is freed here.
  xmlChar* escaped = xmlEncodeSpecialChars(node->doc, X(text.c_str()));
  xmlNodeSetContent(node, escaped);
  xmlFree(escaped);
}

xmlNode* RootElement(xmlDoc* doc) { return doc ? xmlDocGetRootElement(doc) : nullptr; }

void ElementsByTag(xmlNode* root, const std::string& tag, std::vector<xmlNode*>* found) {
  std::string want = LowerAscii(tag);
  Walk(root, [&](xmlNode* node) {
    if (want == "*" || TagName(node) == want) found->push_back(node);
  });
}

void ElementsByName(xmlNode* root, const std::string& name, std::vector<xmlNode*>* found) {
  Walk(root, [&](xmlNode* node) {
    if (HasAttribute(node, "name") && Attribute(node, "name") == name) found->push_back(node);
  });
}

// Walk skips its starting node, so the root is tested by itself. The walk cannot stop early; the
// check on hit keeps the first match when an id occurs twice.
xmlNode* ElementById(xmlDoc* doc, const std::string& id) {
  xmlNode* root = RootElement(doc);
  if (!root || id.empty()) return nullptr;
  if (Attribute(root, "id") == id) return root;
  xmlNode* hit = nullptr;
  Walk(root, [&](xmlNode* node) {
    if (!hit && HasAttribute(node, "id") && Attribute(node, "id") == id) hit = node;
  });
  return hit;
}

xmlNode* FirstElement(xmlDoc* doc, const char* tag) {
  xmlNode* root = RootElement(doc);
  if (!root) return nullptr;
  if (TagName(root) == tag) return root;
  std::vector<xmlNode*> found;
  ElementsByTag(root, tag, &found);
  return found.empty() ? nullptr : found[0];
}

std::string DocumentTitle(xmlDoc* doc) {
  xmlNode* title = FirstElement(doc, "title");
  if (!title) return "";
  std::string text = TextContent(title), out;
  // Runs of blanks collapse, as a title bar shows them.
  bool blank = false;
  for (char c : text) {
    bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (space) {
      // A blank is only noted here and written before the next visible character, so leading and
      // trailing ones vanish: "  a   b " gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

void SetDocumentTitle(xmlDoc* doc, const std::string& title) {
  xmlNode* node = FirstElement(doc, "title");
  if (!node) {
    xmlNode* head = FirstElement(doc, "head");
    if (!head) head = RootElement(doc);
    if (!head) return;
    node = xmlNewChild(head, nullptr, X("title"), nullptr);
  }
  SetTextContent(node, title);
}

// The first refresh with a usable delay wins; without one, the outputs stay untouched. "5;
// URL='next.htm'" gives 5 and next.htm, and a plain "5" gives 5 with an empty address.
bool MetaRefresh(xmlDoc* doc, double* seconds, std::string* url) {
  std::vector<xmlNode*> metas;
  ElementsByTag(RootElement(doc), "meta", &metas);
  for (xmlNode* meta : metas) {
    if (LowerAscii(Attribute(meta, "http-equiv")) != "refresh") continue;
    std::string content = Attribute(meta, "content");
    char* end = nullptr;
    double delay = std::strtod(content.c_str(), &end);
    if (end == content.c_str() || delay < 0) continue;
    std::string rest = end;
    // The search uses a lower-case copy of equal length, so the position fits the original and the
    // address keeps its case.
    size_t at = LowerAscii(rest).find("url");
    std::string target;
    if (at != std::string::npos) {
      size_t eq = rest.find('=', at);
      if (eq != std::string::npos) target = rest.substr(eq + 1);
    }
    while (!target.empty() && (target[0] == ' ' || target[0] == '\'' || target[0] == '"')) target.erase(0, 1);
    while (!target.empty() && (target.back() == ' ' || target.back() == '\'' || target.back() == '"'))
      target.pop_back();
    *seconds = delay;
    *url = target;
    return true;
  }
  return false;
}

void FrameElements(xmlDoc* doc, std::vector<xmlNode*>* found) {
  Walk(RootElement(doc), [&](xmlNode* node) {
    std::string tag = TagName(node);
    if (tag == "frame" || tag == "iframe") found->push_back(node);
  });
}

// Both attributes must allow it, and an absent one does: type "text/javascript" passes, while
// language "vbscript" refuses the script even with no type.
bool IsPageScript(const xmlNode* script) {
  std::string type = LowerAscii(Attribute(script, "type"));
  std::string language = LowerAscii(Attribute(script, "language"));
  if (!type.empty() && type.find("javascript") == std::string::npos && type.find("ecmascript") == std::string::npos &&
      type != "text/jscript")
    return false;
  return language.empty() || language.find("javascript") != std::string::npos ||
         language.find("jscript") != std::string::npos;
}

std::string ControlValue(const xmlNode* node) {
  std::string tag = TagName(node);
  if (tag == "textarea") return TextContent(node);
  if (tag == "select") {
    std::vector<xmlNode*> options;
    ElementsByTag(const_cast<xmlNode*>(node), "option", &options);
    // A drop-down list always shows an option; a list box may have none.
    xmlNode* chosen = options.empty() || ListBoxRows(node) ? nullptr : options[0];
    for (xmlNode* option : options)
      if (HasAttribute(option, "selected")) {
        chosen = option;
        break;
      }
    if (!chosen) return "";
    // An empty value attribute counts as a value; the option's text is used only when the
    // attribute is absent.
    return HasAttribute(chosen, "value") ? Attribute(chosen, "value") : TextContent(chosen);
  }
  if (tag == "option" && !HasAttribute(node, "value")) return TextContent(node);
  if (tag == "input") {
    std::string type = LowerAscii(Attribute(node, "type"));
    if ((type == "checkbox" || type == "radio") && !HasAttribute(node, "value")) return "on";
  }
  return Attribute(node, "value");
}

void SetControlValue(xmlNode* node, const std::string& value) {
  std::string tag = TagName(node);
  if (tag == "textarea") {
    SetTextContent(node, value);
  } else if (tag == "select") {
    std::vector<xmlNode*> options;
    ElementsByTag(node, "option", &options);
    // Every option with this value is selected, and with no match none stays so; ControlValue then
    // reports the first option of a drop-down list.
    for (xmlNode* option : options) {
      std::string v = HasAttribute(option, "value") ? Attribute(option, "value") : TextContent(option);
      if (v == value)
        SetAttribute(option, "selected", "selected");
      else
        xmlUnsetProp(option, X("selected"));
    }
  } else {
    SetAttribute(node, "value", value);
  }
}

xmlNode* FormOf(xmlNode* node) {
  for (xmlNode* up = node ? node->parent : nullptr; up; up = up->parent)
    if (TagName(up) == "form") return up;
  return nullptr;
}

std::string TargetOf(const xmlNode* element) {
  if (!element) return "";
  // The element's own target ends the search even when empty; otherwise the first base element
  // that has one decides.
  if (HasAttribute(element, "target")) return Attribute(element, "target");
  std::vector<xmlNode*> bases;
  ElementsByTag(RootElement(element->doc), "base", &bases);
  for (xmlNode* base : bases)
    if (HasAttribute(base, "target")) return Attribute(base, "target");
  return "";
}

// 0 means a drop-down list. Size "5" gives 5 and "5000" is cut to 1000; "1", a negative or a
// non-numeric size leaves it to multiple, which gives 4 or 0.
int ListBoxRows(bool multiple, const std::string& size) {
  int rows = std::atoi(size.c_str());
  if (rows > 1) return rows < 1000 ? rows : 1000;
  return multiple ? 4 : 0;
}

int ListBoxRows(const xmlNode* select) {
  return ListBoxRows(HasAttribute(select, "multiple"), Attribute(select, "size"));
}

void FormFields(xmlNode* form, std::vector<std::pair<std::string, std::string>>* fields) {
  Walk(form, [&](xmlNode* node) {
    std::string tag = TagName(node);
    if (tag != "input" && tag != "select" && tag != "textarea") return;
    if (!HasAttribute(node, "name") || HasAttribute(node, "disabled")) return;
    std::string name = Attribute(node, "name");
    if (name.empty()) return;
    if (tag == "input") {
      std::string type = LowerAscii(Attribute(node, "type"));
      if (type == "submit" || type == "button" || type == "image" || type == "reset" || type == "file") return;
      // An unchecked box or radio button sends nothing; a checked one without a value attribute
      // sends "on", which comes from ControlValue.
      if ((type == "checkbox" || type == "radio") && !HasAttribute(node, "checked")) return;
    }
    if (tag == "select" && HasAttribute(node, "multiple")) {
      // Every chosen option that may be sent, each under the list's name.
      std::vector<xmlNode*> options;
      ElementsByTag(node, "option", &options);
      for (xmlNode* option : options)
        if (HasAttribute(option, "selected") && !HasAttribute(option, "disabled"))
          fields->emplace_back(name, ControlValue(option));
      return;
    }
    if (tag == "select" && ListBoxRows(node)) {
      // A list box with nothing chosen sends nothing.
      std::vector<xmlNode*> options;
      ElementsByTag(node, "option", &options);
      bool chosen = false;
      for (xmlNode* option : options) chosen = chosen || HasAttribute(option, "selected");
      if (!chosen) return;
    }
    fields->emplace_back(name, ControlValue(node));
  });
}

}  // namespace Zarvo
