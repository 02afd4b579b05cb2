#include "page_engine.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "core/log.h"
#include "core/strings.h"
#include "navigation_budget.h"
#include "page_surface.h"
#include "page_text.h"
#include "page_transfer.h"
#include "page_url.h"

namespace Zarvo {

namespace {

using Clock = std::chrono::steady_clock;

// CurrentAddress cuts longer addresses to this length; the frame itself keeps the full one.
const _dword kMaxAddressChars = 1023;
// Applies to the direct children at each level of CollectPairs, not to the whole tree.
const int kFramesCollected = 5;
// A second bound on one pump beside the time budget below.
const int kStepsPerPump = 10000;
// Work one pump does before the thread's message loop gets its turn again
// (a step that has begun, such as a script task, runs to its end).
const auto kPumpBudget = std::chrono::milliseconds(50);

class PageEngineBrowser;

// An address as log lines may show it: without its query when that carries
// what a player typed into a password field.
std::string LogAddress(const std::string& url, bool secret) { return secret ? UrlWithoutQuery(url) : url; }

// A browsing context: the page itself or one of its frames, with the
// document it shows and the navigation it is loading.
class PageFrame : public IPageScriptSite {
 public:
  // A successful load passes from Fetching to Complete in the order listed. Failed is entered when
  // the transfer fails or no document can be made. Idle lasts until the first navigation starts.
  // Abandon does not change the phase; StartNavigation sets Fetching after it.
  enum class Phase { Idle, Fetching, FetchingScripts, RunningScripts, LoadingFrames, Complete, Failed };

  PageFrame(PageEngineBrowser& browser, PageFrame* parent, int depth);
  ~PageFrame() override { Abandon(); }

  // Fires BeforeNavigate unless told not to; nothing happens when it cancels.
  // answer: what the transfer would bring, or null to fetch it.
  void StartNavigation(const PageNavigation& navigation, bool before, const PageAnswer* answer = _null);
  // One step of loading or running; true when something happened.
  bool Advance(Clock::time_point now);
  // Stops loading and running and forgets the document.
  void Abandon();
  Clock::time_point NextDue() const;
  bool Busy() const;
  bool Settled() const { return mPhase == Phase::Complete || mPhase == Phase::Failed || mPhase == Phase::Idle; }
  // origin: the top document's; a frame of another origin may not name
  // where the loader comes from (foreign notes that one was left out).
  void CollectPairs(const std::string& tag, PairCollector& pairs, const std::string& origin, bool* foreign) const;

  Phase GetPhase() const { return mPhase; }
  bool IsFrame() const { return mParent != _null; }
  xmlDoc* Document() const { return mDoc.get(); }

  // IPageScriptSite
  xmlDoc* ScriptDocument() override { return mDoc.get(); }
  const std::string& DocumentUrl() const override { return mUrl; }
  const std::string& DocumentCharset() const override { return mCharset; }
  std::string LogName() const override { return LogUrl(mUrl); }
  std::string LogUrl(const std::string& url) const { return LogAddress(url, mSecret); }
  void RequestNavigation(const PageNavigation& navigation) override {
    mPending = navigation;
    mHasPending = true;
  }
  // The owner navigates this frame: the page's own navigations count afresh.
  void OwnerNavigates() { mSelfNavigations.Reset(); }
  void ExternalGetNewMsg() override;
  void ExternalGetGsName(const std::string& text) override;
  void ExternalConsoleMsg(const std::string& text) override;
  void Alert(const std::string& text) override;
  void DocumentChanged() override;
  void FocusElement(xmlNode* node) override;
  // The player clicked node of this frame's document.
  void Click(xmlNode* node);
  // The player pressed Enter in field: its form is sent.
  void Submit(xmlNode* field);
  // Starts navigation where its target says: this frame, another of the
  // page, or a new window (the host's rule for new windows). This frame may
  // be gone afterwards.
  void Follow(const PageNavigation& navigation);
  // This frame or one below it: the one showing doc, the one whose element
  // (in its parent's document) is element.
  PageFrame* FrameOfDocument(const xmlDoc* doc);
  PageFrame* FrameOfElement(const xmlNode* element);

 private:
  // One script in document order. An inline script has its mCode from the start; an external one
  // has mTransfer until ReceiveScripts decodes the answer into mCode.
  struct ScriptItem {
    std::string mCode;
    std::string mName;
    std::string mCharset;
    PageTransferPtr mTransfer;
  };

  bool TakePending();
  bool MayNavigateItself(const std::string& url);
  bool ReceiveAnswer();
  bool ReceiveScripts();
  bool RunNextScript();
  void LoadFrames();
  bool FinishDocument();
  bool RunTimers(Clock::time_point now);
  bool RunScript(const std::function<void()>& run);
  PageTransferPtr Fetch(const PageRequest& request);
  PageRequest RequestFor(const std::string& url) const;

  PageFrame* FrameNamed(const std::string& name);

