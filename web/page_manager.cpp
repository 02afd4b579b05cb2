// The page manager.
#include "page_manager.h"

#include "core/format.h"
#include "core/log.h"
#include "ie_host_rules.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "page_rules.h"

namespace Zarvo {

namespace {

// The start page sits in mConfig.pages among the pages opened by id. This reserved id is how
// FindStartPage picks it out of the list.
const _long kStartPageId = -1;
// Where a page's new window opens in the popup page (offset from the main
// window, size).
const _long kNewWindowX = 40, kNewWindowY = 60, kNewWindowWidth = 800, kNewWindowHeight = 600;

}  // namespace

// The receiver of the manager's events is not among the arguments. The methods call mEvents
// without a null test, so it has to be in place before a page is made or a browser reports.
PageManager::PageManager(PagePlatform& platform, LauncherConfig& settings, SkinImages& images)
    : mPlatform(platform), mConfig(settings), mImages(images) {}

PageManager::~PageManager() {
  mIm.reset();
  mPopup.reset();
}


WindowHandle PageManager::MainHandle() {
  return mConfig.mainWindow.window;
}

// False as well when there is no main window yet. Classify relies on that to recognise the stage
// where the launcher frame is still on screen.
bool PageManager::MainWindowShown() {
  WindowHandle main = MainHandle();
  return main && mPlatform.IsVisible(main);
}

// Makes the page and its window, and hands the raw pointer to the caller, who has to give it an
// owner at once: the page list, mIm or mPopup. Null means that nothing was left behind. The page
// comes back already marked as wanted on screen unless it is an IM page, so a caller that wants it
// hidden has to call HidePage.
WebPage* PageManager::MakePage(PageType type, WindowHandle owner, _long x, _long y, _long width, _long height) {
  auto* page = new WebPage;
  page->manager = this;
  page->type = type;
  page->owner = owner;
  page->x = x;
  page->y = y;
  page->width = width;
  page->height = height;
  // The call names no page, so it has to come before the window and its browser are created for
  // the mode to count for this one.
  mPlatform.UseDocumentMode(DocumentModeFor(mConfig.pageDocumentMode));
  if (!mPlatform.CreatePageWindow(*page)) {
    Trace(u"[MC] Create web window failed, type %d", int(type));
    delete page;
    return _null;
  }
  // A page without a browser is not a failure: the window stays and the missing module is
  // reported. This is why the other methods test page.browser before they use it.
  if (!page->browser)
    if (const _char* module = mPlatform.MissingEngineModule()) mEvents->PageEngineMissing(module);
  if (type != PageType::Im) RequestShow(*page);
  return page;
}

// Frees a page that its owner has already let go of; null is accepted. The borrowed references,
// mGamePage and the frames' attachedPage, are cleared first, while page->window can still be
// compared.
void PageManager::Destroy(WebPage* page) {
  if (!page) return;
  if (page == mGamePage) mGamePage = _null;
  // An empty attachedPage is skipped before the comparison, so a page with no window does not
  // match frames that carry nothing.
  for (_dword slot = 0; slot < kFrameSlots; ++slot)
    if (FrameWindow* frame = FindFrame(mConfig, slot))
      if (frame->attachedPage && frame->attachedPage == page->window) frame->attachedPage = _null;
  mPlatform.DestroyPageWindow(*page);
  delete page;
}

void PageManager::PageLine(const _char* what, WebPage& page, bool force) {
  Trace(u"[MC] %ls page 0x%x in window 0x%x, pagedone %d, ready %d, force %d", what, page.SiteId(),
        uintptr_t(page.window), int(page.pagedone), int(page.ready), int(force));
}

// Showing takes two conditions: somebody wants the page (shown) and it has something to show
// (pagedone or ready). If it is still loading, the wish is just recorded, and BeforeScript or
// DocumentComplete calls here again once the page has got far enough.
void PageManager::RequestShow(WebPage& page) {
  PageLine(u"Show", page, false);
  page.shown = true;
  if (page.pagedone || page.ready) mPlatform.Show(page);
}

// Shows the page whatever its loading state, for windows that must appear at once, such as the
// popup or an IM window coming back after the boss key.
void PageManager::ForceShow(WebPage& page) {
  PageLine(u"Show", page, true);
  page.shown = true;
  mPlatform.Show(page);
}

// Clearing shown matters as much as hiding the window: otherwise the next document event would
// find a wanted but invisible page and bring it back.
void PageManager::HidePage(WebPage& page) {
  PageLine(u"Hide", page, false);
  page.shown = false;
  mPlatform.Hide(page);
}

WebPage* PageManager::FindStartPage() {
  for (PageEntry& entry : mConfig.pages)
    if (entry.id == kStartPageId) return entry.page;
  return _null;
}

// The IM window and the popup are held outside the list and have to be looked up separately. A
// null handle is turned away first, as it could match a page that has no window.
WebPage* PageManager::PageOfWindow(WindowHandle window) {
  if (!window) return _null;
  for (PageEntry& entry : mConfig.pages)
    if (entry.page && entry.page->window == window) return entry.page;
  if (mIm && mIm->window == window) return mIm.get();
  if (mPopup && mPopup->window == window) return mPopup.get();
  return _null;
}

// A page already in the list just gets the start page's id, so it is not listed twice and later
// destroyed twice. Entries of other pages are left as they are.
void PageManager::AddStartPage(WebPage* page) {
  for (PageEntry& entry : mConfig.pages) {
    if (entry.page == page) {
      entry.id = kStartPageId;
      return;
    }
  }
  PageEntry entry;
  entry.id = kStartPageId;
  entry.page = page;
  mConfig.pages.Append(entry);
}

// Together the three callbacks make a cycle: the page hides when it leaves its address, Classify
// decides at the new address whether it may show again, and the finished document switches the
// logo off.
void PageManager::GiveScriptCallbacks(WebPage& page) {
  page.onBeforeNavigate = PageCallback::HideOnNavigation;
  page.onNavigateComplete = PageCallback::ClassifyNavigation;
  page.onDocumentComplete = PageCallback::LogoOff;
  // A start page shows nothing of the browser's own: no scroll bars, no
  // ActiveX controls, no message boxes, no context menu.
  if (page.browser)
    for (_char letter : {u's', u'a', u'm', u'c'}) page.browser->ClearFlag(letter);
}

// The list owns its pages, so the entry goes together with the page. It is removed first: events
// raised while the window is torn down then find no page. The return right after is needed because
// the removal shifts the indexes.
void PageManager::DestroyPage(WindowHandle window) {
  Array<PageEntry>& pages = mConfig.pages;
  for (_dword i = 0; i < pages.Length(); ++i) {
    if (pages[i].page && pages[i].page->window == window) {
      WebPage* page = pages[i].page;
      pages.RemoveAt(i);
      Destroy(page);
      return;
    }
  }
}

void PageManager::DestroyAllPages() {
  Array<PageEntry>& pages = mConfig.pages;
  // The length is read again on each round and the first entry taken, so the loop holds even if
  // destroying a page changes the list. Entries without a page are simply dropped.
  while (pages.Length()) {
    WebPage* page = pages[0].page;
    pages.RemoveAt(0);
    Destroy(page);
  }
}

// ---- PagesRole ----

WindowHandle PageManager::CreateStartPage(FrameWindow& frame, _long x, _long y,
                                          _long width, _long height, const _char* url, _dword type,
                                          bool showOnScriptStart) {
  // The window belongs to the frame, and x and y are used as given. Null is returned when the
  // window could not be made, and then nothing is listed.
  WebPage* page = MakePage(PageType(type), frame.window, x, y, width, height);
  if (!page) return _null;
  GiveScriptCallbacks(*page);
  (void)url;  // start-up navigates it to startPageUrl
  // MakePage has already recorded a wish to show the page. This withdraws it, so that loading
  // alone does not reveal the page; Classify or another caller has to ask for it.
  HidePage(*page);
  page->showOnScriptStart = showOnScriptStart;
  AddStartPage(page);
  return page->window;
}

// Without a start page or a browser this does nothing. A null address is passed on as an empty
// one.
void PageManager::NavigateStartPage(const _char* url) {
  WebPage* page = FindStartPage();
  if (page && page->browser) page->browser->Navigate(url ? url : u"");
}

// Sends the start page to url and tells the caller whether the frame or the web page should be on
// screen afterwards. With restart the page is first replaced by a new one in the same place.
// NoPage means there was no start page, or its replacement could not be made, in which case the
// old one is already gone.
PageSwitch PageManager::SwitchLocation(const _char* url, bool restart) {
  LauncherConfig& config = mConfig;
  if (!url) url = u"";
  Trace(u"[MC] Switch location to: %ls, restart %d", url, int(restart));
  WebPage* page = FindStartPage();
  if (!page) return PageSwitch::NoPage;
  if (restart) {
    // The new page takes the old one's place: within its parent, or over
    // the frame it floats on.
    WindowHandle parent = mPlatform.Parent(page->window);
    // Everything the new page inherits is copied here, because DestroyPage below frees the page
    // these values live in.
    WindowHandle owner = page->owner;
    // A page that sits inside a parent window is made again as a child of it, even if its type
    // still says otherwise.
    PageType type = parent ? PageType::Child : page->type;
    _long x = page->x, y = page->y, width = page->width, height = page->height;
    bool onScript = page->showOnScriptStart;
    // The frame that carries the page has to be found before the page is destroyed, since Destroy
    // clears attachedPage.
    FrameWindow* carrier = _null;
    for (_dword slot = 0; slot < kFrameSlots; ++slot)
      if (FrameWindow* frame = FindFrame(config, slot))
        if (frame->attachedPage && frame->attachedPage == page->window) carrier = frame;
    DestroyPage(page->window);
    // Destroy forgets the held game page just when it is this one; after a restart no page is
    // held, whichever it was.
    mGamePage = _null;
    page = MakePage(type, parent ? parent : owner, x, y, width, height);
    if (!page) return PageSwitch::NoPage;
    page->showOnScriptStart = onScript;
    GiveScriptCallbacks(*page);
    AddStartPage(page);
    // The frame now refers to the new window, so that FollowFrame moves it along with the
    // launcher.
    if (carrier) carrier->attachedPage = page->window;
  }
  if (page->browser) page->browser->Navigate(url);
  // Read after Navigate, so the decision weighs the address asked for together with the one the
  // browser reports at this moment. Without a browser it is empty.
  WString address = page->browser ? page->browser->CurrentAddress() : WString();
  if (!SwitchGoesToFrame(url, address, config.frameUrls)) return PageSwitch::ToWeb;
  Trace(u"[MC] Switching to frame url %ls", url);
  return PageSwitch::ToFrame;
}

// Takes the held game page back from the main window to the launcher frame. A page that already
// floats, or one with no launcher to go to, stays where it is and is just released and shown.
void PageManager::ShowHeldPageInFrame() {
  LauncherConfig& config = mConfig;
  if (!mGamePage) return;
  FrameWindow* launcher = FindFrame(config, kLauncherFrame);
  if (mGamePage->type != PageType::Floating && launcher) {
    // Floated over the launcher again at its page place: a layered frame
    // cannot show child windows.
    mGamePage->type = PageType::Floating;
    mGamePage->owner = launcher->window;
    mGamePage->x = launcher->pageX;
    mGamePage->y = launcher->pageY;
    mGamePage->width = launcher->pageWidth;
    mGamePage->height = launcher->pageHeight;
    // A null parent takes the page out of the main window. Its type, owner and rectangle are set
    // beforehand, so the platform is handed a page that already describes its new place.
    mPlatform.MakeChild(*mGamePage, _null);
    launcher->attachedPage = mGamePage->window;
  }
  // Back in the launcher it is the start page again, not the last game's:
  // leaving it hides it, and a game address it reaches starts a new game.
  WebPage* page = mGamePage;
  mGamePage = _null;
  RequestShow(*page);
}

bool PageManager::GamePageVisible() { return mGamePage && mPlatform.IsVisible(mGamePage->window); }

void PageManager::ShowStartPageInMainWindow() {
  // An existing start page is shown where it is; otherwise an empty child page is made under the
  // start page's id. ShowPageById sets just the document callback on a page it makes, so the full
  // set is given afterwards.
  ShowPageById(kStartPageId, u"", true, false);
  if (WebPage* page = FindStartPage()) GiveScriptCallbacks(*page);
}

// Moves the start page into the main window if it is not there yet, and stretches it over the
// client area either way. It can therefore be called again after the page has moved in.
void PageManager::FitStartPageToMainWindow() {
  WebPage* page = FindStartPage();
  WindowHandle main = MainHandle();
  if (!page || !main) return;
  _long width = 0, height = 0;
  mPlatform.ClientSize(main, width, height);
  if (mPlatform.Parent(page->window) != main) {
    page->x = page->y = 0;
    page->width = width;
    page->height = height;
    mPlatform.MakeChild(*page, main);
  }
  mPlatform.MoveAndSize(page->window, 0, 0, width, height);
  RequestShow(*page);
}

void PageManager::FreeStagePages() {
  if (mPopup) {
    // The member is emptied before the window is destroyed, so PageOfWindow and PageOfBrowser no
    // longer find the page during teardown. The page itself is freed when the local pointer goes
    // out of scope.
    std::unique_ptr<WebPage> popup = std::move(mPopup);
    mPlatform.DestroyPageWindow(*popup);
  }
}

// Puts the start page back with the launcher and leaves it hidden until somebody asks for it.
void PageManager::ReturnStartPageToFrame() {
  LauncherConfig& config = mConfig;
  WebPage* page = FindStartPage();
  FrameWindow* launcher = FindFrame(config, kLauncherFrame);
  if (!page || !launcher) return;
  HidePage(*page);
  // Frame type 0 gets the page as a window floating over it, which has to be attached so that
  // FollowFrame can move it. In the other types the page becomes a child window and moves with its
  // parent, so attachedPage is cleared.
  if (launcher->frameType == 0) {
    page->type = PageType::Floating;
    page->owner = launcher->window;
    page->x = launcher->pageX;
    page->y = launcher->pageY;
    page->width = launcher->pageWidth;
    page->height = launcher->pageHeight;
    mPlatform.MakeChild(*page, _null);
    launcher->attachedPage = page->window;
  } else {
    page->type = PageType::Child;
    page->owner = launcher->window;
    mPlatform.MakeChild(*page, launcher->window);
    launcher->attachedPage = _null;
  }
}

bool PageManager::OfferKey(const void* message) { return mPlatform.OfferKey(message); }

// Afterwards the list is empty and neither the IM window nor the popup is held, so the destructor
// finds no page left to free.
void PageManager::DestroyAll() {
  if (mIm) {
    std::unique_ptr<WebPage> im = std::move(mIm);
    mPlatform.DestroyPageWindow(*im);
  }
  DestroyAllPages();
  FreeStagePages();
}

// Stretches the listed pages, hidden ones included, over the main window's client area, so a page
// shown later already fits. False means that nothing was done: there is no main window, or the
// call came from inside another one.
bool PageManager::ResizePages() {
  LauncherConfig& config = mConfig;
  if (mResizing) return false;
  WindowHandle main = MainHandle();
  if (!main) return false;
  // Moving windows can send size messages that lead back here; the flag stops such a nested call.
  mResizing = true;
  _long width = 0, height = 0;
  mPlatform.ClientSize(main, width, height);
  for (PageEntry& entry : config.pages) {
    if (!entry.page) continue;
    entry.page->x = entry.page->y = 0;
    entry.page->width = width;
    entry.page->height = height;
    mPlatform.MoveAndSize(entry.page->window, 0, 0, width, height);
  }
  mResizing = false;
  return true;
}

void PageManager::SetPopupTopmost(bool on) {
  // The state is remembered in the page, so repeated calls with the same value do not disturb the
  // window order.
  if (!mPopup || mPopup->topmost == on) return;
  mPopup->topmost = on;
  mPlatform.SetTopmost(mPopup->window, on);
}

// The popup's x and y are offsets from its owner's top left corner, not screen positions. With the
// owner at (100, 50) and the offsets 40 and 60 of a new window, the popup goes to (140, 110).
void PageManager::FollowOwner() {
  if (!mPopup || mPopup->type != PageType::Popup) return;
  Rect owner;
  if (!mPlatform.WindowRect(mPopup->owner, owner)) return;
  mPlatform.MoveAndSize(mPopup->window, owner.left + mPopup->x, owner.top + mPopup->y, mPopup->width,
                        mPopup->height);
}

// Dresses both the IM window and the popup from the IM settings. Without suffix the popup gets an
// empty titleSuffix, which OnGetGsName later appends to its caption harmlessly.
void PageManager::ApplyImLook(WebPage& page, bool suffix) {
  LauncherConfig& config = mConfig;
  page.borderColour = _dword(config.im.borderColour);
  page.titleColour = _dword(config.im.titleColour);
  page.titleFont = config.im.titleFont;
  page.titleSuffix = suffix ? config.im.titleSuffix : WString();
  // Unlike on a start page, the flag 'a' is left alone here.
  if (page.browser)
    for (_char letter : {u'm', u's', u'c'}) page.browser->ClearFlag(letter);
  if (!config.im.titleImage.Empty()) {
    page.titleImage = LoadSkinImage(mImages, config.im.titleImage);
    if (page.titleImage) page.titleImageName = config.im.titleImage;
  }
  ImagePtr close = LoadSkinImage(mImages, config.im.closeImage);
  ImagePtr hover = LoadSkinImage(mImages, config.im.closeHoverImage);
  // The close button needs both of its pictures: if either fails to load, the page keeps what it
  // had for all the close button's fields.
  if (close && hover) {
    page.closeImage = std::move(close);
    page.closeHoverImage = std::move(hover);
    page.closeImageName = config.im.closeImage;
    page.closeHoverImageName = config.im.closeHoverImage;
    page.closeTop = config.im.closeTop;
    page.closeRight = config.im.closeRight;
  }
}

// One popup exists at a time. If it is open already, it is brought to the front with the page it
// has and url is not loaded; NewWindow navigates it first for that reason. False means an empty
// address or a window that could not be made.
bool PageManager::OpenPopupPage(_long x, _long y, _long width, _long height,
                                const _char* title, const _char* url) {
  if (!url || !*url) return false;
  if (mPopup) {
    ForceShow(*mPopup);
    mPlatform.RestoreAndForeground(mPopup->window);
    return true;
  }
  WebPage* page = MakePage(PageType::Popup, MainHandle(), x, y, width, height);
  if (!page) return false;
  // Owned before it navigates, because PageOfBrowser finds the popup through mPopup and would drop
  // events that arrive earlier.
  mPopup.reset(page);
  ApplyImLook(*page, false);
  mPlatform.SetCaption(page->window, title ? title : u"");
  if (page->browser) page->browser->Navigate(url);
  page->topmost = true;
  mPlatform.SetTopmost(page->window, true);
  // The popup appears before its page has loaded. The focus then goes back to the main window, so
  // the popup does not take the keyboard.
  ForceShow(*page);
  if (WindowHandle main = MainHandle()) mPlatform.Focus(main);
  return true;
}

// Shows the IM window if it is hidden or minimised and hides it if it is in view. If there is
// none, it is made on url but left hidden, so the first call loads the page and a second one
// reveals it. With recreate the old window is dropped first, which leads to that last case.
void PageManager::ToggleImWindow(const _char* url, const _char* title, bool recreate) {
  LauncherConfig& config = mConfig;
  if (recreate && mIm) {
    std::unique_ptr<WebPage> im = std::move(mIm);
    mPlatform.DestroyPageWindow(*im);
  }
  _long x = config.im.x, y = config.im.y, width = config.im.width, height = config.im.height;
  WindowHandle main = MainHandle();
  // A configured position of (0, 0) means that the place is worked out from the IM item in the
  // title bar; any other position is used as it is.
  if (x == 0 && y == 0) {
    const Rect* item = _null;
    for (Array<TitleBarItem>* list : {&config.mainWindow.leftItems, &config.mainWindow.rightItems})
      for (TitleBarItem& entry : *list)
        if (entry.command == CommandId::Im && !item) item = &entry.rect;
    Rect mainRect;
    // Without a main window to measure, a strip of no height along the top of the screen stands in
    // for it.
    if (!main || !mPlatform.WindowRect(main, mainRect)) mainRect = Rect::FromSize(0, 0, mPlatform.ScreenWidth(), 0);
    // The item's rectangle is the title bar's (window coordinates).
    Rect screenItem;
    // With the main window at (200, 100) and an item whose left is 50 and bottom 24, the item's
    // left becomes 250 and its bottom 124 on the screen.
    if (item) screenItem = Rect{mainRect.left + item->left, mainRect.top + item->top, mainRect.left + item->right,
                                mainRect.top + item->bottom};
    // An item left of the window or with no extent below its top edge has no usable place, so the
    // window is placed as if there were no item.
    if (item && (item->left < 0 || item->bottom <= 0)) item = _null;
    PlaceImWindow(item ? &screenItem : _null, mainRect, mPlatform.ScreenWidth(), width, x, y);
  }
  if (mIm) {
    // A minimised window may still count as visible to the system, but the user does not see it,
    // so toggling brings it back rather than hiding it.
    if (mPlatform.IsVisible(mIm->window) && !mPlatform.IsMinimised(mIm->window)) {
      HidePage(*mIm);
      return;
    }
    mEvents->ImWindowShown();  // the IM item stops blinking
    mIm->x = x;
    mIm->y = y;
    // A minimised window goes back to its old place when restored, wherever
    // it was moved meanwhile: restored first, it is moved for good.
    if (mPlatform.IsMinimised(mIm->window)) mPlatform.RestoreAndForeground(mIm->window);
    mPlatform.MoveAndSize(mIm->window, x, y, mIm->width, mIm->height);
    RequestShow(*mIm);
    mPlatform.RestoreAndForeground(mIm->window);
    return;
  }
  // The address matters just for a new window; an existing one has been handled above without it.
  if (!url || !*url) return;
  Trace(u"[MC] Open IM window: %ls, %ls, xy(%d, %d), wh(%d, %d)", url, title ? title : u"", x, y, width, height);
  WebPage* page = MakePage(PageType::Im, main, x, y, width, height);
  if (!page) return;
  mIm.reset(page);
  ApplyImLook(*page, true);
  // Closing the IM window by its button hides it through ClosedByUser, so its page goes on running
  // and can still report news.
  page->hideOnClose = true;
  mPlatform.SetCaption(page->window, title ? title : u"");
  if (page->browser) page->browser->Navigate(url);
  HidePage(*page);
  if (main) mPlatform.Focus(main);
}

void PageManager::HideImWindow() {
  if (mIm) HidePage(*mIm);
}

// The popup is a top-level window of its own: the boss key closes it, and
// it is not brought back.
void PageManager::HideForBossKey() {
  if (mIm) {
    // Noted before HidePage, which would make the answer false. ShowAfterBossKey brings the window
    // back by it.
    mIm->wasVisible = mPlatform.IsVisible(mIm->window);
    HidePage(*mIm);
  }
  if (mPopup) {
    std::unique_ptr<WebPage> popup = std::move(mPopup);
    mPlatform.DestroyPageWindow(*popup);
  }
}

void PageManager::ShowAfterBossKey() {
  // Forced, because the page may have started loading again while it was hidden, and RequestShow
  // would then wait.
  if (mIm && mIm->wasVisible) ForceShow(*mIm);
}

// Shows one listed page and hides the others, so they take turns in the same area. If no page has
// the id and create is set, a child page is made over the main window's client area.
void PageManager::ShowPageById(_long id, const _char* url, bool create, bool hideOnLoad) {
  LauncherConfig& config = mConfig;
  WebPage* found = _null;
  for (PageEntry& entry : config.pages) {
    if (!entry.page) continue;
    if (entry.id == id) {
      Trace(u"[MC] Show web page id %d", id);
      RequestShow(*entry.page);
      mPlatform.FocusDeepestChild(entry.page->window);
      found = entry.page;
    } else {
      Trace(u"[MC] Hide web page id %d", entry.id);
      HidePage(*entry.page);
    }
  }
  if (found || !create) return;
  WindowHandle main = MainHandle();
  if (!main) return;
  _long width = 0, height = 0;
  mPlatform.ClientSize(main, width, height);
  WebPage* page = MakePage(PageType::Child, main, 0, 0, width, height);
  if (!page) return;
  // Listed before it navigates, so what its browser reports at once is heard.
  PageEntry entry;
  entry.id = id;
  entry.page = page;
  config.pages.Append(entry);
  if (url && *url) {
    Trace(u"[MC] Show web page at: %ls", url);
    if (page->browser) page->browser->Navigate(url);
  }
  // The logo stands in while the new page loads; the LogoOff callback takes it away when the
  // document is complete.
  config.mainWindow.logoVisible = true;
  RequestShow(*page);
  // With hideOnLoad the finished document hides the page instead of removing the logo.
  page->onDocumentComplete = hideOnLoad ? PageCallback::HideOnNavigation : PageCallback::LogoOff;
  mPlatform.FocusDeepestChild(page->window);
}

// Stops at the first visible page of the list, whether or not it has a browser. The IM window and
// the popup are not touched.
void PageManager::RefreshVisiblePage() {
  for (PageEntry& entry : mConfig.pages) {
    if (entry.page && mPlatform.IsVisible(entry.page->window)) {
      if (entry.page->browser) entry.page->browser->RefreshThenStop();
      return;
    }
  }
}

WString PageManager::StartPageUrl() {
  WebPage* page = FindStartPage();
  return page && page->browser ? page->browser->CurrentAddress() : WString();
}

// False means there is no start page. A page without a browser still gives true, with an empty url
// and no pairs. The pairs found are added to what the array already holds, so the caller has to
// pass an empty one to get just this page's.
bool PageManager::CollectGameParameters(Array<PageParameter>& pairs, WString& url) {
  WebPage* page = FindStartPage();
  if (!page) return false;
  url = page->browser ? page->browser->CurrentAddress() : WString();
  if (!page->browser) return true;
  for (NamePair& pair : page->browser->CollectPairs(u"param")) {
    PageParameter parameter;
    parameter.name = std::move(pair.mName);
    parameter.value = std::move(pair.mValue);
    pairs.Append(std::move(parameter));
  }
  return true;
}

// The page fetched afresh, so its scripts run again.
void PageManager::ReloadStartPage() {
  WebPage* page = FindStartPage();
  if (!page || !page->browser) return;
  WString address = page->browser->CurrentAddress();
  if (!address.Empty()) page->browser->Navigate(address);
}

// Moves the held game page from the launcher into the main window and returns its innermost
// window, or null if no page is held or there is no main window. mGamePage stays set, so the
// page's own navigations do not hide it until ShowHeldPageInFrame lets it go.
WindowHandle PageManager::AdoptGamePage() {
  LauncherConfig& config = mConfig;
  WindowHandle main = MainHandle();
  if (!mGamePage || !main) return _null;
  HidePage(*mGamePage);
  _long width = 0, height = 0;
  mPlatform.ClientSize(main, width, height);
  mGamePage->type = PageType::Child;
  mGamePage->owner = main;
  mGamePage->x = mGamePage->y = 0;
  mGamePage->width = width;
  mGamePage->height = height;
  mPlatform.MakeChild(*mGamePage, main);
  // No frame may keep the page attached, or FollowFrame would go on moving it to the launcher's
  // place.
  for (_dword slot = 0; slot < kFrameSlots; ++slot)
    if (FrameWindow* frame = FindFrame(config, slot))
      if (frame->attachedPage == mGamePage->window) frame->attachedPage = _null;
  // The same callbacks as GiveScriptCallbacks sets, but the browser's flags are left as they are.
  mGamePage->onBeforeNavigate = PageCallback::HideOnNavigation;
  mGamePage->onNavigateComplete = PageCallback::ClassifyNavigation;
  mGamePage->onDocumentComplete = PageCallback::LogoOff;
  return mPlatform.DeepestChild(mGamePage->window);
}

// Made afresh on url, hidden until the IM item toggles it.
void PageManager::OpenImWindow(const _char* url, const _char* caption) {
  ToggleImWindow(url, caption, true);
}

// ---- browser events ----

void PageManager::Call(PageCallback callback, WebPage& page) {
  // The action is not tied to one event: HideOnNavigation runs before a navigation on a start
  // page, but after loading on a page opened with hideOnLoad.
  switch (callback) {
    case PageCallback::HideOnNavigation:
      HideOnNavigation(page);
      break;
    case PageCallback::ClassifyNavigation:
      Classify(page);
      break;
    case PageCallback::LogoOff:
      mConfig.mainWindow.logoVisible = false;
      break;
    case PageCallback::None:
      break;
  }
}

void PageManager::HideOnNavigation(WebPage& page) {
  // The held game page stays on screen while it moves between its own addresses.
  if (&page == mGamePage) return;
  Trace(u"[MC] Onload called");
  HidePage(page);
}

// Moves the attached page to its place over the launcher. With the launcher at (200, 100) and a
// page offset of (10, 30), the page goes to (210, 130). A hidden launcher is not followed.
void PageManager::FollowFrame() {
  FrameWindow* launcher = FindFrame(mConfig, kLauncherFrame);
  if (!launcher || !launcher->attachedPage || !mPlatform.IsVisible(launcher->window)) return;
  launcher->followFrame = true;
  Rect rect;
  if (mPlatform.WindowRect(launcher->window, rect))
    mPlatform.MoveAndSize(launcher->attachedPage, rect.left + launcher->pageX, rect.top + launcher->pageY,
                          launcher->pageWidth, launcher->pageHeight);
}

// Gathers the facts about the new address, lets ClassifyNavigation decide and carries the decision
// out. The decision can ignore the address, merely show the page, or classify it, and just the
// last of these records the address and tells the event receiver.
void PageManager::Classify(WebPage& page) {
  LauncherConfig& config = mConfig;
  FollowFrame();
  WString address = page.browser ? page.browser->CurrentAddress() : WString();
  PageNavigationState state = mEvents->NavigationState();
  NavigationFacts facts;
  facts.address = address;
  // Still the previous classified address at this point; it is replaced further down, after the
  // decision.
  facts.lastPageUrl = mLastPageUrl;
  facts.quietUrls = &config.quietUrls;
  facts.frameUrls = &config.frameUrls;
  facts.gameStage = state.gameStage;
  facts.gameUrlFound = state.gameUrlFound;
  // The frame stage lasts while the client is in frame mode and its main window is not shown.
  facts.frameStageOnScreen = !MainWindowShown() && config.mcType == McType::Frame;
  NavigationDecision decision = ClassifyNavigation(facts);
  if (decision.ignore) return;
  if (decision.show) RequestShow(page);
  if (!decision.classified) return;
  if (decision.gameAddress) {
    Trace(u"[MC] Found game url, %ls", address);
    mEvents->GameAddressFound(&page, address);
  }
  mLastPageUrl = address;
  mEvents->PageNavigated(&page, address);
  if (decision.endsFrameStage) {
    // Set before the event goes out, because a receiver that calls AdoptGamePage in answer needs
    // the page to be held already.
    mGamePage = &page;
    mEvents->GamePageFound(&page, address);
  }
}

void PageManager::FocusOwnerOfFloating(WebPage& page) {
  // Showing a floating page can take the focus from the frame beneath it; this gives it back if
  // that frame is visible.
  if (page.type == PageType::Floating && page.owner && mPlatform.IsVisible(page.owner)) mPlatform.Focus(page.owner);
}

// True cancels the navigation. The refusal comes before the frame test, so it covers addresses
// loaded in the page's inner frames too.
bool PageManager::BeforeNavigate(WebPage& page, const _char* url, bool frame) {
  if (NavigationRefused(url)) {
    Trace(u"[MC] Page 0x%x navigation refused: %ls", page.SiteId(), AddressForLog(url));
    return true;
  }
  if (UseOfPageEvent(BrowserEvent::BeforeNavigate, frame, url) != PageEventUse::Act) return false;
  // A page that is not ready is still loading, so a further navigation, such as a redirect, does
  // not run the callback again.
  if (!page.ready) return false;
  // Both flags are reset before the callback, so a later RequestShow waits until the new document
  // has got far enough.
  page.ready = false;
  page.pagedone = false;
  Call(page.onBeforeNavigate, page);
  return false;
}

void PageManager::NavigateComplete(WebPage& page, const _char* url, bool frame) {
  if (UseOfPageEvent(BrowserEvent::NavigateComplete, frame, url) != PageEventUse::Act) return;
  Call(page.onNavigateComplete, page);
}

void PageManager::DocumentComplete(WebPage& page, const _char* url, bool frame) {
  if (UseOfPageEvent(BrowserEvent::DocumentComplete, frame, url) != PageEventUse::Act) return;
  bool complete = page.browser && page.browser->IsComplete();
  // The callback runs once per load and just if the browser reports the whole page complete, but
  // ready is set either way. It runs before the test of shown below, so a page that hides itself
  // on loading is not brought back there.
  if (!page.ready && page.onDocumentComplete != PageCallback::None) {
    if (complete) Call(page.onDocumentComplete, page);
    page.ready = true;
  }
  // Makes good a RequestShow that came while the page was loading.
  if (page.shown && !mPlatform.IsVisible(page.window)) {
    Trace(u"[MC] Page 0x%x ready in window 0x%x, doc ready %d", page.SiteId(), uintptr_t(page.window),
          int(complete));
    RequestShow(page);
    FocusOwnerOfFloating(page);
  }
  WString address = page.browser ? page.browser->CurrentAddress() : WString();
  mEvents->PageDocumentComplete(&page, address);
}

void PageManager::NavigateError(WebPage& page, const _char* url, bool frame) {
  // Looser than the other handlers' test: an event they would not act on is still logged here
  // unless it is to be ignored. The page's flags do not change.
  if (UseOfPageEvent(BrowserEvent::NavigateError, frame, url) == PageEventUse::Ignore) return;
  Trace(u"[MC] Page 0x%x visit error, pagedone %d, ready %d", page.SiteId(), int(page.pagedone), int(page.ready));
}

// Lets a page with showOnScriptStart appear when its first script starts, without waiting for the
// whole document.
void PageManager::BeforeScript(WebPage& page, bool frame) {
  if (UseOfPageEvent(BrowserEvent::BeforeScriptExecute, frame, u"") != PageEventUse::Act) return;
  if (!page.showOnScriptStart) {
    Trace(u"[MC] Start to load page, but not shown");
    return;
  }
  // Has to be set before RequestShow, which would otherwise just record the wish, as the page is
  // not ready yet.
  page.pagedone = true;
  if (page.shown && !mPlatform.IsVisible(page.window)) {
    Trace(u"[MC] Page 0x%x done in window 0x%x, show is %d", page.SiteId(), uintptr_t(page.window),
          int(page.shown));
    RequestShow(page);
    FocusOwnerOfFloating(page);
  }
}

// Only http and https addresses open a window; other schemes and an empty or null address are
// logged and dropped. The settings then choose between the user's own browser and the popup page.
void PageManager::NewWindow(WebPage& page, const _char* url) {
  WString address(url ? url : u"");
  if (!address.StartsWithNoCase(u"http://") && !address.StartsWithNoCase(u"https://")) {
    Trace(u"[MC] Page 0x%x new window not opened: %ls", page.SiteId(), address);
    return;
  }
  Trace(u"[MC] Page 0x%x new window: %ls", page.SiteId(), address);
  if (mConfig.newWindowsInBrowser) {
    mPlatform.OpenOutside(address);
    return;
  }
  // An open popup is reused: it is navigated here, since OpenPopupPage would raise it without
  // loading the address.
  if (mPopup) {
    if (mPopup->browser) mPopup->browser->Navigate(address);
    ForceShow(*mPopup);
    mPlatform.RestoreAndForeground(mPopup->window);
    return;
  }
  OpenPopupPage(kNewWindowX, kNewWindowY, kNewWindowWidth, kNewWindowHeight, u"", address);
}

void PageManager::ClosedByUser(WebPage& page) {
  // Pages that do not hide on closing are left to the platform's own handling.
  if (!page.hideOnClose) return;
  HidePage(page);
  if (page.owner) mEvents->PageBlurCleared();
}

void PageManager::RestoredByUser(WebPage& page) {
  Trace(u"webpage restored, clear blur");
  if (page.owner) mEvents->PageBlurCleared();
}

// Carries out what OnNewWindow and OnWindowClosing put off with Later, once the browser has
// returned from its event.
void PageManager::Act(WebPage& page, const PageReport& report) {
  switch (report.kind) {
    case PageReport::Kind::NewWindow:
      NewWindow(page, report.url);
      break;
    case PageReport::Kind::WindowClosing:
      // window.close(): the IM window and the popup page close as by their
      // close button; the other pages are the client's to close.
      if (IsCaptioned(page)) {
        mPlatform.CloseAsByUser(page);
      } else {
        Trace(u"[MC] Page 0x%x asked to close its window, ignored", page.SiteId());
      }
      break;
  }
}

// ---- IBrowserEvents ----

WebPage* PageManager::PageOfBrowser(const IBrowser& browser) {
  // Matches by the browser object itself. A browser whose page has already left the list, mIm or
  // mPopup gives null, and the event handlers then do nothing.
  for (PageEntry& entry : mConfig.pages)
    if (entry.page && entry.page->browser.get() == &browser) return entry.page;
  if (mIm && mIm->browser.get() == &browser) return mIm.get();
  if (mPopup && mPopup->browser.get() == &browser) return mPopup.get();
  return _null;
}

bool PageManager::OnBeforeNavigate(IBrowser& browser, const WString& url, bool frame) {
  WebPage* page = PageOfBrowser(browser);
  // An event from a browser with no known page does not cancel the navigation.
  return page && BeforeNavigate(*page, url, frame);
}

void PageManager::OnNavigateComplete(IBrowser& browser, const WString& url, bool frame) {
  if (WebPage* page = PageOfBrowser(browser)) NavigateComplete(*page, url, frame);
}

void PageManager::OnDocumentComplete(IBrowser& browser, const WString& url, bool frame) {
  WebPage* page = PageOfBrowser(browser);
  if (!page) return;
  mPlatform.Redraw(*page);
  DocumentComplete(*page, url, frame);
}

void PageManager::OnNavigateError(IBrowser& browser, const WString& url, int, bool frame) {
  if (WebPage* page = PageOfBrowser(browser)) NavigateError(*page, url, frame);
}

void PageManager::OnBeforeScriptExecute(IBrowser& browser, bool frame) {
  if (WebPage* page = PageOfBrowser(browser)) BeforeScript(*page, frame);
}

// window.external speaks to the window the page belongs to: the IM window
// and the popup page are their own and pass it on to the main window that
// owns them; a page in the main window speaks to it directly. Pages over or
// in the launcher frame have nobody to tell.
bool PageManager::IsCaptioned(const WebPage& page) { return page.type == PageType::Im || page.type == PageType::Popup; }

bool PageManager::InMainWindow(WebPage& page) {
  WindowHandle main = MainHandle();
  // Tests the outermost window, so a page nested deeper inside the main window counts too, while a
  // floating page, which is top-level itself, does not.
  return main && page.window != main && mPlatform.RootWindow(page.window) == main;
}

void PageManager::OnGetNewMsg(IBrowser& browser) {
  WebPage* page = PageOfBrowser(browser);
  if (!page) return;
  if (IsCaptioned(*page)) {
    // If the user is already looking at the window, the main window is not told; the platform is
    // asked to flash in both cases.
    if (mPlatform.IsForeground(page->window) && mPlatform.IsVisible(page->window)) {
      Trace(u"webpage got new msg, but window foreground");
    } else {
      Trace(u"webpage got new msg");
      if (page->owner) mEvents->PageNewMessage();
    }
    mPlatform.FlashForNews(*page);
    return;
  }
  if (InMainWindow(*page)) mEvents->PageNewMessage();
}

void PageManager::OnGetGsName(IBrowser& browser, const WString& text) {
  WebPage* page = PageOfBrowser(browser);
  if (!page) return;
  if (IsCaptioned(*page)) {
    // A text "S1" with the suffix " - IM" gives the caption "S1 - IM". The main window is sent the
    // text without the suffix.
    mPlatform.SetCaption(page->window, Format(u"%ls%ls", text, page->titleSuffix));
    if (page->owner) mEvents->PageServerName(text);
    mPlatform.RepaintCaption(*page);
    return;
  }
  if (InMainWindow(*page)) mEvents->PageServerName(text);
}

// Logged by a page that is a window of its own; a page inside another
// window has no log of its own.
void PageManager::OnConsoleMsg(IBrowser& browser, const WString& text) {
  WebPage* page = PageOfBrowser(browser);
  if (page && mPlatform.RootWindow(page->window) == page->window)
    Trace(u"[MC] WEB 0x%x LOG: %ls", page->SiteId(), text);
}

void PageManager::OnNewWindow(IBrowser& browser, const WString& url) {
  // Put off rather than done here: opening or reusing a window in the middle of the browser's own
  // event could disturb the browser that is still calling. The address is copied into the report,
  // so it outlasts this call.
  PageReport report;
  report.kind = PageReport::Kind::NewWindow;
  report.url = url;
  if (WebPage* page = PageOfBrowser(browser)) mPlatform.Later(*page, std::move(report));
}

void PageManager::OnWindowClosing(IBrowser& browser) {
  // Closing at once could destroy the browser that is raising this event, so the request waits for
  // Act.
  PageReport report;
  report.kind = PageReport::Kind::WindowClosing;
  if (WebPage* page = PageOfBrowser(browser)) mPlatform.Later(*page, std::move(report));
}

}  // namespace Zarvo
