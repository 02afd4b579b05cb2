/*
 * Runs the scripts of one page in a Duktape heap of their own and gives them a small set of
 * browser objects that work on the page's libxml2 tree. Create makes the heap and SetUpGlobals
 * fills it; after that Run, RunOnload, RunDueTimer and DispatchClick each hand a task to Call,
 * which sets the deadline and runs it protected. Native functions find their PageScript through
 * the heap's user data and reach the page through its site. The global stash keeps what scripts
 * must not lose between tasks: element wrappers, timer callbacks, the element prototype and the
 * click dispatcher. Once a time, heap or timer limit is broken, Stop ends scripting for this
 * object and later tasks are refused.
 */
#include "page_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/strings.h"
#include "duktape.h"
#include "page_text.h"
#include "page_transfer.h"
#include "page_url.h"

// Duktape's execution-time check (see duk_config.h in the build tree). It
// comes every 256K instructions unless told otherwise; one instruction may
// be a whole join or sort, so the time is looked at more often.
extern "C" duk_bool_t zarvo_duk_exec_timeout(void* udata, duk_int_t* instructions) {
  const duk_int_t kInstructionsPerCheck = 1024;
  // The count is only lowered, so a shorter interval already chosen by the engine stays as it is.
  if (instructions && *instructions > kInstructionsPerCheck) *instructions = kInstructionsPerCheck;
  // The user data is the PageScript given to duk_create_heap. A nonzero answer makes Duktape end
  // the running script with an error.
  return udata && static_cast<Zarvo::PageScript*>(udata)->TimeIsUp() ? 1 : 0;
}
// web/duktape_unit.cpp: the running script meets the interrupt (and so the
// check above) at its next instruction.
extern "C" void zarvo_duk_interrupt_soon(duk_context* ctx);