  PageEngineBrowser& mBrowser;
  PageFrame* mParent;
  int mDepth;
  std::string mName;  // of a frame: its element's name, for targets
  const xmlNode* mElement = _null;  // of a frame: its element in the parent's document
  Phase mPhase = Phase::Idle;
  std::string mUrl;          // the document's address
  std::string mLoadingUrl;   // the navigation in flight
  bool mSecret = false, mLoadingSecret = false;  // the document's (the navigation's) address carries a password
  std::string mCharset = "utf-8";
  XmlDocPtr mDoc;
  std::unique_ptr<PageScript> mScript;  // released before the document
  bool mScriptsAllowed = true;
  PageTransferPtr mTransfer;
  std::vector<ScriptItem> mScripts;
  size_t mNextScript = 0;
  std::vector<std::unique_ptr<PageFrame>> mChildren;
  bool mHasPending = false;
  PageNavigation mPending;
  bool mRefreshArmed = false;
  Clock::time_point mRefreshDue;
  std::string mRefreshUrl;
  NavigationBudget mSelfNavigations;
  // This frame's share of the page's bounds, given back when it goes.
  int mScriptsCounted = 0;
  size_t mBytesCounted = 0;
  // Takes bytes from the page's budget; false (nothing taken) when they do
  // not fit.
  bool TakePageBytes(size_t bytes);
};

// The browsers alive now, which PumpPageEngine walks. The list has no lock, so creating, releasing
// and pumping browsers belong on one thread.
std::vector<PageEngineBrowser*>& Browsers() {
  static std::vector<PageEngineBrowser*> browsers;
  return browsers;
}

class PageEngineBrowser : public IBrowser, public IPageSurfaceHost {
 public:
  // makeSurface: where the page is drawn (none: nothing is).
  PageEngineBrowser(IBrowserEvents& events, const PageSurfaceMaker& makeSurface, const PageLimits& limits)
      : mEvents(events), mLimits(limits), mTop(*this, _null, 0) {
    Browsers().push_back(this);
    if (makeSurface) mSurface = makeSurface(*this);
  }
  ~PageEngineBrowser() override {
    Browsers().erase(std::remove(Browsers().begin(), Browsers().end(), this), Browsers().end());
    mSurface.reset();
    DropResources();
    mTop.Abandon();
  }

  // IPageSurfaceHost
  // A layout asks for a page's pictures and style sheets one by one, in
  // the thousands on some pages: they are started together after it (each
  // start and wake is a call into the system, which under Wine costs a
  // round trip to its server).
  void FetchResource(const std::string& url) override {
    PageTransferPtr transfer = std::make_shared<PageTransfer>();
    transfer->mRequest.mUrl = url;
    transfer->mRequest.mReferer = mTop.DocumentUrl();
    transfer->mRequest.mMaxBytes = mLimits.mDocumentBytes + 1;
    mResources.push_back(transfer);
    mToStart.push_back(transfer);
    if (mToStart.size() == 1) PageWake::Schedule(0);
  }
  void StartResources() {
    if (mToStart.empty()) return;
    for (const PageTransferPtr& transfer : mToStart) {
      if (!mLimits.mNetwork || !mQueue.Start(transfer, false)) {
        transfer->mDone.store(true);
        transfer->mAnswer.mError = "not fetched";
      }
    }
    mToStart.clear();
    mQueue.Wake();
  }
  // A node of the page's document or of a frame's: that frame acts.
  void Click(xmlNode* node) override {
    if (mInScript > 0 || !node) return;
    if (PageFrame* frame = mTop.FrameOfDocument(node->doc)) frame->Click(node);
    PageWake::Schedule(0);
  }
  void Submit(xmlNode* field) override {
    if (mInScript > 0 || !field) return;
    if (PageFrame* frame = mTop.FrameOfDocument(field->doc)) frame->Submit(field);
    PageWake::Schedule(0);
  }
  xmlDoc* FrameDocument(const xmlNode* element, std::string* url) override {
    PageFrame* frame = element ? mTop.FrameOfElement(element) : _null;
    if (!frame || !frame->Document()) return _null;
    if (url) *url = frame->DocumentUrl();
    return frame->Document();
  }
  bool ScrollBarsAllowed() const override { return mFlags.mScrollBars; }
  PageSurface* Surface() { return mSurface.get(); }
  // The page's document is replaced or gone: what it asked for is not wanted.
  void DropResources() {
    for (const PageTransferPtr& transfer : mResources) transfer->mCancel.store(true);
    mResources.clear();
    mToStart.clear();
  }
  // Hands finished style sheets and images to the surface, then lets it lay
  // out (once) what changed in this pump; true when it has more to lay out.
  bool UpdateSurface() {
    if (!mSurface) return false;
    std::vector<PageTransferPtr> done;
    size_t kept = 0;
    for (PageTransferPtr& transfer : mResources) {
      if (transfer->mDone.load())
        done.push_back(std::move(transfer));
      else
        mResources[kept++] = std::move(transfer);
    }
    mResources.resize(kept);
    for (const PageTransferPtr& transfer : done) {
      const PageAnswer& answer = transfer->mAnswer;
      bool ok = answer.mTransferred && answer.mStatus < 400 && !answer.mTooLarge;
      mSurface->Deliver(transfer->mRequest.mUrl, ok, answer.mBody);
    }
    return mSurface->Update();
  }
  bool ResourcesInFlight() const { return !mResources.empty(); }

