// What the _launcher declaration methods do, as plain functions over the
// records: frame windows and their contents, the main window's settings, the
// title-bar items, caption buttons and plain menu items. The script methods
// of the same names are thin adapters: convert the arguments (ints to the
// nearest integer, unsigneds by truncation, texts to wide strings, missing
// arguments as 0 / false / ""), call the function, return nothing (except
// addUserButton).
//
// Conventions of all of them:
// - A slot above 6 or naming an empty slot makes the call do nothing.
// - Image arguments name ZARVORES resources of the executable (any case); an
//   empty name, a missing resource or bytes that do not decode leave that
//   image absent. There is no fall-back to files on disk.
// - Nothing is logged, nothing fails loudly: bad calls are ignored.
// - The window work goes through config.parts (roles.h).
#pragma once

#include "launcher_config.h"

namespace Zarvo {

// Decodes the named ZARVORES resource with config's images part; null when
// absent (see above).
ImagePtr LoadSkinImage(const LauncherHost& config, const _char* name);
ImagePtr LoadSkinImage(SkinImages& images, const _char* name);

// ---- frame windows ---------------------------------------------------------

// newFrameWin(slot, title, x, y, width, height, type): builds the record and
// its hidden window and fills the slot, only when the slot is 0-6 and empty
// (slot 0 is filled by start-up, so newFrameWin(0, ...) does nothing). A
// failed window creation leaves the slot empty. paintMode = type. Returns
// whether the slot was filled. Start-up makes frame window 0 with this too:
// NewFrameWin(config, 0, title, 0, 0, 800, 600, 0).
bool NewFrameWin(LauncherHost& config, _dword slot, const _char* title, _long x, _long y, _long width,
                 _long height, _dword type);
// resize(x, y, width, height, slot): moves and sizes the window, repainting.
void Resize(LauncherHost& config, _long x, _long y, _long width, _long height, _dword slot);
// setBackground(image, slot): replaces the background when the image loads
// (the old one is destroyed) and repaints at once; otherwise keeps the old.
void SetBackground(LauncherHost& config, const _char* image, _dword slot);
// setupRegion(resource, slot): a non-empty resource in RGNDATA layout
// becomes the window's shape; paintMode becomes 1.
void SetupRegion(LauncherHost& config, const _char* resource, _dword slot);

// addCloseButton / addMinimizeButton(x, y, width, height, normal, hover,
// pressed, slot): appends the button (no hand cursor).
void AddCloseButton(LauncherHost& config, _long x, _long y, _long width, _long height, const _char* normal,
                    const _char* hover, const _char* pressed, _dword slot);
void AddMinimizeButton(LauncherHost& config, _long x, _long y, _long width, _long height, const _char* normal,
                       const _char* hover, const _char* pressed, _dword slot);
// addUserButton(x, y, width, height, normal, hover, pressed, cursor, slot):
// the adapter first asks FindFrame (nil and no object when it gives null),
// then makes the _LauncherButton object and hands it here. Appends a User
// button referring to the object (hand cursor when cursor != 0). False, with
// nothing stored, when the slot is invalid or empty.
bool AddUserButton(LauncherHost& config, _long x, _long y, _long width, _long height, const _char* normal,
                   const _char* hover, const _char* pressed, _dword cursor, ZarvoLauncherButton* object,
                   _dword slot);

// addLabel(id, x, y, width, height, text, font, colour, fontHeight,
// alignment, slot).
void AddLabel(LauncherHost& config, _dword id, _long x, _long y, _long width, _long height, const _char* text,
              const _char* font, _dword colour, _dword fontHeight, _dword alignment, _dword slot);
// addCheckBox(id, x, y, width, height, slot): the control starts checked
// exactly when bossKeyEnabled is set.
void AddCheckBox(LauncherHost& config, _dword id, _long x, _long y, _long width, _long height, _dword slot);
// addComboBox / addHotkeyBox(id, x, y, width, height, font, colour1,
// fontHeight, colour2, slot). The hotkey box starts with bossKey.
void AddComboBox(LauncherHost& config, _dword id, _long x, _long y, _long width, _long height,
                 const _char* font, _dword colour1, _dword fontHeight, _dword colour2, _dword slot);
void AddHotkeyBox(LauncherHost& config, _dword id, _long x, _long y, _long width, _long height,
                  const _char* font, _dword colour1, _dword fontHeight, _dword colour2, _dword slot);
// addProgressBar(id, x, y, width, height, font, textColour, fontSize,
// alignment, filledImage, emptyImage, slot): fraction 0.
void AddProgressBar(LauncherHost& config, _dword id, _long x, _long y, _long width, _long height,
                    const _char* font, _dword textColour, _dword fontSize, _dword alignment,
                    const _char* filledImage, const _char* emptyImage, _dword slot);

// ---- main-window settings --------------------------------------------------

// setMinSize(width, height): the main window's minimum tracking size.
void SetMinSize(LauncherHost& config, _long width, _long height);
// setBackgroundLogo(image): replaces the logo when it loads and repaints the
// main window when it exists.
void SetBackgroundLogo(LauncherHost& config, const _char* image);
// enableSystemButton / enableMaxButton / enableMinButton(on): set or clear
// windowFlags 0x10 / 0x20 / 0x40, leaving the other bits.
void EnableSystemButton(LauncherHost& config, bool on);
void EnableMaxButton(LauncherHost& config, bool on);
void EnableMinButton(LauncherHost& config, bool on);

// ---- IM window settings ----------------------------------------------------

void SetIMParams(LauncherHost& config, _dword x, _dword y, _dword width, _dword height, _dword borderColour,
                 _dword titleColour, const _char* titleFont, const _char* titleSuffix);
void SetIMTitleBg(LauncherHost& config, const _char* image);
void SetIMCloseButton(LauncherHost& config, const _char* image, const _char* hoverImage, _dword top,
                      _dword right);

// ---- the start page ----------------------------------------------------------

// addWebWindow(x, y, width, height, url, type, showOnScriptStart, slot):
// nothing for a bad slot; mcType = Frame; the pages part makes the page; a
// type-2 page becomes the frame's attachedPage (else it has none); a non-zero
// (x, y) becomes the page offset and a non-zero (width, height) the page
// size; logs "[MC] Add page at: %ls"; clears followFrame; startPageUrl = url.
void AddWebWindow(LauncherHost& config, _long x, _long y, _long width, _long height, const _char* url,
                  _dword type, bool showOnScriptStart, _dword slot);

// ---- title bar -------------------------------------------------------------
// These act on config.mainWindow.

// setCustomTitleBarBackground(left, middle, right): only when all three load.
void SetCustomTitleBarBackground(LauncherHost& config, const _char* left, const _char* middle,
                                 const _char* right);
// setCustomTitleBarIcon(image): when it loads; no repaint.
void SetCustomTitleBarIcon(LauncherHost& config, const _char* image);
void SetCustomMenuBarMargins(LauncherHost& config, _long top, _long left, _long right, _long spacing);
void SetCustomMenuTextColor(LauncherHost& config, _dword normal, _dword hover);

// The title-bar items. Each builds a Normal item with a -100 rectangle and
// appends it to the right list when right is true, else the left list, then
// sorts that list by index (an index of -1 is stored as 65535).
void AddCustomURLMenu(LauncherHost& config, bool right, _long index, _dword id, const _char* url,
                      const _char* normal, const _char* hover, const _char* pressed, const _char* text,
                      _dword textOffset, const _char* textBackground);
void AddCustomGameMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                       const _char* pressed, const _char* text, _dword textOffset);
void AddCustomUserMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                       const _char* pressed, const _char* text, const _char* userNameField,
                       const _char* logoutUrlField, _dword textOffset, const _char* textBackground);