namespace Zarvo {

namespace {

using Clock = std::chrono::steady_clock;

// Hidden symbols are out of reach of ordinary property names, so a page script neither sees nor
// sets the node pointer by writing to a wrapper.
const char kNodeKey[] = DUK_HIDDEN_SYMBOL("node");
const char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; compatible; ZarvoPage/1.0)";
const double kMinimumTimerMs = 4;

// Each heap carries its owner as user data, so the native functions need no global variable and
// several pages can have scripts side by side.
PageScript* ScriptOf(duk_context* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return static_cast<PageScript*>(functions.udata);
}

IPageScriptSite& SiteOf(duk_context* ctx) { return ScriptOf(ctx)->Site(); }

// The conversion happens in place on the value stack and may call the value's own toString, so it
// can run script and throw. The length is taken along to keep zero bytes inside the text.
std::string StringArg(duk_context* ctx, duk_idx_t index) {
  duk_size_t length = 0;
  const char* text = duk_to_lstring(ctx, index, &length);
  return std::string(text ? text : "", length);
}

void PushString(duk_context* ctx, const std::string& text) { duk_push_lstring(ctx, text.data(), text.size()); }

// ---- memory and failure hooks ----------------------------------------------
struct alignas(std::max_align_t) BlockHeader {
  // Kept in front of each block because Duktape's free hook passes no size. The maximal alignment
  // makes the address just behind the header fit for anything the engine stores there.
  size_t mSize;
};

void* HeapAlloc(void* udata, duk_size_t size) { return static_cast<PageScript*>(udata)->Allocate(size); }
void* HeapRealloc(void* udata, void* pointer, duk_size_t size) {
  return static_cast<PageScript*>(udata)->Reallocate(pointer, size);
}
void HeapFree(void* udata, void* pointer) { static_cast<PageScript*>(udata)->Release(pointer); }
void HeapFatal(void*, const char* message) {
  // Every call into the heap is protected, so this means a broken engine.
  TraceAndError(u"[MC] Page script engine failed: %s", message ? message : "");
  // Duktape requires that its fatal handler does not return, as the heap's state is undefined from
  // here on.
  std::abort();
}

// ---- elements ---------------------------------------------------------------
xmlNode* NodeOf(duk_context* ctx, duk_idx_t index) {
  // Plain values and objects without the hidden key both give null, so a method borrowed for a
  // foreign object, as in getAttribute.call({}), reaches its caller with no node to work on.
  if (!duk_is_object(ctx, index)) return _null;
  duk_get_prop_string(ctx, index, kNodeKey);
  xmlNode* node = static_cast<xmlNode*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return node;
}

xmlNode* ThisNode(duk_context* ctx) {
  duk_push_this(ctx);
  xmlNode* node = NodeOf(ctx, -1);
  duk_pop(ctx);
  return node;
}

// The one wrapper object of a node, so wrappers of the same element compare
// equal.
void PushElement(duk_context* ctx, xmlNode* node) {
  // A missing node becomes script null, which lets getElementById, form and parentNode report
  // "none" without a check of their own.
  if (!node) {
    duk_push_null(ctx);
    return;
  }
  // The node's address as text is the key in the stash's "nodes" object. That entry also keeps the
  // wrapper from being collected, so listeners and properties a script put on it are still there
  // at the next lookup.
  char key[40];
  std::snprintf(key, sizeof key, "%p", static_cast<void*>(node));
  duk_push_global_stash(ctx);                // stash
  duk_get_prop_string(ctx, -1, "nodes");     // stash nodes
  if (duk_get_prop_string(ctx, -1, key)) {   // stash nodes element
    // Moves the element into the stash's slot and then drops "nodes". The stack goes from stash,
    // nodes, element to just element, so exactly one value is left, as on the other paths.
    duk_replace(ctx, -3);
    duk_pop(ctx);
    return;
  }
  duk_pop(ctx);
  duk_push_object(ctx);                      // stash nodes element
  // The wrapper holds the bare pointer and does not own the node.
  duk_push_pointer(ctx, node);
  duk_put_prop_string(ctx, -2, kNodeKey);
  duk_get_prop_string(ctx, -3, "elementProto");
  duk_set_prototype(ctx, -2);
  duk_dup(ctx, -1);
  // Stored before it is handed out, so the next request for this node finds the same object.
  duk_put_prop_string(ctx, -3, key);
  duk_replace(ctx, -3);
  duk_pop(ctx);
}

void PushElements(duk_context* ctx, const std::vector<xmlNode*>& nodes) {
  duk_idx_t array = duk_push_array(ctx);
  for (size_t i = 0; i < nodes.size(); ++i) {
    PushElement(ctx, nodes[i]);
    duk_put_prop_index(ctx, array, duk_uarridx_t(i));
  }
}

// Selects how ElementGet and ElementSet treat a property. The attribute name in mAttr is used for
// kAttr, kChecked and kBool only; the other kinds leave it empty.
enum PropKind { kAttr, kTag, kValue, kChecked, kText, kForm, kParent, kBool };
struct ElementProp {
  const char* mName;
  PropKind mKind;
  const char* mAttr;
};
// Row i is installed with magic i, and the accessors find their row through the magic of the
// running function. Rows can therefore be added or reordered here without touching the accessors.
const ElementProp kElementProps[] = {
    {"tagName", kTag, ""},          {"nodeName", kTag, ""},        {"id", kAttr, "id"},
    {"name", kAttr, "name"},        {"value", kValue, ""},         {"type", kAttr, "type"},
    {"src", kAttr, "src"},          {"href", kAttr, "href"},       {"className", kAttr, "class"},
    {"action", kAttr, "action"},    {"method", kAttr, "method"},   {"target", kAttr, "target"},
    {"title", kAttr, "title"},      {"checked", kChecked, "checked"}, {"disabled", kBool, "disabled"},
    {"selected", kBool, "selected"}, {"textContent", kText, ""},   {"innerText", kText, ""},
    {"text", kText, ""},            {"form", kForm, ""},           {"parentNode", kParent, ""},
};

duk_ret_t ElementGet(duk_context* ctx) {
  xmlNode* node = ThisNode(ctx);
  const ElementProp& prop = kElementProps[duk_get_current_magic(ctx)];
  // Returning 0 from a native function gives the script undefined.
  if (!node) return 0;
  switch (prop.mKind) {
    case kAttr: PushString(ctx, Attribute(node, prop.mAttr)); break;
    case kTag: {
      std::string tag = TagName(node);
      // Scripts expect tag names in upper case, as HTML documents report them. The cast matters
      // because toupper is undefined for negative char values.
      for (char& c : tag) c = char(std::toupper(static_cast<unsigned char>(c)));
      PushString(ctx, tag);
      break;
    }
    case kValue: PushString(ctx, ControlValue(node)); break;
    case kChecked:
    // Presence alone counts, as in HTML: an element with disabled="false" is still disabled.
    case kBool: duk_push_boolean(ctx, HasAttribute(node, prop.mAttr)); break;
    case kText: PushString(ctx, TextContent(node)); break;
    case kForm: PushElement(ctx, FormOf(node)); break;
    // The root's parent is the document node, not an element, so parentNode is null there. The
    // click dispatcher relies on this to end its climb.
    case kParent: PushElement(ctx, IsElement(node->parent) ? node->parent : _null); break;
  }
  return 1;
}

duk_ret_t ElementSet(duk_context* ctx) {
  xmlNode* node = ThisNode(ctx);
  const ElementProp& prop = kElementProps[duk_get_current_magic(ctx)];
  if (!node) return 0;
  // Reported before the value is converted and written, and also for a read-only property, where
  // nothing changes afterwards.
  SiteOf(ctx).DocumentChanged();
  switch (prop.mKind) {
    case kAttr: SetAttribute(node, prop.mAttr, StringArg(ctx, 0)); break;
    case kValue: SetControlValue(node, StringArg(ctx, 0)); break;
    case kChecked:
    case kBool:
      // Setting checked to true writes checked="checked"; setting it to false takes the attribute
      // away, since a "false" value would still read as true.
      if (duk_to_boolean(ctx, 0))
        SetAttribute(node, prop.mAttr, prop.mAttr);
      else
        xmlUnsetProp(node, reinterpret_cast<const xmlChar*>(prop.mAttr));
      break;
    case kText: SetTextContent(node, StringArg(ctx, 0)); break;
    default: break;  // read-only
  }
  return 0;
}

duk_ret_t ElementGetAttribute(duk_context* ctx) {
  xmlNode* node = ThisNode(ctx);
  std::string name = LowerAscii(StringArg(ctx, 0));
  // An absent attribute gives null here, while the matching property such as id goes through
  // Attribute without this test. The lowered name makes "SRC" and "src" the same request.
  if (!node || !HasAttribute(node, name.c_str())) {
    duk_push_null(ctx);
    return 1;
  }
  PushString(ctx, Attribute(node, name.c_str()));
  return 1;
}

duk_ret_t ElementSetAttribute(duk_context* ctx) {
  xmlNode* node = ThisNode(ctx);
  std::string name = LowerAscii(StringArg(ctx, 0));
  // An empty name is ignored without an error, and the site hears nothing of it.
  if (node && !name.empty()) {
    SetAttribute(node, name.c_str(), StringArg(ctx, 1));
    SiteOf(ctx).DocumentChanged();
  }
  return 0;
}

duk_ret_t ElementRemoveAttribute(duk_context* ctx) {
  xmlNode* node = ThisNode(ctx);
  std::string name = LowerAscii(StringArg(ctx, 0));
  if (node) {
    xmlUnsetProp(node, reinterpret_cast<const xmlChar*>(name.c_str()));
    SiteOf(ctx).DocumentChanged();
  }
  return 0;
}

duk_ret_t ElementByTag(duk_context* ctx) {
  std::vector<xmlNode*> found;
  ElementsByTag(ThisNode(ctx), StringArg(ctx, 0), &found);
  PushElements(ctx, found);
  return 1;
}

// Form encoding over bytes, so the text must already be in the page's charset. In UTF-8 "a b&ü"
// becomes "a+b%26%C3%BC": the space turns into a plus, and "&" (0x26) is split into the digits 2
// and 6.
std::string UrlEncode(const std::string& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

duk_ret_t ElementSubmit(duk_context* ctx) {
  xmlNode* form = ThisNode(ctx);
  // All elements share one prototype, so submit can be called on any of them; only a form gets
  // further.
  if (TagName(form) != "form") return 0;
  IPageScriptSite& site = SiteOf(ctx);
  PageNavigation navigation;
  // The navigation is only requested from the site, and no onsubmit handler is called on this
  // path.
  if (FormSubmission(form, site.DocumentUrl(), site.DocumentCharset(), &navigation)) site.RequestNavigation(navigation);
  return 0;
}

// Stands behind blur, document.write and document.writeln, so a page that calls them carries on
// instead of failing on a missing function.
duk_ret_t NoOperation(duk_context*) { return 0; }

duk_ret_t ElementFocus(duk_context* ctx) {
  if (xmlNode* node = ThisNode(ctx)) SiteOf(ctx).FocusElement(node);
  return 0;
}

// ---- document -------------------------------------------------------------
duk_ret_t DocumentById(duk_context* ctx) {
  PushElement(ctx, ElementById(SiteOf(ctx).ScriptDocument(), StringArg(ctx, 0)));
  return 1;
}

duk_ret_t DocumentByTag(duk_context* ctx) {
  std::vector<xmlNode*> found;
  xmlDoc* doc = SiteOf(ctx).ScriptDocument();
  std::string tag = StringArg(ctx, 0);
  xmlNode* root = RootElement(doc);
  // The root is tested by itself and put in first, ahead of what the search from it adds.
  if (root && (tag == "*" || TagName(root) == tag)) found.push_back(root);
  ElementsByTag(root, tag, &found);
  PushElements(ctx, found);
  return 1;
}

duk_ret_t DocumentByName(duk_context* ctx) {
  std::vector<xmlNode*> found;
  ElementsByName(RootElement(SiteOf(ctx).ScriptDocument()), StringArg(ctx, 0), &found);
  PushElements(ctx, found);
  return 1;
}

// The values are the magic numbers of the document accessors and must keep the order of
// documentProps in SetUpGlobals.
enum DocumentProp { kDocTitle, kDocCookie, kDocUrl, kDocBody, kDocForms, kDocReadyState };

duk_ret_t DocumentGet(duk_context* ctx) {
  IPageScriptSite& site = SiteOf(ctx);
  switch (duk_get_current_magic(ctx)) {
    case kDocTitle: PushString(ctx, DocumentTitle(site.ScriptDocument())); break;
    case kDocCookie: PushString(ctx, CookiesForUrl(site.DocumentUrl(), false)); break;
    case kDocUrl: PushString(ctx, site.DocumentUrl()); break;
    case kDocBody: PushElement(ctx, FirstElement(site.ScriptDocument(), "body")); break;
    case kDocForms: {
      std::vector<xmlNode*> found;
      ElementsByTag(RootElement(site.ScriptDocument()), "form", &found);
      PushElements(ctx, found);
      break;
    }
    // readyState is "complete" at any time, even while the page's own scripts are still being run.
    default: duk_push_string(ctx, "complete"); break;
  }
  return 1;
}

duk_ret_t DocumentSet(duk_context* ctx) {
  IPageScriptSite& site = SiteOf(ctx);
  switch (duk_get_current_magic(ctx)) {
    case kDocTitle:
      SetDocumentTitle(site.ScriptDocument(), StringArg(ctx, 0));
      site.DocumentChanged();
      break;
    case kDocCookie: SetCookieForUrl(site.DocumentUrl(), StringArg(ctx, 0)); break;
    // Assignments to URL, body, forms and readyState are dropped without an error.
    default: break;
  }
  return 0;
}

// ---- location -------------------------------------------------------------
enum LocationProp { kHref, kProtocol, kHost, kHostname, kPort, kPathname, kSearch, kHash };

duk_ret_t LocationGet(duk_context* ctx) {
  const std::string& url = SiteOf(ctx).DocumentUrl();
  int which = duk_get_current_magic(ctx);
  if (which == kHref) {
    PushString(ctx, url);
    return 1;
  }
  UrlParts parts;
  SplitUrl(url, &parts);
  std::string value;
  // The separators are put back only where there is something to separate: port "8080" makes the
  // host "a.com:8080", while an empty query gives "" and not a lone "?".
  switch (which) {
    case kProtocol: value = parts.mScheme + ":"; break;
    case kHost: value = parts.mHost + (parts.mPort.empty() ? "" : ":" + parts.mPort); break;
    case kHostname: value = parts.mHost; break;
    case kPort: value = parts.mPort; break;
    case kPathname: value = parts.mPath; break;
    case kSearch: value = parts.mQuery.empty() ? "" : "?" + parts.mQuery; break;
    case kHash: value = parts.mFragment.empty() ? "" : "#" + parts.mFragment; break;
  }
  PushString(ctx, value);
  return 1;
}

void NavigateTo(duk_context* ctx, const std::string& target) {
  IPageScriptSite& site = SiteOf(ctx);
  PageNavigation navigation;
  // Relative targets are resolved against the document's address. A target that cannot be resolved
  // is logged and dropped, and the script goes on.
  navigation.mUrl = ResolveUrl(site.DocumentUrl(), target);
  if (navigation.mUrl.empty()) {
    Trace(u"[MC] Page script navigation ignored: %ls", FromUtf8(target));
    return;
  }
  site.RequestNavigation(navigation);
}

duk_ret_t LocationSet(duk_context* ctx) {
  // Only href navigates; assigning to another part, such as hash or search, has no effect.
  if (duk_get_current_magic(ctx) == kHref) NavigateTo(ctx, StringArg(ctx, 0));
  return 0;
}

duk_ret_t LocationAssign(duk_context* ctx) {
  NavigateTo(ctx, StringArg(ctx, 0));
  return 0;
}

duk_ret_t LocationReload(duk_context* ctx) {
  PageNavigation navigation;
  navigation.mReload = true;
  navigation.mUrl = SiteOf(ctx).DocumentUrl();
  SiteOf(ctx).RequestNavigation(navigation);
  return 0;
}

duk_ret_t LocationToString(duk_context* ctx) {
  PushString(ctx, SiteOf(ctx).DocumentUrl());
  return 1;
}

// ---- window ---------------------------------------------------------------
duk_ret_t WindowAlert(duk_context* ctx) {
  // These functions are installed as variadic, so the stack top is the number of arguments really
  // passed.
  SiteOf(ctx).Alert(duk_get_top(ctx) > 0 ? StringArg(ctx, 0) : std::string("undefined"));
  return 0;
}

duk_ret_t WindowConfirm(duk_context* ctx) {
  SiteOf(ctx).Alert(duk_get_top(ctx) > 0 ? StringArg(ctx, 0) : std::string());
  // The text is shown as an alert, and the answer is what a browser gives when the player cancels.
  duk_push_false(ctx);
  return 1;
}

duk_ret_t WindowPrompt(duk_context* ctx) {
  duk_push_null(ctx);
  return 1;
}

// magic: 0 setTimeout, 1 setInterval
duk_ret_t WindowSetTimer(duk_context* ctx) {
  PageScript* script = ScriptOf(ctx);
  double delay = duk_get_top(ctx) > 1 ? duk_to_number(ctx, 1) : 0;
  // Written as a negation so that NaN is caught along with negative numbers: a delay of "abc"
  // converts to NaN and becomes 0.
  if (!(delay >= 0)) delay = 0;
  // Anything that is not a function is turned into text now and compiled as code when the timer
  // fires.
  if (!duk_is_function(ctx, 0)) duk_to_string(ctx, 0);
  int id = script->AddTimer(duk_get_current_magic(ctx) == 1, delay);
  // AddTimer has refused, either because scripts are stopped or because this timer went over the
  // limit and stopped them. The error leaves the function before anything is stored for the timer.
  if (id < 0) return duk_error(ctx, DUK_ERR_RANGE_ERROR, "page script stopped");
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "timers");
  duk_dup(ctx, 0);
  // A timer lives in two places under the same id: its due time in mTimers, its callback here,
  // where the garbage collector sees it as in use.
  duk_put_prop_index(ctx, -2, duk_uarridx_t(id));
  duk_pop_2(ctx);
  duk_push_int(ctx, id);
  return 1;
}

duk_ret_t WindowClearTimer(duk_context* ctx) {
  int id = duk_to_int(ctx, 0);
  // Text that is no number converts to 0 and is ignored; the test also keeps negative values from
  // being cast to huge array indexes.
  if (id <= 0) return 0;
  ScriptOf(ctx)->ClearTimer(id);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "timers");
  duk_del_prop_index(ctx, -1, duk_uarridx_t(id));
  duk_pop_2(ctx);
  return 0;
}

