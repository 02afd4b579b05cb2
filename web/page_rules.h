// The page manager's decisions as plain functions over plain values: which
// addresses are game or frame addresses, what a completed navigation means,
// where the popup page may be dragged and where the IM window opens. The
// window and browser code only carries out what these answer.
#pragma once

#include "core/array.h"
#include "core/wstring.h"
#include "browser.h"
#include "launcher/client_events.h"
#include "launcher/records.h"

namespace Zarvo {

// True when text begins with one of the prefixes (letter case counts); an
// empty prefix never matches.
bool StartsWithAnyPrefix(const Array<WString>& prefixes, const _char* text);

// What a completed navigation of a script page is looked at with.
struct NavigationFacts {
  const _char* address = u"";          // the page's current address
  const _char* lastPageUrl = u"";      // the address classified last
  const Array<WString>* quietUrls = _null;
  const Array<WString>* frameUrls = _null;
  GameStage gameStage = GameStage::None;
  bool gameUrlFound = false;           // the frame stage already ended for a game page
  bool frameStageOnScreen = false;     // main window missing or hidden while mcType is Frame
};

// What to do about it.
struct NavigationDecision {
  bool ignore = false;         // empty address: nothing at all
  bool show = false;           // requestShow the page
  bool classified = false;     // a new address: lastPageUrl becomes it
  bool gameAddress = false;    // log "[MC] Found game url" and mark gameStage 1
  bool endsFrameStage = false; // the page becomes the game page and the frame stage ends
};

NavigationDecision ClassifyNavigation(const NavigationFacts& facts);

// What one browser event of a page means to the page manager. The page's
// own (top) document drives ready, pagedone, the callbacks and whether the
// page shows; a frame's events change none of it (a frame completes before
// its page does, and a frame moving on does not take the page away), so a
// frame's failure is only logged. A "javascript:" address runs a script in
// the document and replaces nothing.
enum class PageEventUse { Act, LogOnly, Ignore };
PageEventUse UseOfPageEvent(BrowserEvent event, bool frame, const _char* url);

// Whether the page manager cancels a navigation a page's browser is about to
// begin, of the page or of one of its frames: an address on the local disk
// or a share ("file:", a drive or share path, an address without a scheme,
// which the browser would guess at), where a page's script would run with
// the rights of the computer's own files. Other schemes go on as before
// (operators' pages link "mailto:" and chat programs' protocols, which
// the system asks the player about).
bool NavigationRefused(const _char* url);

// The address as log lines show it: without its query and fragment, which
// may carry what a player typed.
WString AddressForLog(const _char* url);

// Where switchLocation leaves the stage loop: true for the frame stage.
// The web stage when the page already stands at url.
bool SwitchGoesToFrame(const _char* url, const _char* addressAfterNavigate, const Array<WString>& frameUrls);

// Keeps a popup page (type 4) of the given size inside its owner's screen
// rectangle, at least 50 pixels below its top edge (60 and 10 from every
// edge when the owner is maximised). Right and bottom limits give way to
// the left and top ones when the page is larger than the owner.
void ClampPopupPosition(const Rect& owner, bool ownerMaximised, _long width, _long height, _long& x, _long& y);

// Where the IM window opens when its settings leave x and y at 0: under the
// IM title-bar item (kept 6 pixels inside the main window's right edge),
// else near the screen's top-right corner.
void PlaceImWindow(const Rect* imItem, const Rect& mainWindow, _long screenWidth, _long width, _long& x, _long& y);

// The caption of an IM or popup page: close button rectangle for an image
// of the given size, with the right edge at window width - closeRight -
// frame thickness and the top at frame thickness + closeTop.
Rect CloseButtonRect(_long windowWidth, _long frameThickness, _long closeTop, _long closeRight, _long imageWidth,
                     _long imageHeight);

}  // namespace Zarvo
