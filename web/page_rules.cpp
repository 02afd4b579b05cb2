// The page manager's decisions.
#include "page_rules.h"

namespace Zarvo {

bool StartsWithAnyPrefix(const Array<WString>& prefixes, const _char* text) {
  if (!text) return false;
  WString address(text);
  for (const WString& prefix : prefixes)
    if (prefix.Length() && address.StartsWith(prefix)) return true;
  return false;
}

NavigationDecision ClassifyNavigation(const NavigationFacts& facts) {
  NavigationDecision decision;
  if (!facts.address || !*facts.address) {
    decision.ignore = true;
    return decision;
  }
  // An absent list counts as an empty one. The empty array is static because the two references
  // below stay bound to it.
  static const Array<WString> kNone;
  const Array<WString>& quietUrls = facts.quietUrls ? *facts.quietUrls : kNone;
  const Array<WString>& frameUrls = facts.frameUrls ? *facts.frameUrls : kNone;
  bool quiet = StartsWithAnyPrefix(quietUrls, facts.address);
  // A game page is never shown by its own navigation: the game stage shows it.
  decision.show = !quiet && !facts.gameUrlFound;
  // A repeated report of the address classified last can still show the page, but it never marks a
  // game address or ends the frame stage a second time.
  if (WString(facts.address).Equals(facts.lastPageUrl ? facts.lastPageUrl : u"")) return decision;
  decision.classified = true;
  decision.gameAddress = quiet && facts.gameStage != GameStage::ParametersComplete;
  // The frame stage ends only for a quiet address that none of the frame prefixes match, and only
  // while no game page has ended it before.
  if (facts.frameStageOnScreen && !StartsWithAnyPrefix(frameUrls, facts.address))
    decision.endsFrameStage = quiet && !facts.gameUrlFound;
  return decision;
}

PageEventUse UseOfPageEvent(BrowserEvent event, bool frame, const _char* url) {
  if (frame) return event == BrowserEvent::NavigateError ? PageEventUse::LogOnly : PageEventUse::Ignore;
  if (event == BrowserEvent::BeforeNavigate && WString(url ? url : u"").StartsWithNoCase(u"javascript:"))
    return PageEventUse::Ignore;
  return PageEventUse::Act;
}

bool NavigationRefused(const _char* url) {
  WString address(url ? url : u"");
  // An empty address is the browser's own to report as a failure.
  if (address.Empty()) return false;
  if (address.StartsWithNoCase(u"file:") || address.StartsWith(u"\\\\") || address.StartsWith(u"//")) return true;
  // A scheme is a letter and then letters, digits, "+", "-" or "." up to a
  // colon; one letter before it is a drive.
  _dword i = 0;
  auto isAlpha = [](_char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  while (i < address.Length() && (isAlpha(address[i]) || (i > 0 && ((address[i] >= u'0' && address[i] <= u'9') ||
                                                                     address[i] == u'+' || address[i] == u'-' ||
                                                                     address[i] == u'.'))))
    ++i;
  return !(i >= 2 && i < address.Length() && address[i] == u':');
}

WString AddressForLog(const _char* url) {
  WString address(url ? url : u"");
  for (_dword i = 0; i < address.Length(); ++i)
    if (address[i] == u'?' || address[i] == u'#') return address.Left(i);
  return address;
}

bool SwitchGoesToFrame(const _char* url, const _char* addressAfterNavigate, const Array<WString>& frameUrls) {
  // This test comes first, so a page already standing at a frame address still goes to the web
  // stage.
  if (WString(url ? url : u"").Equals(addressAfterNavigate ? addressAfterNavigate : u"")) return false;
  return StartsWithAnyPrefix(frameUrls, url);
}

void ClampPopupPosition(const Rect& owner, bool ownerMaximised, _long width, _long height, _long& x, _long& y) {
  _long margin = ownerMaximised ? 10 : 0;
  // With a maximised owner from 0 to 800 and a width of 300, x = 600 would end at 900, past 790,
  // and becomes 490.
  if (x + width > owner.right - margin) x = owner.right - margin - width;
  if (y + height > owner.bottom - margin) y = owner.bottom - margin - height;
  if (x < owner.left + margin) x = owner.left + margin;
  if (y < owner.top + margin + 50) y = owner.top + margin + 50;
}

void PlaceImWindow(const Rect* imItem, const Rect& mainWindow, _long screenWidth, _long width, _long& x, _long& y) {
  // An item that is missing, or placed left of or above the screen, gives no anchor, so the corner
  // position below is used.
  if (imItem && imItem->left >= 0 && imItem->bottom > 0) {
    x = imItem->left;
    // For an item at 700, a width of 300 and a main window ending at 900, the limit is 894 and x
    // becomes 594.
    if (x + width > mainWindow.right - 6) x = mainWindow.right - 6 - width;
    y = imItem->bottom;
    return;
  }
  x = screenWidth - width - 30;
  y = 60;
}

Rect CloseButtonRect(_long windowWidth, _long frameThickness, _long closeTop, _long closeRight, _long imageWidth,
                     _long imageHeight) {
  // A window 300 wide with closeRight 5 and a frame of 1 gives right = 294; an image 16 wide then
  // starts at 278.
  _long right = windowWidth - closeRight - frameThickness;
  _long top = frameThickness + closeTop;
  return Rect{right - imageWidth, top, right, top + imageHeight};
}

}  // namespace Zarvo
