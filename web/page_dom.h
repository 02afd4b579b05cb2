// The page's document: libxml2's HTML tree, read and changed through these
// helpers by the engine and its scripts. Tag and attribute names are lower
// case as the parser makes them; texts are UTF-8.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

#include "core/base.h"
#include <vector>

namespace Zarvo {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
typedef std::unique_ptr<xmlDoc, XmlDocFree> XmlDocPtr;

// Always a document (an empty one for empty or broken input), or null when
// memory runs out.
XmlDocPtr ParseHtml(const std::string& utf8, const std::string& url);

bool IsElement(const xmlNode* node);
std::string TagName(const xmlNode* node);  // lower case
// A-Z made a-z (names and keywords of HTML).
std::string LowerAscii(std::string text);
bool HasAttribute(const xmlNode* node, const char* name);
std::string Attribute(const xmlNode* node, const char* name);  // "" when absent
void SetAttribute(xmlNode* node, const char* name, const std::string& value);
std::string TextContent(const xmlNode* node);
void SetTextContent(xmlNode* node, const std::string& text);

xmlNode* RootElement(xmlDoc* doc);
// Elements under root (not root itself) in document order; tag "*" is every
// element.
void ElementsByTag(xmlNode* root, const std::string& tag, std::vector<xmlNode*>* found);
void ElementsByName(xmlNode* root, const std::string& name, std::vector<xmlNode*>* found);
xmlNode* ElementById(xmlDoc* doc, const std::string& id);
xmlNode* FirstElement(xmlDoc* doc, const char* tag);

std::string DocumentTitle(xmlDoc* doc);
void SetDocumentTitle(xmlDoc* doc, const std::string& title);

// <meta http-equiv="refresh" content="N; url=...">: false when there is none.
bool MetaRefresh(xmlDoc* doc, double* seconds, std::string* url);
// frame and iframe elements in document order.
void FrameElements(xmlDoc* doc, std::vector<xmlNode*>* found);
// Scripts to run: false for a <script> of another language.
bool IsPageScript(const xmlNode* script);

// A form control's value as scripts see it (input value, textarea text,
// select's chosen option).
std::string ControlValue(const xmlNode* node);
void SetControlValue(xmlNode* node, const std::string& value);
xmlNode* FormOf(xmlNode* node);
// Where a link or form opens: its target, else the document's <base target>.
std::string TargetOf(const xmlNode* element);
// The rows a <select> shows as a list box (multiple, or a size above 1:
// its size, else 4); 0 for a drop-down list.
int ListBoxRows(bool multiple, const std::string& size);
int ListBoxRows(const xmlNode* select);
// The successful controls of a form as (name, value), in document order (a
// list box sends each chosen option, a drop-down list its one).
void FormFields(xmlNode* form, std::vector<std::pair<std::string, std::string>>* fields);

}  // namespace Zarvo