void AddCustomDropDownMenu(LauncherHost& config, bool right, _long index, const _char* normal,
                           const _char* hover, const _char* pressed, const _char* firstField,
                           const _char* secondField, const _char* thirdField);
void AddCustomIMMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                     const _char* pressed, const _char* text, const _char* urlField, const _char* secondField,
                     _dword textOffset, const _char* textBackground, const _char* textHoverBackground);
void AddCustomBossMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                       const _char* pressed, const _char* text, _dword textOffset, const _char* textBackground);
void AddCustomRefreshMenu(LauncherHost& config, bool right, _long index, const _char* normal,
                          const _char* hover, const _char* pressed, const _char* text, _dword textOffset,
                          const _char* textBackground);
void AddCustomCleanMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                        const _char* pressed, const _char* text);

// Caption buttons (index, normal, hover, pressed, text): only when all three
// images load; appended to the caption-button list and sorted.
void AddCustomCloseButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                          const _char* pressed, const _char* text);
void AddCustomMaxButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                        const _char* pressed, const _char* text);
void AddCustomRestoreButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                            const _char* pressed, const _char* text);
void AddCustomMinButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                        const _char* pressed, const _char* text);
void AddCustomTrayButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                         const _char* pressed, const _char* text);

// Sorts a title-bar list by index, ascending (equal indexes in no set order).
void SortTitleBarItems(Array<TitleBarItem>& items);

// ---- plain menu bar ----------------------------------------------------------

// addURLMenu(id, text, url, bitmapId, rightJustified): nothing for id > 1000.
void AddURLMenu(LauncherHost& config, _dword id, const _char* text, const _char* url, _dword bitmapId,
                bool rightJustified);
void AddGameMenu(LauncherHost& config, const _char* text, _dword bitmapId, bool rightJustified);
void AddRefreshMenu(LauncherHost& config, const _char* text, _dword bitmapId, bool rightJustified);
void AddShortcutMenu(LauncherHost& config, const _char* text, const _char* url, _dword bitmapId,
                     bool rightJustified);
void AddClearMenu(LauncherHost& config, const _char* text, _dword bitmapId, bool rightJustified);

}  // namespace Zarvo