// ---- window.external ------------------------------------------------------
duk_ret_t ExternalGetNewMsg(duk_context* ctx) {
  SiteOf(ctx).ExternalGetNewMsg();
  return 0;
}

// The control's object answers a call without its text with an error.
duk_ret_t ExternalGetGsName(duk_context* ctx) {
  if (duk_get_top(ctx) < 1) return duk_error(ctx, DUK_ERR_ERROR, "getGsName: argument missing");
  SiteOf(ctx).ExternalGetGsName(StringArg(ctx, 0));
  return 0;
}

duk_ret_t ExternalConsoleMsg(duk_context* ctx) {
  if (duk_get_top(ctx) < 1) return duk_error(ctx, DUK_ERR_ERROR, "consoleMsg: argument missing");
  SiteOf(ctx).ExternalConsoleMsg(StringArg(ctx, 0));
  return 0;
}

// ---- set-up ---------------------------------------------------------------
const char kEventsScript[] = R"js((function (proto) {
  proto.addEventListener = function (type, fn) {
    if (typeof fn !== 'function') return;
    var all = this.__listeners || (this.__listeners = {});
    (all[type] || (all[type] = [])).push(fn);
  };
  proto.removeEventListener = function (type, fn) {
    var list = this.__listeners && this.__listeners[type];
    if (!list) return;
    for (var i = 0; i < list.length; i++) if (list[i] === fn) { list.splice(i, 1); return; }
  };
  return function (target) {
    var event = { type: 'click', target: target, srcElement: target, defaultPrevented: false, stopped: false,
      preventDefault: function () { this.defaultPrevented = true; this.returnValue = false; },
      stopPropagation: function () { this.stopped = true; this.cancelBubble = true; } };
    for (var node = target; node && !event.stopped; node = node.parentNode) {
      event.currentTarget = node;
      var handler = node.onclick;
      if (typeof handler !== 'function') {
        var code = node.getAttribute('onclick');
        handler = code ? new Function('event', code) : null;
      }
      if (handler && handler.call(node, event) === false) event.defaultPrevented = true;
      var list = node.__listeners && node.__listeners.click;
      if (list) {
        list = list.slice();
        for (var i = 0; i < list.length; i++) list[i].call(node, event);
      }
    }
    return event.defaultPrevented;
  };
}))js";