  int Navigate(const WString& url) override {
    PageNavigation navigation;
    navigation.mOwner = true;
    navigation.mUrl = ResolveUrl("", ToUtf8(url));
    if (navigation.mUrl.empty()) {
      Trace(u"[MC] Page engine cannot open %ls", url);
      // The control reports an address it cannot open as a failed navigation.
      if (!mEvents.OnBeforeNavigate(*this, url, false)) mEvents.OnNavigateError(*this, url, 0, false);
      return 0;
    }
    mTop.OwnerNavigates();
    if (mInScript > 0) {
      // Not while a script of the document being replaced is running.
      mTop.RequestNavigation(navigation);
    } else {
      mTop.StartNavigation(navigation, true);
    }
    PageWake::Schedule(kPagePollMs);
    return 0;
  }
  WString CurrentAddress() const override {
    WString address = FromUtf8(mTop.DocumentUrl());
    return address.Length() > kMaxAddressChars ? address.Left(kMaxAddressChars) : address;
  }
  ReadyState GetReadyState() const override {
    switch (mTop.GetPhase()) {
      case PageFrame::Phase::Fetching: return ReadyState::Loading;
      case PageFrame::Phase::FetchingScripts:
      case PageFrame::Phase::RunningScripts:
      case PageFrame::Phase::LoadingFrames: return ReadyState::Interactive;
      case PageFrame::Phase::Complete: return ReadyState::Complete;
      default: return ReadyState::Uninitialized;
    }
  }
  WString DocumentTitle() const override {
    return mTop.Document() ? FromUtf8(Zarvo::DocumentTitle(mTop.Document())) : WString();
  }
  void Resize(int width, int height) override {
    if (mSurface) mSurface->Resize(width, height);
  }
  void RefreshThenStop() override {
    // A refresh reloads the current address without a BeforeNavigate, as the
    // control's does; nothing else is left loading to stop afterwards.
    if (mTop.DocumentUrl().empty() || mInScript > 0) return;
    mTop.OwnerNavigates();
    PageNavigation navigation;
    navigation.mUrl = mTop.DocumentUrl();
    mTop.StartNavigation(navigation, false);
    PageWake::Schedule(kPagePollMs);
  }
  void ClearFlag(_char letter) override { mFlags.Clear(letter); }
  const BrowserFlags& Flags() const override { return mFlags; }
  Array<NamePair> CollectPairs(const _char* tag) override {
    PairCollector pairs;
    bool foreign = false;
    mTop.CollectPairs(ToUtf8(tag ? tag : u""), pairs, UrlOrigin(mTop.DocumentUrl()), &foreign);
    if (foreign && !mForeignPairsLogged) {
      mForeignPairsLogged = true;
      Trace(u"[MC] Loader parameters from a frame of another origin ignored: %ls", FromUtf8(mTop.LogName()));
    }
    return std::move(pairs.Pairs());
  }
  bool OfferKey(const BrowserKey& key) override { return mSurface && mSurface->OfferKey(key); }

  // Returns the time of the next due work (max when none; now when the
  // pump's time ran out first); busy when a transfer is in flight.
  Clock::time_point Pump(Clock::time_point deadline, bool* busy) {
    Clock::time_point now = Clock::now();
    bool more = false;
    for (int step = 0; step < kStepsPerPump; ++step) {
      mQueue.Reap();
      if (!mTop.Advance(now)) break;
      if (Clock::now() >= deadline) {
        more = true;
        break;
      }
    }
    if (UpdateSurface()) more = true;
    StartResources();
    *busy = mTop.Busy() || ResourcesInFlight();
    return more ? Clock::now() : mTop.NextDue();
  }

  // Wraps the bytes as a finished answer with status 200, so they take the same path and fire the
  // same events as a fetched page. While a script runs the bytes are ignored.
  void LoadBytes(const std::string& url, const std::string& bytes, const std::string& contentType) {
    PageAnswer answer;
    answer.mTransferred = true;
    answer.mStatus = 200;
    answer.mFinalUrl = url;
    answer.mContentType = contentType;
    answer.mBody = bytes;
    answer.mTooLarge = bytes.size() > mLimits.mDocumentBytes;
    PageNavigation navigation;
    navigation.mUrl = url;
    if (mInScript == 0) mTop.StartNavigation(navigation, true, &answer);
    PageWake::Schedule(0);
  }

  IBrowserEvents& Events() { return mEvents; }
  const PageLimits& Limits() const { return mLimits; }
  PageTransferQueue& Queue() { return mQueue; }
  int& InScript() { return mInScript; }
  _dword& Epoch() { return mEpoch; }
  int& FrameCount() { return mFrameCount; }
  // What the page and its frames hold together.
  size_t* PageHeap() { return &mPageHeap; }
  int& ScriptCount() { return mScriptCount; }
  size_t& PageBytes() { return mPageBytes; }

 private:
  IBrowserEvents& mEvents;
  PageLimits mLimits;
  BrowserFlags mFlags;
  PageTransferQueue mQueue;  // stopped after the frames are gone
  std::vector<PageTransferPtr> mResources;  // style sheets and images of the page
  std::vector<PageTransferPtr> mToStart;    // asked for since the last pump
  PageFrame mTop;
  std::unique_ptr<PageSurface> mSurface;  // released before the documents it shows
  int mInScript = 0;
  _dword mEpoch = 0;  // changes whenever a document is dropped
  int mFrameCount = 0;
  size_t mPageHeap = 0;
  int mScriptCount = 0;
  size_t mPageBytes = 0;
  bool mForeignPairsLogged = false;

