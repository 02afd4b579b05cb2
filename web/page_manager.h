// The page manager: the start pages and the pages of menu commands (the
// page list of LauncherConfig), the IM window and the popup page, when a
// page shows, and what every completed navigation means (the moment a page
// reaches the game). It is the pages part of the client (PagesRole) and the
// one delegate every page's browser reports to (IBrowserEvents); its windows
// and browsers come from a PagePlatform, so all of it runs natively under
// test.
#pragma once

#include <memory>

#include "launcher/launcher_config.h"
#include "page_platform.h"

namespace Zarvo {

class PageManager : public PagesRole, public IBrowserEvents {
 public:
  // settings: the record the pages, frames and main window are declared in;
  // images decodes the IM window's skin.
  PageManager(PagePlatform& platform, LauncherConfig& settings, SkinImages& images);
  ~PageManager() override;
  PageManager(const PageManager&) = delete;
  PageManager& operator=(const PageManager&) = delete;

  // ---- PagesRole ----
  void Connect(ClientEvents& events) override { mEvents = &events; }
  WindowHandle CreateStartPage(FrameWindow& frame, _long x, _long y, _long width,
                               _long height, const _char* url, _dword type, bool showOnScriptStart) override;
  void NavigateStartPage(const _char* url) override;
  PageSwitch SwitchLocation(const _char* url, bool restart) override;
  void ShowHeldPageInFrame() override;
  bool GamePageVisible() override;
  void ShowStartPageInMainWindow() override;
  void FitStartPageToMainWindow() override;
  void ClearPageAddress() override { mLastPageUrl.Clear(); }
  void FreeStagePages() override;
  void ReturnStartPageToFrame() override;
  bool OfferKey(const void* message) override;
  void DestroyAll() override;
  void ReleaseEngine() override { mPlatform.ReleaseEngine(); }
  bool ResizePages() override;
  void SetPopupTopmost(bool on) override;
  void FollowOwner() override;
  bool OpenPopupPage(_long x, _long y, _long width, _long height, const _char* title,
                     const _char* url) override;
  void ToggleImWindow(const _char* url, const _char* title, bool recreate) override;
  void HideImWindow() override;
  void HideForBossKey() override;
  void ShowAfterBossKey() override;
  void ShowPageById(_long id, const _char* url, bool create, bool hideOnLoad) override;
  void RefreshVisiblePage() override;
  bool CollectGameParameters(Array<PageParameter>& pairs, WString& url) override;
  void ReloadStartPage() override;
  void HoldStartPageAsGamePage() override { mGamePage = FindStartPage(); }
  WindowHandle AdoptGamePage() override;
  void ForceShowGamePage() override {
    if (mGamePage) ForceShow(*mGamePage);
  }
  WString StartPageUrl() override;
  WString CookiesFor(const _char* host) override { return mPlatform.CookiesFor(host); }
  void OpenImWindow(const _char* url, const _char* caption) override;
  bool PopupExists() override { return mPopup != _null; }

  // ---- IBrowserEvents: what the pages' browsers report, each about the
  // page whose browser it is (a browser of no page, one being made or one
  // let go, is not heard) ----
  bool OnBeforeNavigate(IBrowser& browser, const WString& url, bool frame) override;
  void OnNavigateComplete(IBrowser& browser, const WString& url, bool frame) override;
  void OnDocumentComplete(IBrowser& browser, const WString& url, bool frame) override;
  void OnNavigateError(IBrowser& browser, const WString& url, int status, bool frame) override;
  void OnBeforeScriptExecute(IBrowser& browser, bool frame) override;
  void OnGetNewMsg(IBrowser& browser) override;
  void OnGetGsName(IBrowser& browser, const WString& text) override;
  void OnConsoleMsg(IBrowser& browser, const WString& text) override;
  // Acted on later (Act), once the browser's call has returned.
  void OnNewWindow(IBrowser& browser, const WString& url) override;
  void OnWindowClosing(IBrowser& browser) override;

  // ---- the same for a page, with the address the event is about and
  // whether a frame of the page reported it ----
  // True cancels the navigation (NavigationRefused); a cancelled one
  // changes nothing of the page.
  bool BeforeNavigate(WebPage& page, const _char* url = u"", bool frame = false);
  void NavigateComplete(WebPage& page, const _char* url = u"", bool frame = false);
  void DocumentComplete(WebPage& page, const _char* url = u"", bool frame = false);
  void NavigateError(WebPage& page, const _char* url = u"", bool frame = false);
  void BeforeScript(WebPage& page, bool frame = false);
  // A page asked for a window of its own to show url: the popup page shows
  // it (or the system's browser, when the edition says so); only web
  // addresses open.
  void NewWindow(WebPage& page, const _char* url);
  // The user closed the IM window (or the popup page, when it hides on
  // close): it hides, and the IM item stops blinking.
  void ClosedByUser(WebPage& page);
  // The user restored the IM window or the popup page from its system menu
  // or its taskbar button: the IM item stops blinking.
  void RestoredByUser(WebPage& page);
  // What the platform hands back of a report made during a browser's call.
  void Act(WebPage& page, const PageReport& report);
  // The page whose browser this is; null for none.
  WebPage* PageOfBrowser(const IBrowser& browser);

  // ---- the page list and the single windows ----
  // requestShow, forceShow, hidePage.
  void RequestShow(WebPage& page);
  void ForceShow(WebPage& page);
  void HidePage(WebPage& page);
  WebPage* FindStartPage();
  WebPage* GamePage() const { return mGamePage; }
  WebPage* ImWindow() const { return mIm.get(); }
  WebPage* PopupPage() const { return mPopup.get(); }
  WebPage* PageOfWindow(WindowHandle window);
  // Destroys the listed page of this window and takes it off the list.
  void DestroyPage(WindowHandle window);
  void DestroyAllPages();
  const WString& LastPageUrl() const { return mLastPageUrl; }

 private:
  WebPage* MakePage(PageType type, WindowHandle owner, _long x, _long y, _long width, _long height);
  void Destroy(WebPage* page);
  void AddStartPage(WebPage* page);
  void GiveScriptCallbacks(WebPage& page);
  void Call(PageCallback callback, WebPage& page);
  void HideOnNavigation(WebPage& page);
  void Classify(WebPage& page);
  void FollowFrame();
  void FocusOwnerOfFloating(WebPage& page);
  static bool IsCaptioned(const WebPage& page);
  bool InMainWindow(WebPage& page);
  void PageLine(const _char* what, WebPage& page, bool force);
  void ApplyImLook(WebPage& page, bool suffix);
  bool MainWindowShown();
  WindowHandle MainHandle();

  PagePlatform& mPlatform;
  ClientEvents* mEvents = &NoClientEvents::Get();
  LauncherConfig& mConfig;
  SkinImages& mImages;
  std::unique_ptr<WebPage> mIm, mPopup;
  WebPage* mGamePage = _null;
  WString mLastPageUrl;
  bool mResizing = false;
};

}  // namespace Zarvo