// The object must be given as an absolute stack index, because the pushes below would shift a
// relative one. A fixed args count pads missing arguments with undefined; DUK_VARARGS passes on
// just what the script gave.
void PutFunction(duk_context* ctx, duk_idx_t object, const char* name, duk_c_function fn, duk_idx_t args,
                 int magic = 0) {
  duk_push_c_function(ctx, fn, args);
  duk_set_magic(ctx, -1, magic);
  duk_put_prop_string(ctx, object, name);
}

// Getter and setter get the same magic. Read-only properties have a setter too, so assigning to
// them is ignored instead of throwing in strict code.
void PutAccessor(duk_context* ctx, duk_idx_t object, const char* name, duk_c_function getter, duk_c_function setter,
                 int magic) {
  duk_push_string(ctx, name);
  duk_push_c_function(ctx, getter, 0);
  duk_set_magic(ctx, -1, magic);
  duk_push_c_function(ctx, setter, 1);
  duk_set_magic(ctx, -1, magic);
  duk_def_prop(ctx, object, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_ENUMERABLE);
}

// Runs under duk_safe_call in Create, so running out of memory here is a failed set-up and does
// not reach the fatal handler.
duk_ret_t SetUpGlobals(duk_context* ctx, void*) {
  duk_push_global_stash(ctx);
  duk_idx_t stash = duk_get_top_index(ctx);
  // Both tables must exist before the first element is pushed or the first timer is set, as
  // neither place creates them.
  duk_push_object(ctx);
  duk_put_prop_string(ctx, stash, "nodes");
  duk_push_object(ctx);
  duk_put_prop_string(ctx, stash, "timers");

  duk_idx_t proto = duk_push_object(ctx);
  for (size_t i = 0; i < sizeof kElementProps / sizeof kElementProps[0]; ++i)
    PutAccessor(ctx, proto, kElementProps[i].mName, ElementGet, ElementSet, int(i));
  PutFunction(ctx, proto, "getAttribute", ElementGetAttribute, 1);
  PutFunction(ctx, proto, "setAttribute", ElementSetAttribute, 2);
  PutFunction(ctx, proto, "removeAttribute", ElementRemoveAttribute, 1);
  PutFunction(ctx, proto, "getElementsByTagName", ElementByTag, 1);
  PutFunction(ctx, proto, "submit", ElementSubmit, 0);
  PutFunction(ctx, proto, "focus", ElementFocus, 0);
  PutFunction(ctx, proto, "blur", NoOperation, 0);
  // Events in script: listeners on the element wrappers (one per node, so
  // they stay), and the click that bubbles from the target to the root.
  duk_push_string(ctx, kEventsScript);
  duk_push_string(ctx, "events");
  // Compiled as eval code, because only then does the call return the value of the expression,
  // here the set-up function.
  duk_compile(ctx, DUK_COMPILE_EVAL);
  duk_call(ctx, 0);  // the set-up function
  duk_dup(ctx, proto);
  // Adds the listener methods to the prototype and returns the dispatcher. That one prefers an
  // onclick function over the attribute's code, and walks a copy of the listener list so a
  // listener may remove itself while the click is under way.
  duk_call(ctx, 1);  // the dispatcher
  duk_put_prop_string(ctx, stash, "dispatchClick");
  // The dispatcher has been taken off the stack, so the prototype is on top again and this call
  // consumes it.
  duk_put_prop_string(ctx, stash, "elementProto");

  duk_push_global_object(ctx);
  duk_idx_t global = duk_get_top_index(ctx);
  // All four names lead back to the global object, so a page that compares top with self finds
  // itself outside any frame.
  for (const char* name : {"window", "self", "top", "parent"}) {
    duk_push_global_object(ctx);
    duk_put_prop_string(ctx, global, name);
  }

  duk_idx_t location = duk_push_object(ctx);
  // Must stay in the order of LocationProp, since the index becomes the accessor's magic.
  const char* locationProps[] = {"href", "protocol", "host", "hostname", "port", "pathname", "search", "hash"};
  for (int i = 0; i < 8; ++i) PutAccessor(ctx, location, locationProps[i], LocationGet, LocationSet, i);
  PutFunction(ctx, location, "assign", LocationAssign, 1);
  // The same function as assign: the site gets no hint that a history entry should be replaced.
  PutFunction(ctx, location, "replace", LocationAssign, 1);
  PutFunction(ctx, location, "reload", LocationReload, DUK_VARARGS);
  PutFunction(ctx, location, "toString", LocationToString, 0);
  // A copy goes to the global object while the original stays on the stack, so that
  // document.location below is the same object as window.location.
  duk_dup(ctx, location);
  duk_put_prop_string(ctx, global, "location");

  duk_idx_t document = duk_push_object(ctx);
  PutFunction(ctx, document, "getElementById", DocumentById, 1);
  PutFunction(ctx, document, "getElementsByTagName", DocumentByTag, 1);
  PutFunction(ctx, document, "getElementsByName", DocumentByName, 1);
  PutFunction(ctx, document, "write", NoOperation, DUK_VARARGS);
  PutFunction(ctx, document, "writeln", NoOperation, DUK_VARARGS);
  const char* documentProps[] = {"title", "cookie", "URL", "body", "forms", "readyState"};
  for (int i = 0; i < 6; ++i) PutAccessor(ctx, document, documentProps[i], DocumentGet, DocumentSet, i);
  duk_dup(ctx, location);
  duk_put_prop_string(ctx, document, "location");
  duk_put_prop_string(ctx, global, "document");
  duk_pop(ctx);  // location

  duk_idx_t navigator = duk_push_object(ctx);
  duk_push_string(ctx, kUserAgent);
  duk_put_prop_string(ctx, navigator, "userAgent");
  duk_push_string(ctx, "Microsoft Internet Explorer");
  duk_put_prop_string(ctx, navigator, "appName");
  duk_push_string(ctx, "Win32");
  duk_put_prop_string(ctx, navigator, "platform");
  duk_put_prop_string(ctx, global, "navigator");

  duk_idx_t external = duk_push_object(ctx);
  duk_push_true(ctx);
  duk_put_prop_string(ctx, external, "ismc");
  PutFunction(ctx, external, "getNewMsg", ExternalGetNewMsg, DUK_VARARGS);
  PutFunction(ctx, external, "getGsName", ExternalGetGsName, DUK_VARARGS);
  PutFunction(ctx, external, "consoleMsg", ExternalConsoleMsg, DUK_VARARGS);
  duk_put_prop_string(ctx, global, "external");

  PutFunction(ctx, global, "alert", WindowAlert, DUK_VARARGS);
  PutFunction(ctx, global, "confirm", WindowConfirm, DUK_VARARGS);
  PutFunction(ctx, global, "prompt", WindowPrompt, DUK_VARARGS);
  PutFunction(ctx, global, "setTimeout", WindowSetTimer, DUK_VARARGS, 0);
  PutFunction(ctx, global, "setInterval", WindowSetTimer, DUK_VARARGS, 1);
  PutFunction(ctx, global, "clearTimeout", WindowClearTimer, 1);
  PutFunction(ctx, global, "clearInterval", WindowClearTimer, 1);
  duk_pop_2(ctx);  // global, stash
  return 0;
}

