// The one browser interface a page window drives, whichever engine renders
// the page (the Internet Explorer control, or the scripted page engine where
// that control has no document engine), and the events interface through
// which the engine reports back to its delegate.
//
// Everything here runs on the user-interface thread: operations are called
// there and every event arrives there, synchronously, in this order for one
// navigation of a document (frames report the same events with frame set):
//   BeforeNavigate (may cancel) -> NavigateComplete -> BeforeScriptExecute
//   -> [the frames' own sequences] -> DocumentComplete
// A failed transfer reports NavigateError and nothing more; an HTTP error
// status reports NavigateError and then shows the server's answer as the
// document (NavigateComplete ... DocumentComplete), as the browser control does.
#pragma once

#include <memory>

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

// The browser's events, by the control's own numbers.
enum class BrowserEvent : int {
  BeforeNavigate = 250,
  NavigateComplete = 252,
  DocumentComplete = 259,
  NavigateError = 271,
  BeforeScriptExecute = 290,
};

// What the page may do. Cleared one by one ('s', 'a', 'm', 'c'); never set
// again.
struct BrowserFlags {
  bool mScrollBars = true;    // 's'
  bool mActiveX = true;       // 'a'
  bool mMessageBoxes = true;  // 'm': alert and message boxes are shown
  bool mContextMenu = true;   // 'c'
  // Any other letter does nothing.
  void Clear(_char letter);
};

struct NamePair {
  WString mName;
  WString mValue;
};

// Ready states as the control reports them.
enum class ReadyState : int { Uninitialized = 0, Loading = 1, Loaded = 2, Interactive = 3, Complete = 4 };

// A key-down message offered to the page (the message loop's MSG fields).
struct BrowserKey {
  void* mWindow = _null;
  unsigned mMessage = 0;
  uintptr_t mWParam = 0;
  intptr_t mLParam = 0;
};

class IBrowser;

// The one delegate a browser reports to, handed to the engine when the
// browser is made and outliving it (the page manager, for the pages). Every
// report names the browser it comes from first, so one delegate serves
// every page; frame says whether a frame of the page, not its own
// document, is what the report is about.
class IBrowserEvents {
 public:
  virtual ~IBrowserEvents() = default;
  // A navigation of the page (frame false) or of one of its frames is about
  // to begin; true cancels it, and nothing is fetched.
  virtual bool OnBeforeNavigate(IBrowser& browser, const WString& url, bool frame) = 0;
  // The answer for url (the final address after redirects) has arrived and
  // became the document.
  virtual void OnNavigateComplete(IBrowser& browser, const WString& url, bool frame) = 0;
  // The document and, for the page, all its frames are loaded and their
  // first scripts have run; the page's ready state is Complete when frame is
  // false.
  virtual void OnDocumentComplete(IBrowser& browser, const WString& url, bool frame) = 0;
  // The transfer failed (status 0) or the server answered an HTTP error.
  virtual void OnNavigateError(IBrowser& browser, const WString& url, int status, bool frame) = 0;
  // The document's scripts are about to run (sent for every document, also
  // one without scripts, before its first script would run).
  virtual void OnBeforeScriptExecute(IBrowser& browser, bool frame) = 0;

  // window.external, as page scripts call it (window.external.ismc is
  // answered by the engine itself: always true).
  virtual void OnGetNewMsg(IBrowser& browser) = 0;
  virtual void OnGetGsName(IBrowser& browser, const WString& text) = 0;
  virtual void OnConsoleMsg(IBrowser& browser, const WString& text) = 0;

  // A page's alert, only when message boxes are allowed. Engines that show
  // their own boxes never call it.
  virtual void OnAlert(IBrowser&, const WString& /*text*/) {}

  // The page asked for a window of its own (a link with a target, a script's
  // window.open, Ctrl+N) to show url: the engine opened none itself.
  virtual void OnNewWindow(IBrowser&, const WString& /*url*/) {}
  // A page script closed its window (window.close()): the engine closed
  // nothing and asked nothing.
  virtual void OnWindowClosing(IBrowser&) {}
};

// The operations. Releasing the browser is destroying it: no event arrives
// afterwards, transfers in flight are abandoned. A browser is not released
// from inside one of its own event callbacks (post that to later); starting
// a navigation from a callback is fine and replaces the one in progress.
class IBrowser {
 public:
  virtual ~IBrowser() = default;
  // Starts a navigation: 0 started (or cancelled by OnBeforeNavigate), -1 no
  // browser, -5 the engine cannot navigate, -6 out of memory.
  virtual int Navigate(const WString& url) = 0;
  // The page's address, at most 1023 characters; empty before the first
  // document.
  virtual WString CurrentAddress() const = 0;
  virtual ReadyState GetReadyState() const = 0;
  bool IsComplete() const { return GetReadyState() == ReadyState::Complete; }
  // The page's title, for a window that paints it; empty when none.
  virtual WString DocumentTitle() const = 0;
  virtual void Resize(int width, int height) = 0;
  // Reload the page, then stop whatever is still loading.
  virtual void RefreshThenStop() = 0;
  virtual void ClearFlag(_char letter) = 0;
  virtual const BrowserFlags& Flags() const = 0;
  // name/value pairs of the elements with this tag in the page and the first
  // 5 frames of each document, in document order (see PairCollector).
  virtual Array<NamePair> CollectPairs(const _char* tag) = 0;
  // A key-down for the page; true when the engine consumed it.
  virtual bool OfferKey(const BrowserKey& key) = 0;
};

typedef std::unique_ptr<IBrowser> BrowserPtr;

// The parameters that say where the loader comes from and what it must be:
// a frame of another origin than its top document never supplies them.
bool NamesLoaderSource(const WString& name);

// Collects pairs under the bound of the control's text: all names and
// values, each followed by a line end, fit into 8192 characters with the
// terminator; a name or value keeps at most 8191 characters. Names and
// values are trimmed of blanks and tabs. A pair that no longer fits is
// dropped whole, so later pairs never shift into the wrong names.
class PairCollector {
 public:
  static const _dword kTextLimit = 8192;
  // False once a pair did not fit.
  bool Add(const WString& name, const WString& value);
  bool Full() const { return mFull; }
  Array<NamePair>& Pairs() { return mPairs; }

 private:
  Array<NamePair> mPairs;
  _dword mUsed = 1;  // the terminator
  bool mFull = false;
};

}  // namespace Zarvo
