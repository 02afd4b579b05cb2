// Title-bar settings, items, caption buttons and plain menu declarations.
#include "declarations.h"
#include <utility>

#include "launcher_config.h"

namespace Zarvo {

namespace {

struct ItemSpec {
  CommandId command;
  _byte mask;
  const _char* url;
  const _char* text;
  _long textOffset;
  const _char* textBackground;
  const _char* textHoverBackground;
};

TitleBarItem MakeItem(const LauncherHost& config, _long index, const _char* normal, const _char* hover, const _char* pressed,
                      const ItemSpec& spec) {
  TitleBarItem item;
  item.command = spec.command;
  item.index = _word(index);  // the script's int in 16 bits: -1 is 65535
  item.normal = LoadSkinImage(config, normal);
  item.hover = LoadSkinImage(config, hover);
  item.pressed = LoadSkinImage(config, pressed);
  item.visibilityMask = spec.mask;
  item.url = spec.url;
  item.text = spec.text;
  item.textOffset = spec.textOffset;
  item.textBackground = LoadSkinImage(config, spec.textBackground);
  item.textHoverBackground = LoadSkinImage(config, spec.textHoverBackground);
  return item;
}

void AddItem(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
             const _char* pressed, const ItemSpec& spec) {
  Array<TitleBarItem>& list = right ? config.mainWindow.rightItems : config.mainWindow.leftItems;
  list.Append(MakeItem(config, index, normal, hover, pressed, spec));
  SortTitleBarItems(list);
}

void AddCaptionButton(LauncherHost& config, CommandId command, _byte mask, _long index, const _char* normal,
                      const _char* hover, const _char* pressed, const _char* text) {
  ItemSpec spec = {command, mask, u"", text, 0, _null, _null};
  TitleBarItem item = MakeItem(config, index, normal, hover, pressed, spec);
  if (!item.normal || !item.hover || !item.pressed) return;
  config.mainWindow.captionButtons.Append(std::move(item));
  SortTitleBarItems(config.mainWindow.captionButtons);
}

void Declare(LauncherHost& config, CommandId command, const _char* text, const _char* url, _dword bitmapId,
             bool rightJustified) {
  MenuDeclaration declaration;
  declaration.command = command;
  declaration.text = text;
  declaration.url = url;
  declaration.bitmapId = _long(bitmapId);
  declaration.rightJustified = rightJustified;
  config.menuItems.Append(std::move(declaration));
}


}  // namespace

// Sorts in place by ascending index. The comparison is strict, so items with equal indexes keep
// their order of declaration: indexes 3, 1, 3 become 1, 3, 3 with the first 3 still ahead of the
// second. An empty list or a single item is left alone.
void SortTitleBarItems(Array<TitleBarItem>& items) {
  // Insertion sort: the lists hold a handful of items.
  for (_dword i = 1; i < items.Length(); ++i) {
    // The items before i are already in order, and the new one moves left until its neighbour is
    // not larger. With 1, 5, 3 the 3 changes places with the 5 and stops at the 1.
    for (_dword j = i; j > 0 && items[j - 1].index > items[j].index; --j) std::swap(items[j - 1], items[j]);
  }
}

void SetCustomTitleBarBackground(LauncherHost& config, const _char* left, const _char* middle,
                                 const _char* right) {
  ImagePtr l = LoadSkinImage(config, left), m = LoadSkinImage(config, middle), r = LoadSkinImage(config, right);
  if (!l || !m || !r) return;
  MainWindow& main = config.mainWindow;
  main.titleLeft = std::move(l);
  main.titleMiddle = std::move(m);
  main.titleRight = std::move(r);
  if (main.window) config.parts.windows->RepaintWindow(main.window);
}

void SetCustomTitleBarIcon(LauncherHost& config, const _char* image) {
  ImagePtr icon = LoadSkinImage(config, image);
  if (icon) config.mainWindow.icon = std::move(icon);
}

void SetCustomMenuBarMargins(LauncherHost& config, _long top, _long left, _long right, _long spacing) {
  config.mainWindow.topMargin = top;
  config.mainWindow.leftMargin = left;
  config.mainWindow.rightMargin = right;
  config.mainWindow.itemSpacing = spacing;
}

void SetCustomMenuTextColor(LauncherHost& config, _dword normal, _dword hover) {
  config.mainWindow.itemTextColour = normal;
  config.mainWindow.itemHoverTextColour = hover;
}

void AddCustomURLMenu(LauncherHost& config, bool right, _long index, _dword id, const _char* url,
                      const _char* normal, const _char* hover, const _char* pressed, const _char* text,
                      _dword textOffset, const _char* textBackground) {
  ItemSpec spec = {CommandId(id), kShowAlways, url, text, _long(textOffset), textBackground, _null};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomGameMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                       const _char* pressed, const _char* text, _dword textOffset) {
  ItemSpec spec = {CommandId::Game, kShowAlways, u"", text, _long(textOffset), _null, _null};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomUserMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                       const _char* pressed, const _char* text, const _char* userNameField,
                       const _char* logoutUrlField, _dword textOffset, const _char* textBackground) {
  config.itemFields.userName = userNameField;
  config.itemFields.logoutUrl = logoutUrlField;
  ItemSpec spec = {CommandId::User, kShowNever, u"", text, _long(textOffset), textBackground, _null};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomDropDownMenu(LauncherHost& config, bool right, _long index, const _char* normal,
                           const _char* hover, const _char* pressed, const _char* firstField,
                           const _char* secondField, const _char* thirdField) {
  config.itemFields.dropDown[0] = firstField;
  config.itemFields.dropDown[1] = secondField;
  config.itemFields.dropDown[2] = thirdField;
  ItemSpec spec = {CommandId::DropDown, kShowNever, u"", u"", 0, _null, _null};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomIMMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                     const _char* pressed, const _char* text, const _char* urlField, const _char* secondField,
                     _dword textOffset, const _char* textBackground, const _char* textHoverBackground) {
  config.itemFields.imUrl = urlField;
  config.itemFields.imSecond = secondField;
  ItemSpec spec = {CommandId::Im, kShowNever, u"", text, _long(textOffset), textBackground, textHoverBackground};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomBossMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                       const _char* pressed, const _char* text, _dword textOffset, const _char* textBackground) {
  ItemSpec spec = {CommandId::Boss, kShowAlways, u"", text, _long(textOffset), textBackground, _null};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomRefreshMenu(LauncherHost& config, bool right, _long index, const _char* normal,
                          const _char* hover, const _char* pressed, const _char* text, _dword textOffset,
                          const _char* textBackground) {
  ItemSpec spec = {CommandId::Refresh, kShowAlways, u"", text, _long(textOffset), textBackground, _null};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomCleanMenu(LauncherHost& config, bool right, _long index, const _char* normal, const _char* hover,
                        const _char* pressed, const _char* text) {
  ItemSpec spec = {CommandId::Clean, kShowAlways, u"", text, 0, _null, _null};
  AddItem(config, right, index, normal, hover, pressed, spec);
}

void AddCustomCloseButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                          const _char* pressed, const _char* text) {
  AddCaptionButton(config, CommandId::Close, kShowAlways, index, normal, hover, pressed, text);
}
void AddCustomMaxButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                        const _char* pressed, const _char* text) {
  AddCaptionButton(config, CommandId::Maximise, kShowNotMaximised, index, normal, hover, pressed, text);
}
void AddCustomRestoreButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                            const _char* pressed, const _char* text) {
  AddCaptionButton(config, CommandId::Restore, kShowMaximised, index, normal, hover, pressed, text);
}
void AddCustomMinButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                        const _char* pressed, const _char* text) {
  AddCaptionButton(config, CommandId::Minimise, kShowAlways, index, normal, hover, pressed, text);
}
void AddCustomTrayButton(LauncherHost& config, _long index, const _char* normal, const _char* hover,
                         const _char* pressed, const _char* text) {
  AddCaptionButton(config, CommandId::Tray, kShowAlways, index, normal, hover, pressed, text);
}

void AddURLMenu(LauncherHost& config, _dword id, const _char* text, const _char* url, _dword bitmapId,
                bool rightJustified) {
  if (id > 1000) return;
  Declare(config, CommandId(id), text, url, bitmapId, rightJustified);
}
void AddGameMenu(LauncherHost& config, const _char* text, _dword bitmapId, bool rightJustified) {
  Declare(config, CommandId::Game, text, u"", bitmapId, rightJustified);
}
void AddRefreshMenu(LauncherHost& config, const _char* text, _dword bitmapId, bool rightJustified) {
  Declare(config, CommandId::Refresh, text, u"", bitmapId, rightJustified);
}
void AddShortcutMenu(LauncherHost& config, const _char* text, const _char* url, _dword bitmapId,
                     bool rightJustified) {
  Declare(config, CommandId::Shortcut, text, url, bitmapId, rightJustified);
}
void AddClearMenu(LauncherHost& config, const _char* text, _dword bitmapId, bool rightJustified) {
  Declare(config, CommandId::Clean, text, u"", bitmapId, rightJustified);
}

}  // namespace Zarvo