// Borrowed pointers, valid because Call returns before the strings that Run was given go away.
struct CodeTask {
  const std::string* mCode;
  const std::string* mName;
};

duk_ret_t RunCode(duk_context* ctx, void* data) {
  CodeTask* task = static_cast<CodeTask*>(data);
  duk_push_lstring(ctx, task->mCode->data(), task->mCode->size());
  duk_push_lstring(ctx, task->mName->data(), task->mName->size());
  // Compiled as program code, so top-level variables and functions become global and later scripts
  // of the page see them. A syntax error is thrown here and ends up in Call's log line.
  duk_compile(ctx, 0);
  duk_call(ctx, 0);
  duk_pop(ctx);
  return 0;
}

struct TimerTask {
  int mId;
  bool mRepeat;
};

duk_ret_t RunTimerTask(duk_context* ctx, void* data) {
  const TimerTask* task = static_cast<const TimerTask*>(data);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "timers");
  duk_get_prop_index(ctx, -1, duk_uarridx_t(task->mId));
  // A one-shot callback leaves the table before it runs, while the copy on the stack keeps it
  // alive. An interval stays, and may clear itself from inside its own call.
  if (!task->mRepeat) duk_del_prop_index(ctx, -2, duk_uarridx_t(task->mId));
  if (duk_is_function(ctx, -1)) {
    duk_call(ctx, 0);
  } else if (duk_is_string(ctx, -1)) {
    duk_push_string(ctx, "timer");
    duk_compile(ctx, 0);
    duk_call(ctx, 0);
  }
  // Each branch leaves three values: a call replaces the function with its result, and a callback
  // that is neither function nor text stays where it was and does nothing.
  duk_pop_3(ctx);
  return 0;
}

