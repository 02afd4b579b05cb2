// The pages part of the Windows client: "Zarvo Web Window" page windows, each
// with a browser of the chosen engine, under the page manager.
#pragma once

#include <windows.h>

#include <memory>

#include "page_manager.h"

namespace Zarvo {

// Which engine renders pages.
enum class PageEngineKind { InternetExplorer, Scripted };

// The scripted engine under Wine (its control has no document engine) and
// when the environment variable ZARVO_PAGE_ENGINE is "scripted"; "ie" asks
// for Internet Explorer anywhere; otherwise Internet Explorer.
PageEngineKind ChoosePageEngine();
bool RunningUnderWine();

// A browser of the kind for the window; an Internet Explorer control that
// cannot be made gives way to the scripted engine.
// documentMode: what the first Internet Explorer control of the program asks for.
BrowserPtr CreatePageBrowser(PageEngineKind kind, IBrowserEvents& events, HWND window, _dword documentMode);

class Win32PagePlatform;

// Owns the page platform and the page manager (the client's PagesRole).
class Win32Pages {
 public:
  // settings and images: the manager's (PageManager).
  Win32Pages(LauncherConfig& settings, SkinImages& images);
  ~Win32Pages();
  Win32Pages(const Win32Pages&) = delete;
  Win32Pages& operator=(const Win32Pages&) = delete;
  PageManager& Manager() { return *mManager; }

 private:
  std::unique_ptr<Win32PagePlatform> mPlatform;
  std::unique_ptr<PageManager> mManager;
};

}  // namespace Zarvo