  friend class PageFrame;
};

// ---- PageFrame ------------------------------------------------------------

PageFrame::PageFrame(PageEngineBrowser& browser, PageFrame* parent, int depth)
    : mBrowser(browser),
      mParent(parent),
      mDepth(depth),
      mSelfNavigations(browser.Limits().mSelfNavigations, browser.Limits().mSelfNavigationMs) {}

void PageFrame::Abandon() {
  // Pointers into frames and documents held up the stack go stale with these.
  if (mDoc || mScript || !mChildren.empty()) ++mBrowser.Epoch();
  if (!IsFrame() && mDoc) {
    if (PageSurface* surface = mBrowser.Surface()) surface->ShowDocument(_null, "");
    mBrowser.DropResources();
  } else if (mDoc) {
    // What the surface drew of this frame goes with its document.
    if (PageSurface* surface = mBrowser.Surface()) surface->MarkChanged();
  }
  if (mTransfer) mTransfer->mCancel.store(true);
  mTransfer.reset();
  for (ScriptItem& item : mScripts)
    if (item.mTransfer) item.mTransfer->mCancel.store(true);
  mScripts.clear();
  mNextScript = 0;
  mBrowser.FrameCount() -= int(mChildren.size());
  mChildren.clear();
  mScript.reset();
  mBrowser.ScriptCount() -= mScriptsCounted;
  mBrowser.PageBytes() -= mBytesCounted;
  mScriptsCounted = 0;
  mBytesCounted = 0;
  mDoc.reset();
  mHasPending = false;
  mRefreshArmed = false;
}

bool PageFrame::TakePageBytes(size_t bytes) {
  if (mBrowser.PageBytes() + bytes > mBrowser.Limits().mPageBytes) return false;
  mBrowser.PageBytes() += bytes;
  mBytesCounted += bytes;
  return true;
}

PageRequest PageFrame::RequestFor(const std::string& url) const {
  PageRequest request;
  request.mUrl = url;
  // One byte more than allowed, so that a body of exactly the limit can be told from one that
  // exceeds it.
  request.mMaxBytes = mBrowser.Limits().mDocumentBytes + 1;
  if (!mUrl.empty()) request.mReferer = mUrl;
  return request;
}

PageTransferPtr PageFrame::Fetch(const PageRequest& request) {
  PageTransferPtr transfer = std::make_shared<PageTransfer>();
  transfer->mRequest = request;
  transfer->mWakeWhenDone = true;  // a page or its script: the load waits for it
  if (!mBrowser.Limits().mNetwork) {
    transfer->mDone.store(true);
    transfer->mAnswer.mError = "no network";
  } else if (!mBrowser.Queue().Start(transfer)) {
    transfer->mDone.store(true);  // never started: reads as a failed transfer
    transfer->mAnswer.mError = "no worker";
  }
  return transfer;
}

void PageFrame::StartNavigation(const PageNavigation& navigation, bool before, const PageAnswer* answer) {
  std::string url = navigation.mUrl;
  if (before) {
    // This frame may be gone after the handler: only locals are read then.
    PageEngineBrowser& browser = mBrowser;
    _dword epoch = browser.Epoch();
    bool cancel = browser.Events().OnBeforeNavigate(browser, FromUtf8(url), IsFrame());
    if (cancel) {
      Trace(u"[MC] Page navigation cancelled: %ls", FromUtf8(LogAddress(url, navigation.mSecret)));
      return;
    }
    // The owner started another navigation from its handler: that one wins.
    if (browser.Epoch() != epoch) return;
  }
  Abandon();
  PageRequest request = RequestFor(url);
  request.mPost = navigation.mPost;
  request.mBody = navigation.mBody;
  request.mContentType = navigation.mContentType;
  mLoadingUrl = url;
  mLoadingSecret = navigation.mSecret;
  if (answer) {
    mTransfer = std::make_shared<PageTransfer>();
    mTransfer->mRequest = request;
    mTransfer->mAnswer = *answer;
    mTransfer->mDone.store(true);
  } else {
    mTransfer = Fetch(request);
  }
  mPhase = Phase::Fetching;
}

bool PageFrame::TakePending() {
  if (!mHasPending) return false;
  mHasPending = false;
  PageNavigation navigation = mPending;
  if (navigation.mReload) navigation.mUrl = mUrl;
  if (!navigation.mOwner && !MayNavigateItself(LogAddress(navigation.mUrl, navigation.mSecret))) return false;
  Follow(navigation);
  return true;
}

bool PageFrame::MayNavigateItself(const std::string& url) {
  NavigationBudget::Verdict verdict = mSelfNavigations.Take(Clock::now());
  // Only the first refusal is traced, so a page that keeps trying does not fill the log.
  if (verdict == NavigationBudget::Verdict::FirstRefused) {
    const PageLimits& limits = mBrowser.Limits();
    // The window is rounded up to whole seconds: 1500 ms is traced as 2 s, 1000 ms as 1 s.
    Trace(u"[MC] Page started %d navigations of its own within %d s, not this one: %ls", limits.mSelfNavigations,
          int((limits.mSelfNavigationMs + 999) / 1000), FromUtf8(url));
  }
  return verdict == NavigationBudget::Verdict::Allowed;
}

// Runs nothing when there is no script engine or it has stopped, so the callers' lambdas may use
// mScript unchecked. The raised count makes Navigate queue its request instead of freeing the
// document under the script.
bool PageFrame::RunScript(const std::function<void()>& run) {
  if (!mScript || mScript->Stopped()) return false;
  ++mBrowser.InScript();
  run();
  --mBrowser.InScript();
  return true;
}

bool PageFrame::ReceiveAnswer() {
  if (!mTransfer->mDone.load()) return false;
  PageTransferPtr transfer = std::move(mTransfer);
  const PageAnswer& answer = transfer->mAnswer;
  WString url = FromUtf8(mLoadingUrl);
  PageEngineBrowser& browser = mBrowser;
  _dword epoch = browser.Epoch();
  if (!answer.mTransferred) {
    Trace(u"[MC] Page not loaded, %s: %ls", answer.mError, FromUtf8(LogAddress(mLoadingUrl, mLoadingSecret)));
    mPhase = Phase::Failed;
    mBrowser.Events().OnNavigateError(mBrowser, url, 0, IsFrame());
    return true;
  }
  if (answer.mStatus >= 400) {
    mBrowser.Events().OnNavigateError(mBrowser, url, int(answer.mStatus), IsFrame());
    if (browser.Epoch() != epoch) return true;
  }
  mUrl = answer.mFinalUrl.empty() ? mLoadingUrl : answer.mFinalUrl;
  mSecret = mLoadingSecret;
  const PageLimits& limits = mBrowser.Limits();
  std::string body = answer.mBody;
  mScriptsAllowed = true;
  if (answer.mTooLarge || body.size() > limits.mDocumentBytes) {
    Trace(u"[MC] Page larger than %d bytes, its scripts do not run: %ls", int(limits.mDocumentBytes),
          FromUtf8(LogUrl(mUrl)));
    body.resize(limits.mDocumentBytes);
    mScriptsAllowed = false;
  }
  if (!TakePageBytes(body.size())) {
    Trace(u"[MC] Page and its frames larger than %d bytes together, this one is not shown: %ls",
          int(limits.mPageBytes), FromUtf8(LogUrl(mUrl)));
    mPhase = Phase::Failed;
    return true;
  }
  DecodedPage page = DecodePage(body, CharsetFromContentType(answer.mContentType));
  if (page.mUnknown) Trace(u"[MC] Page encoding unknown, read as Latin-1: %ls", FromUtf8(LogUrl(mUrl)));
  mCharset = page.mCharset;
  mDoc = ParseHtml(page.mUtf8, mUrl);
  if (mDoc)
    if (PageSurface* surface = mBrowser.Surface()) {
      // A frame's document is drawn in its box of the page.
      if (IsFrame())
        surface->MarkChanged();
      else
        surface->ShowDocument(mDoc.get(), mUrl);
    }
  mPhase = Phase::FetchingScripts;
  mBrowser.Events().OnNavigateComplete(mBrowser, FromUtf8(mUrl), IsFrame());
  if (browser.Epoch() != epoch) return true;
  if (!mDoc) {
    mPhase = Phase::Failed;
    return true;
  }
  if (mScriptsAllowed) mScript = PageScript::Create(*this, limits, mBrowser.PageHeap());
  if (mScript) {
    std::vector<xmlNode*> scripts;
    ElementsByTag(RootElement(mDoc.get()), "script", &scripts);
    int inlineNumber = 0;
    // One transfer for each address, however often the document names it.
    std::map<std::string, PageTransferPtr> fetched;
    for (xmlNode* node : scripts) {
      if (!IsPageScript(node)) continue;
      if (mBrowser.ScriptCount() >= limits.mScriptsPerPage) {
        Trace(u"[MC] Page has more than %d scripts, the rest do not run: %ls", limits.mScriptsPerPage,
              FromUtf8(LogUrl(mUrl)));
        break;
      }
      ++mBrowser.ScriptCount();
      ++mScriptsCounted;
      ScriptItem item;
      if (HasAttribute(node, "src")) {
        std::string src = ResolveUrl(mUrl, Attribute(node, "src"));
        if (src.empty()) continue;
        item.mName = src;
        item.mCharset = Attribute(node, "charset");
        PageTransferPtr& transfer = fetched[src];
        if (!transfer) transfer = Fetch(RequestFor(src));
        item.mTransfer = transfer;
      } else {
        item.mCode = TextContent(node);
        item.mName = LogUrl(mUrl) + " (inline script " + std::to_string(++inlineNumber) + ")";
      }
      mScripts.push_back(std::move(item));
    }
  }
  return true;
}

bool PageFrame::ReceiveScripts() {
  for (const ScriptItem& item : mScripts)
    if (item.mTransfer && !item.mTransfer->mDone.load()) return false;
  for (ScriptItem& item : mScripts) {
    if (!item.mTransfer) continue;
    const PageAnswer& answer = item.mTransfer->mAnswer;
    if (!answer.mTransferred || answer.mStatus >= 400 || answer.mTooLarge) {
      Trace(u"[MC] Page script not loaded (%d): %ls", int(answer.mStatus), FromUtf8(item.mName));
    } else if (!TakePageBytes(answer.mBody.size())) {
      Trace(u"[MC] Page and its frames larger than %d bytes together, script not loaded: %ls",
            int(mBrowser.Limits().mPageBytes), FromUtf8(item.mName));
    } else {
      std::string charset = CharsetFromContentType(answer.mContentType);
      if (charset.empty()) charset = item.mCharset.empty() ? mCharset : item.mCharset;
      item.mCode = DecodePage(answer.mBody, charset).mUtf8;
    }
    item.mTransfer.reset();
  }
  mPhase = Phase::RunningScripts;
  mNextScript = 0;
  mBrowser.Events().OnBeforeScriptExecute(mBrowser, IsFrame());
  return true;
}

bool PageFrame::RunNextScript() {
  if (mNextScript < mScripts.size() && mScript && !mScript->Stopped()) {
    ScriptItem& item = mScripts[mNextScript++];
    // Scripts that failed to load have no code and are passed over, so the ones after them still
    // run.
    if (!item.mCode.empty()) {
      // Copies, so that the running script's text does not depend on mScripts.
      std::string code = item.mCode, name = item.mName;
      RunScript([&] { mScript->Run(code, name); });
    }
    // Taken after each script: once a navigation starts, Abandon has cleared the list and the
    // remaining scripts do not run.
    TakePending();
    return true;
  }
  mScripts.clear();
  LoadFrames();
  return true;
}

void PageFrame::LoadFrames() {
  mPhase = Phase::LoadingFrames;
  std::vector<xmlNode*> elements;
  FrameElements(mDoc.get(), &elements);
  const PageLimits& limits = mBrowser.Limits();
  if (!elements.empty() && mDepth >= limits.mFrameDepth) {
    Trace(u"[MC] Page frames deeper than %d levels not loaded: %ls", limits.mFrameDepth, FromUtf8(LogUrl(mUrl)));
    return;
  }
  std::vector<std::string> targets;
  for (xmlNode* element : elements) {
    std::string src = Attribute(element, "src");
    if (src.empty()) continue;
    std::string target = ResolveUrl(mUrl, src);
    if (target.empty()) continue;
    if (mBrowser.FrameCount() >= limits.mFramesPerPage) {
      Trace(u"[MC] Page has more than %d frames, the rest are not loaded: %ls", limits.mFramesPerPage,
            FromUtf8(LogUrl(mUrl)));
      break;
    }
    ++mBrowser.FrameCount();
    mChildren.emplace_back(new PageFrame(mBrowser, this, mDepth + 1));
    mChildren.back()->mName = Attribute(element, "name");
    mChildren.back()->mElement = element;
    targets.push_back(target);
  }
  // The frames start once all exist: a handler of the first may drop them,
  // and this frame with them.
  PageEngineBrowser& browser = mBrowser;
  _dword epoch = browser.Epoch();
  for (size_t i = 0; i < targets.size(); ++i) {
    PageNavigation navigation;
    navigation.mUrl = targets[i];
    mChildren[i]->StartNavigation(navigation, true);
    if (browser.Epoch() != epoch) return;
  }
}

bool PageFrame::FinishDocument() {
  for (const auto& child : mChildren)
    if (!child->Settled()) return false;
  // A child's BeforeNavigate may have been cancelled: it stays Idle.
  RunScript([&] { mScript->RunOnload(); });
  if (TakePending()) return true;
  mPhase = Phase::Complete;
  double seconds = 0;
  std::string target;
  if (MetaRefresh(mDoc.get(), &seconds, &target)) {
    mRefreshArmed = true;
    mRefreshUrl = target.empty() ? mUrl : ResolveUrl(mUrl, target);
    mRefreshDue = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    if (mRefreshUrl.empty()) mRefreshArmed = false;
  }
  mBrowser.Events().OnDocumentComplete(mBrowser, FromUtf8(mUrl), IsFrame());
  return true;
}

bool PageFrame::RunTimers(Clock::time_point now) {
  if (mRefreshArmed && mRefreshDue <= now) {
    // Disarmed first, so a refresh that is refused or cancelled is not tried again on the next
    // step.
    mRefreshArmed = false;
    if (!MayNavigateItself(mRefreshUrl)) return true;
    PageNavigation navigation;
    navigation.mUrl = mRefreshUrl;
    StartNavigation(navigation, true);
    return true;
  }
  if (!mScript || mScript->Stopped() || mScript->NextTimer() > now) return false;
  // One call per step, so the pump can check its deadline between timers.
  RunScript([&] { mScript->RunDueTimer(now); });
  TakePending();
  return true;
}

// Does at most one step and returns. After a child has advanced the loops must not go on, because
// a handler may have destroyed mChildren.
bool PageFrame::Advance(Clock::time_point now) {
  // A navigation asked for while a script ran (of this document, or the
  // owner's while any script of the page ran).
  if (mHasPending && mBrowser.InScript() == 0) {
    TakePending();  // started or refused, it is taken
    return true;
  }
  switch (mPhase) {
    case Phase::Fetching:
      return ReceiveAnswer();
    case Phase::FetchingScripts:
      return ReceiveScripts();
    case Phase::RunningScripts:
      return RunNextScript();
    case Phase::LoadingFrames:
      for (const auto& child : mChildren)
        if (child->Advance(now)) return true;
      return FinishDocument();
    case Phase::Complete: {
      for (const auto& child : mChildren)
        if (child->Advance(now)) return true;
      return RunTimers(now);
    }
    default:
      // Idle and Failed frames have nothing to do until a new navigation starts.
      return false;
  }
}

Clock::time_point PageFrame::NextDue() const {
  Clock::time_point next = Clock::time_point::max();
  // Timers count only once the document is complete; before that Busy keeps the pump coming back.
  // With a timer due in 200 ms, a refresh in 5 s and a child's timer in 50 ms, the result is the
  // child's.
  if (mPhase == Phase::Complete) {
    if (mScript && !mScript->Stopped()) next = mScript->NextTimer();
    if (mRefreshArmed && mRefreshDue < next) next = mRefreshDue;
  }
  for (const auto& child : mChildren) next = std::min(next, child->NextDue());
  return next;
}

bool PageFrame::Busy() const {
  if (mPhase != Phase::Complete && mPhase != Phase::Failed && mPhase != Phase::Idle) return true;
  for (const auto& child : mChildren)
    if (child->Busy()) return true;
  return false;
}


void PageFrame::CollectPairs(const std::string& tag, PairCollector& pairs, const std::string& origin,
                             bool* foreign) const {
  if (!mDoc) return;
  const bool sameOrigin = UrlOrigin(mUrl) == origin;
  std::vector<xmlNode*> elements;
  xmlNode* root = RootElement(mDoc.get());
  if (TagName(root) == tag) elements.push_back(root);
  ElementsByTag(root, tag, &elements);
  for (xmlNode* element : elements) {
    if (!HasAttribute(element, "name")) continue;
    std::string name = Attribute(element, "name");
    if (!sameOrigin && NamesLoaderSource(FromUtf8(name))) {
      *foreign = true;
      continue;
    }
    pairs.Add(FromUtf8(name), FromUtf8(Attribute(element, "value")));
  }
  int count = 0;
  for (const auto& child : mChildren) {
    if (count++ >= kFramesCollected) break;
    child->CollectPairs(tag, pairs, origin, foreign);
  }
}

void PageFrame::DocumentChanged() {
  if (PageSurface* surface = mBrowser.Surface()) surface->MarkChanged();
}

void PageFrame::FocusElement(xmlNode* node) {
  if (IsFrame()) return;
  if (PageSurface* surface = mBrowser.Surface()) surface->Focus(node);
}

void PageFrame::Submit(xmlNode* field) {
  PageNavigation navigation;
  if (!mDoc || !FormSubmission(FormOf(field), mUrl, mCharset, &navigation)) return;
  navigation.mOwner = true;
  OwnerNavigates();
  Follow(navigation);
}

PageFrame* PageFrame::FrameOfDocument(const xmlDoc* doc) {
  if (!doc) return _null;
  if (mDoc.get() == doc) return this;
  for (const auto& child : mChildren)
    if (PageFrame* found = child->FrameOfDocument(doc)) return found;
  return _null;
}

PageFrame* PageFrame::FrameOfElement(const xmlNode* element) {
  for (const auto& child : mChildren) {
    if (child->mElement == element) return child.get();
    if (PageFrame* found = child->FrameOfElement(element)) return found;
  }
  return _null;
}

PageFrame* PageFrame::FrameNamed(const std::string& name) {
  for (const auto& child : mChildren) {
    if (!child->mName.empty() && child->mName == name) return child.get();
    if (PageFrame* found = child->FrameNamed(name)) return found;
  }
  return _null;
}

void PageFrame::Follow(const PageNavigation& navigation) {
  std::string target = LowerAscii(navigation.mTarget);
  PageFrame* top = this;
  while (top->mParent) top = top->mParent;
  PageFrame* frame = this;
  if (target == "_top") {
    frame = top;
  } else if (target == "_parent") {
    if (mParent) frame = mParent;
  } else if (!target.empty() && target != "_self") {
    // A name is a frame of the page's, else a window of its own, as
    // "_blank" is.
    frame = target == "_blank" ? _null : top->FrameNamed(navigation.mTarget);
  }
  if (frame) {
    frame->StartNavigation(navigation, true);
    return;
  }
  if (navigation.mPost || navigation.mSecret) {
    // A new window opens at an address only: a form whose data would not
    // go with it (posted, or a password in its query) is sent here.
    Trace(u"[MC] Page form for a new window sent in its own page: %ls", FromUtf8(UrlWithoutQuery(navigation.mUrl)));
    StartNavigation(navigation, true);
    return;
  }
  mBrowser.Events().OnNewWindow(mBrowser, FromUtf8(navigation.mUrl));
}

void PageFrame::Click(xmlNode* node) {
  if (!mDoc) return;
  PageEngineBrowser& browser = mBrowser;
  _dword epoch = browser.Epoch();
  bool prevented = false;
  // Page scripts first: a handler may prevent the default or navigate.
  RunScript([&] { prevented = mScript->DispatchClick(node); });
  if (browser.Epoch() != epoch || prevented) return;
  if (mHasPending) {
    TakePending();
    return;
  }
  std::string tag = TagName(node);
  std::string type = LowerAscii(Attribute(node, "type"));
  bool submit = (tag == "input" && (type == "submit" || type == "image")) ||
                (tag == "button" && (type.empty() || type == "submit"));
  if (submit) {
    Submit(node);
    return;
  }
  for (xmlNode* up = node; up && IsElement(up); up = up->parent) {
    if (TagName(up) == "label") {
      // A label acts for its field: the field takes the focus, a check box
      // or radio button is ticked.
      xmlNode* field = HasAttribute(up, "for") ? ElementById(mDoc.get(), Attribute(up, "for")) : _null;
      if (!field) {
        std::vector<xmlNode*> inside;
        ElementsByTag(up, "input", &inside);
        field = inside.empty() ? _null : inside[0];
      }
      if (!field || field == node) return;
      std::string kind = LowerAscii(Attribute(field, "type"));
      if (kind == "checkbox" || kind == "radio") {
        if (kind == "checkbox" && HasAttribute(field, "checked")) {
          xmlUnsetProp(field, reinterpret_cast<const xmlChar*>("checked"));
        } else {
          if (kind == "radio") {
            std::vector<xmlNode*> others;
            ElementsByName(RootElement(mDoc.get()), Attribute(field, "name"), &others);
            for (xmlNode* other : others)
              if (FormOf(other) == FormOf(field)) xmlUnsetProp(other, reinterpret_cast<const xmlChar*>("checked"));
          }
          SetAttribute(field, "checked", "checked");
        }
        DocumentChanged();
      }
      FocusElement(field);
      return;
    }
    if (TagName(up) != "a" || !HasAttribute(up, "href")) continue;
    // What the player chose goes through BeforeNavigate like any other
    // navigation; a new window (target="_blank") is the host's to open.
    PageNavigation navigation;
    navigation.mUrl = ResolveUrl(mUrl, Attribute(up, "href"));
    navigation.mOwner = true;
    navigation.mTarget = TargetOf(up);
    if (navigation.mUrl.empty()) return;
    OwnerNavigates();
    Follow(navigation);
    return;
  }
}

void PageFrame::ExternalGetNewMsg() { mBrowser.Events().OnGetNewMsg(mBrowser); }
void PageFrame::ExternalGetGsName(const std::string& text) { mBrowser.Events().OnGetGsName(mBrowser, FromUtf8(text)); }
void PageFrame::ExternalConsoleMsg(const std::string& text) { mBrowser.Events().OnConsoleMsg(mBrowser, FromUtf8(text)); }
void PageFrame::Alert(const std::string& text) {
  Trace(u"[MC] Page alert: %ls", FromUtf8(text));
  if (mBrowser.Flags().mMessageBoxes) mBrowser.Events().OnAlert(mBrowser, FromUtf8(text));
}

}  // namespace

BrowserPtr CreatePageEngineBrowser(IBrowserEvents& events, void* window, const PageLimits& limits) {
  return BrowserPtr(new PageEngineBrowser(
      events, [window](IPageSurfaceHost& host) { return CreatePageSurface(window, host, PageLayoutLimits()); },
      limits));
}

BrowserPtr CreatePageEngineBrowser(IBrowserEvents& events, const PageSurfaceMaker& makeSurface,
                                   const PageLimits& limits) {
  return BrowserPtr(new PageEngineBrowser(events, makeSurface, limits));
}

void LoadPageBytes(IBrowser& browser, const std::string& url, const std::string& bytes,
                   const std::string& contentType) {
  // Does nothing for a browser of another kind.
  if (PageEngineBrowser* engine = dynamic_cast<PageEngineBrowser*>(&browser)) engine->LoadBytes(url, bytes, contentType);
}

// Gives each browser its turn and returns the wait in milliseconds until the next one: 0 while
// something is loading, -1 when nothing is due.
int PumpPageEngine() {
  Clock::time_point next = Clock::time_point::max();
  Clock::time_point deadline = Clock::now() + kPumpBudget;
  bool busy = false;
  // A copy, because handlers may create or release browsers during the loop and so change the
  // list.
  std::vector<PageEngineBrowser*> browsers = Browsers();
  for (PageEngineBrowser* browser : browsers) {
    // A handler may have released another browser.
    if (std::find(Browsers().begin(), Browsers().end(), browser) == Browsers().end()) continue;
    bool inFlight = false;
    next = std::min(next, browser->Pump(deadline, &inFlight));
    busy = busy || inFlight;
  }
  int ms = -1;
  if (busy) {
    ms = 0;
  } else if (next != Clock::time_point::max()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // Overdue work gives 0 and far-off work is capped to fit an int; 250 ms left gives 250.
    ms = left < 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left);
  }
  // While busy, the return value is 0 but the wake-up is set to kPagePollMs, so transfers in
  // flight are polled at that interval.
  PageWake::Schedule(ms < 0 ? -1 : ms < kPagePollMs && busy ? kPagePollMs : ms);
  return ms;
}

WString PageCookies(const WString& url) { return FromUtf8(CookiesForUrl(ToUtf8(url), true)); }

}  // namespace Zarvo