duk_ret_t RunOnloadTask(duk_context* ctx, void* data) {
  duk_push_global_object(ctx);
  duk_get_prop_string(ctx, -1, "onload");
  if (duk_is_function(ctx, -1)) {
    duk_call(ctx, 0);
  }
  duk_pop_2(ctx);
  // The body's onload code runs after window.onload within the same task, so both share one
  // deadline, and an error in the first skips the second.
  const std::string& code = *static_cast<const std::string*>(data);
  if (!code.empty()) {
    duk_push_lstring(ctx, code.data(), code.size());
    duk_push_string(ctx, "onload");
    duk_compile(ctx, 0);
    duk_call(ctx, 0);
    duk_pop(ctx);
  }
  return 0;
}

struct ClickTask {
  xmlNode* mNode;
  // Stays false when the dispatch fails or never starts, so a broken handler does not count as
  // having prevented the click.
  bool mPrevented = false;
};

duk_ret_t RunClickTask(duk_context* ctx, void* data) {
  ClickTask* task = static_cast<ClickTask*>(data);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "dispatchClick");
  PushElement(ctx, task->mNode);
  duk_call(ctx, 1);
  task->mPrevented = duk_to_boolean(ctx, -1) != 0;
  duk_pop_2(ctx);
  return 0;
}

}  // namespace

