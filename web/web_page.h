// One embedded browser page: its window, its browser and the state the page
// manager keeps about it. The page manager owns every WebPage; its window and
// browser are made and destroyed through the page platform.
#pragma once

#include "browser.h"
#include "launcher/records.h"

namespace Zarvo {

class PageManager;

// Page types (window styles in the platform code).
// The numbers are the ones scripts give addWebWindow.
enum class PageType : _dword {
  Child = 0,     // visible child of the owner: pages in the main window
  Captioned = 1, // captioned tool window, child of the owner
  Floating = 2,  // borderless top-level tool window over the launcher frame
  Im = 3,        // the IM window: top-level with caption, not shown at creation
  Popup = 4,     // the popup page: top-level tool window with caption
};

// What a page does when its browser reports.
enum class PageCallback { None, HideOnNavigation, ClassifyNavigation, LogoOff };

class WebPage {
 public:
  WindowHandle window = _null;  // the "Zarvo Web Window"
  BrowserPtr browser;           // null when the engine could not be made
  PageManager* manager = _null;
  PageType type = PageType::Child;
  WindowHandle owner = _null;
  bool hideOnClose = false;
  bool wasVisible = false;
  bool topmost = false;
  _long x = 0, y = 0, width = 0, height = 0;
  bool ready = false;
  bool pagedone = false;
  bool shown = true;
  bool showOnScriptStart = false;
  PageCallback onBeforeNavigate = PageCallback::None;
  PageCallback onNavigateComplete = PageCallback::None;
  PageCallback onDocumentComplete = PageCallback::None;

  // The caption of the IM window and the popup page.
  _long frameThickness = 3;
  _dword borderColour = 0xA9D6DB;
  _dword titleColour = 0xFFFFFF;
  WString titleFont = u"幼圆";
  WString titleSuffix;
  ImagePtr titleImage, closeImage, closeHoverImage;
  WString titleImageName, closeImageName, closeHoverImageName;  // their resources, for the painter
  _long closeTop = 0, closeRight = 0;
  Rect closeRect;
  bool closeHover = false;

  // Where log lines name the page's browser.
  uintptr_t SiteId() const { return uintptr_t(browser.get()); }
};

}  // namespace Zarvo
