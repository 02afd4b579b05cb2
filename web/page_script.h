// Page scripts: one Duktape heap per document, with a small DOM over the
// document's tree, location, timers, alert and window.external. Every run
// (a script, a timer, an onload handler) is one task bounded in time; the
// heap is bounded in bytes and the live timers in number. A bound that is
// exceeded logs one line and stops this document's scripts for good.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "core/base.h"
#include "page_dom.h"
#include "page_limits.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Zarvo {


// A navigation a script (or a refresh) asks for.
struct PageNavigation {
  std::string mUrl;
  bool mPost = false;
  std::string mBody;
  std::string mContentType;
  bool mReload = false;   // location.reload(): the document's own address again
  bool mOwner = false;    // asked for by the browser's owner, not by the page
  // A form sent with GET whose address carries a password field's value:
  // log lines name the page without its query.
  bool mSecret = false;
  // Where it opens (a link's or form's target, else the page's <base
  // target>): empty or "_self" this frame, "_top", "_parent", a frame's
  // name, or a new window ("_blank", any other name).
  std::string mTarget;
};

// What the scripts of a document reach outside it; the frame that holds the
// document implements it.
class IPageScriptSite {
 public:
  virtual ~IPageScriptSite() = default;
  virtual xmlDoc* ScriptDocument() = 0;
  virtual const std::string& DocumentUrl() const = 0;
  virtual const std::string& DocumentCharset() const = 0;
  // The document's address as log lines may show it.
  virtual std::string LogName() const = 0;
  // Taken up once the running task has returned.
  virtual void RequestNavigation(const PageNavigation& navigation) = 0;
  virtual void ExternalGetNewMsg() = 0;
  virtual void ExternalGetGsName(const std::string& text) = 0;
  virtual void ExternalConsoleMsg(const std::string& text) = 0;
  virtual void Alert(const std::string& text) = 0;
  // A script changed the document (an attribute, a text, a value).
  virtual void DocumentChanged() = 0;
  // element.focus(): the element's control takes the keyboard focus.
  virtual void FocusElement(xmlNode* node) = 0;
};

// The navigation that sends a form (GET or POST urlencoded, in the page's
// charset); false when its action is no address.
bool FormSubmission(xmlNode* form, const std::string& documentUrl, const std::string& charset,
                    PageNavigation* navigation);

class PageScript {
 public:
  // Null when the heap cannot be made. pageHeap: the bytes the heaps of the
  // page and its frames hold together, held to limits.mHeapBytes.
  static std::unique_ptr<PageScript> Create(IPageScriptSite& site, const PageLimits& limits, size_t* pageHeap);
  ~PageScript();
  PageScript(const PageScript&) = delete;
  PageScript& operator=(const PageScript&) = delete;

  // One task: compiles and runs code. False when it failed or was stopped.
  bool Run(const std::string& code, const std::string& name);
  // Runs the onload handlers (window.onload, then <body onload>).
  void RunOnload();
  // One task: a click on node reaches the page's handlers (onclick
  // properties and attributes, addEventListener) from node up to the root.
  // True when one of them prevented the default action.
  bool DispatchClick(xmlNode* node);
  // Runs the earliest timer due at now (one task, so the caller can give the
  // message loop its turn between tasks); the time of the next one (max()
  // when none).
  std::chrono::steady_clock::time_point RunDueTimer(std::chrono::steady_clock::time_point now);
  std::chrono::steady_clock::time_point NextTimer() const;
  bool Stopped() const { return mStopped; }
  size_t HeapUsed() const { return mHeapUsed; }

  // For Duktape's hooks.
  bool TimeIsUp();
  void* Allocate(size_t size);
  void* Reallocate(void* pointer, size_t size);
  void Release(void* pointer);
  IPageScriptSite& Site() { return mSite; }
  int AddTimer(bool repeat, double delayMs);  // -1 when over the bound
  void ClearTimer(int id);
  duk_context* Context() { return mContext; }

 private:
  PageScript(IPageScriptSite& site, const PageLimits& limits, size_t* pageHeap);
  bool Call(int (*body)(duk_context*, void*), void* data, const std::string& name);
  void Stop(const _char* reason);
  void RefuseAllocation();

  struct Timer {
    std::chrono::steady_clock::time_point mDue;
    double mInterval = 0;
    bool mRepeat = false;
  };

  IPageScriptSite& mSite;
  PageLimits mLimits;
  duk_context* mContext = _null;
  size_t mHeapUsed = 0;     // this heap's own
  size_t* mPageHeap;        // the whole page's
  bool mHeapExceeded = false;
  bool mStopped = false;
  bool mInTask = false;
  bool mTimedOut = false;
  std::chrono::steady_clock::time_point mDeadline;
  std::map<int, Timer> mTimers;
  int mNextTimer = 1;
};

}  // namespace Zarvo