bool FormSubmission(xmlNode* form, const std::string& documentUrl, const std::string& charset,
                    PageNavigation* navigation) {
  if (TagName(form) != "form" || !navigation) return false;
  std::vector<std::pair<std::string, std::string>> fields;
  FormFields(form, &fields);
  std::string data;
  for (const auto& field : fields) {
    if (!data.empty()) data += '&';
    // Names and values are converted to the page's charset before they are escaped: q = "a b" and
    // n = "1" give "q=a+b&n=1".
    data += UrlEncode(EncodeForPage(field.first, charset)) + "=" + UrlEncode(EncodeForPage(field.second, charset));
  }
  *navigation = PageNavigation();
  std::string action = HasAttribute(form, "action") ? Attribute(form, "action") : "";
  // A form with a missing or empty action is sent to the document's own address.
  navigation->mUrl = ResolveUrl(documentUrl, action.empty() ? documentUrl : action);
  if (navigation->mUrl.empty()) return false;
  navigation->mTarget = TargetOf(form);
  std::string method = LowerAscii(Attribute(form, "method"));
  // Any method other than "post", in whatever letter case, is handled as a GET.
  if (method == "post") {
    navigation->mPost = true;
    navigation->mBody = data;
    navigation->mContentType = "application/x-www-form-urlencoded";
  } else {
    std::string url = UrlWithoutFragment(navigation->mUrl);
    size_t query = url.find('?');
    if (query != std::string::npos) url.erase(query);
    navigation->mUrl = url + "?" + data;
    std::vector<xmlNode*> inputs;
    ElementsByTag(form, "input", &inputs);
    for (xmlNode* input : inputs) {
      std::string type = LowerAscii(Attribute(input, "type"));
      // Marks a GET whose form holds a filled-in password, because the fields are now part of the
      // address. A POST carries them in its body and leaves the mark unset.
      if (type == "password" && !ControlValue(input).empty()) navigation->mSecret = true;
    }
  }
  return true;
}

bool PageScript::DispatchClick(xmlNode* node) {
  ClickTask task{node};
  Call(RunClickTask, &task, "click");
  return task.mPrevented;
}

// Without a shared counter mPageHeap points at mHeapUsed itself. The allocation methods compare
// the two pointers so that one block is not counted twice.
PageScript::PageScript(IPageScriptSite& site, const PageLimits& limits, size_t* pageHeap)
    : mSite(site), mLimits(limits), mPageHeap(pageHeap ? pageHeap : &mHeapUsed) {}

std::unique_ptr<PageScript> PageScript::Create(IPageScriptSite& site, const PageLimits& limits, size_t* pageHeap) {
  std::unique_ptr<PageScript> script(new PageScript(site, limits, pageHeap));
  // The heap keeps the raw pointer to this object, which is why the object is made first and must
  // not move afterwards. The allocation hooks already use it during this call.
  script->mContext = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, script.get(), HeapFatal);
  if (!script->mContext) {
    Trace(u"[MC] Page script heap failed for %ls", FromUtf8(site.LogName()));
    return _null;
  }
  // Set-up is not a task: no deadline applies, though the heap limit does. On failure the
  // returning unique_ptr destroys the half-built heap.
  if (duk_safe_call(script->mContext, SetUpGlobals, _null, 0, 1) != DUK_EXEC_SUCCESS) {
    Trace(u"[MC] Page script set-up failed for %ls", FromUtf8(site.LogName()));
    return _null;
  }
  duk_pop(script->mContext);
  return script;
}

PageScript::~PageScript() {
  // Destroying the heap calls Release for its blocks, so it has to happen while the members are
  // still alive; it also gives the bytes back to the shared counter.
  if (mContext) duk_destroy_heap(mContext);
}

// The flag is never cleared, so the script ends even if the engine collects garbage and its next
// try fits. The interrupt makes a running task notice at once instead of at the next regular
// check.
void PageScript::RefuseAllocation() {
  mHeapExceeded = true;
  if (mInTask && mContext) zarvo_duk_interrupt_soon(mContext);
}

void* PageScript::Allocate(size_t size) {
  // Measured against the whole page's use when a shared counter was given, so one script can be
  // refused because of what others hold. The header's own bytes are not counted.
  if (*mPageHeap + size > mLimits.mHeapBytes) {
    RefuseAllocation();
    return _null;
  }
  BlockHeader* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  // A failed malloc is no limit violation: the flag stays unset and the script may get an ordinary
  // out-of-memory error.
  if (!block) return _null;
  block->mSize = size;
  mHeapUsed += size;
  if (mPageHeap != &mHeapUsed) *mPageHeap += size;
  return block + 1;
}

void* PageScript::Reallocate(void* pointer, size_t size) {
  if (!pointer) return Allocate(size);
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  size_t old = block->mSize;
  // Only growth can be refused. With a limit of 100 and 90 in use, growing a block from 20 to 40
  // would make 110 and fails, while shrinking passes even above the limit.
  if (size > old && *mPageHeap - old + size > mLimits.mHeapBytes) {
    RefuseAllocation();
    return _null;
  }
  BlockHeader* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  // After a failed realloc the old block is still valid and still counted, so the counters must
  // not change before this point.
  if (!grown) return _null;
  grown->mSize = size;
  mHeapUsed = mHeapUsed - old + size;
  if (mPageHeap != &mHeapUsed) *mPageHeap = *mPageHeap - old + size;
  return grown + 1;
}

void PageScript::Release(void* pointer) {
  if (!pointer) return;
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  mHeapUsed -= block->mSize;
  if (mPageHeap != &mHeapUsed) *mPageHeap -= block->mSize;
  std::free(block);
}

bool PageScript::TimeIsUp() {
  // Outside a task there is nothing to time, so set-up and the destruction of the heap are not cut
  // short by an old deadline.
  if (!mInTask) return false;
  // A bound met inside the task ends the task as well (a script that
  // catches the failed allocation does not go on allocating).
  if (mStopped || mHeapExceeded) return true;
  // Once set, the flag holds until the next Call, which uses it to tell a timeout from an ordinary
  // script error.
  if (!mTimedOut && Clock::now() > mDeadline) mTimedOut = true;
  return mTimedOut;
}

// Only the first reason takes effect and is logged. The heap itself is kept, because AddTimer can
// come here while a script is still running in it.
void PageScript::Stop(const _char* reason) {
  if (mStopped) return;
  mStopped = true;
  mTimers.clear();
  Trace(u"[MC] Page script stopped, %ls: %ls", reason, FromUtf8(mSite.LogName()));
}

// The one gate through which tasks enter the heap, one at a time: a nested call would move the
// deadline and clear mInTask under the outer task. An ordinary script error is logged and leaves
// the page's scripts usable; a broken limit stops them.
bool PageScript::Call(int (*body)(duk_context*, void*), void* data, const std::string& name) {
  if (mStopped || !mContext) return false;
  mInTask = true;
  mTimedOut = false;
  mDeadline = Clock::now() + std::chrono::milliseconds(mLimits.mScriptMsPerTask);
  duk_int_t rc = duk_safe_call(mContext, body, data, 0, 1);
  mInTask = false;
  if (rc != DUK_EXEC_SUCCESS && !mStopped) {
    if (mTimedOut) {
      Stop(Format(u"script ran longer than %d ms", int(mLimits.mScriptMsPerTask)));
    } else if (mHeapExceeded) {
      Stop(Format(u"heap larger than %d bytes", int(mLimits.mHeapBytes)));
    } else {
      duk_size_t length = 0;
      // The variant that does not throw is needed here, outside the protected call, since an error
      // object's own toString may fail.
      const char* text = duk_safe_to_lstring(mContext, -1, &length);
      Trace(u"[MC] Page script error in %ls: %ls", FromUtf8(name), FromUtf8(text ? text : "", _dword(length)));
    }
  }
  // Asked for one result, duk_safe_call leaves exactly one value on success and on failure, so
  // this pop keeps the stack level.
  duk_pop(mContext);
  // Reached after a successful task too: a script that caught the failed allocation and finished
  // normally is stopped all the same.
  if (mHeapExceeded) Stop(Format(u"heap larger than %d bytes", int(mLimits.mHeapBytes)));
  return rc == DUK_EXEC_SUCCESS && !mStopped;
}

bool PageScript::Run(const std::string& code, const std::string& name) {
  CodeTask task{&code, &name};
  return Call(RunCode, &task, name);
}

void PageScript::RunOnload() {
  std::string code = Attribute(FirstElement(mSite.ScriptDocument(), "body"), "onload");
  Call(RunOnloadTask, &code, "onload");
}

int PageScript::AddTimer(bool repeat, double delayMs) {
  if (mStopped) return -1;
  // Going over the limit stops the page's scripts altogether, not just this timer: with a limit of
  // 100, the 101st pending one ends them. Fired one-shot timers no longer count.
  if (int(mTimers.size()) >= mLimits.mTimers) {
    Stop(Format(u"more than %d timers", mLimits.mTimers));
    return -1;
  }
  // An interval of 0 would be due again on every pass. A one-shot timer may keep its 0 ms.
  if (delayMs < kMinimumTimerMs && repeat) delayMs = kMinimumTimerMs;
  // Caps the delay at about 11.6 days, which also keeps Infinity out of the integer conversion
  // below.
  if (delayMs > 1e9) delayMs = 1e9;
  Timer timer;
  timer.mRepeat = repeat;
  timer.mInterval = delayMs;
  timer.mDue = Clock::now() + std::chrono::microseconds(static_cast<long long>(delayMs * 1000));
  int id = mNextTimer++;
  mTimers[id] = timer;
  return id;
}

void PageScript::ClearTimer(int id) { mTimers.erase(id); }

Clock::time_point PageScript::NextTimer() const {
  // The largest time point stands for "no timer pending", which is also the answer after Stop has
  // emptied the map.
  Clock::time_point next = Clock::time_point::max();
  for (const auto& entry : mTimers)
    if (entry.second.mDue < next) next = entry.second.mDue;
  return next;
}

Clock::time_point PageScript::RunDueTimer(Clock::time_point now) {
  // Only timers due at now: one a timer sets for 0 ms runs on a later pass.
  auto earliest = mTimers.end();
  for (auto entry = mTimers.begin(); entry != mTimers.end(); ++entry)
    if (entry->second.mDue <= now && (earliest == mTimers.end() || entry->second.mDue < earliest->second.mDue))
      earliest = entry;
  if (earliest == mTimers.end() || mStopped) return NextTimer();
  // Copied out first, because the entry is erased below or may be erased by the callback.
  int id = earliest->first;
  bool repeat = earliest->second.mRepeat;
  // The next run is counted from now, not from the missed due time: a 10 ms interval served 35 ms
  // late runs once and is not made up for. Rescheduling before the call lets the callback clear
  // its own interval.
  if (repeat)
    earliest->second.mDue = now + std::chrono::microseconds(static_cast<long long>(earliest->second.mInterval * 1000));
  else
    mTimers.erase(earliest);
  TimerTask task{id, repeat};
  Call(RunTimerTask, &task, "timer");
  // Looked up afresh, since the callback may have added or cleared timers or stopped the script.
  // One call runs at most one timer, so each callback gets a full time allowance.
  return NextTimer();
}

}  // namespace Zarvo
