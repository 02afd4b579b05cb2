// Title-bar items, caption buttons, plain menus and main-window settings.
#include "fake_windows.h"
#include "launcher/declarations.h"
#include "launcher/properties.h"

using namespace Zarvo;
using ZarvoTest::LauncherTest;

namespace {
std::vector<_long> Indexes(const Array<TitleBarItem>& items) {
  std::vector<_long> out;
  for (const TitleBarItem& item : items) out.push_back(item.index);
  return out;
}
std::vector<_long> Commands(const Array<TitleBarItem>& items) {
  std::vector<_long> out;
  for (const TitleBarItem& item : items) out.push_back(Number(item.command));
  return out;
}
}  // namespace

// The items go in as 2, 1, -1, 0 and must come out sorted, so the order of the calls can't produce
// the expected result by accident.
TEST_F(LauncherTest, TitleBarItemsSortByIndex) {
  AddCustomGameMenu(config, false, 2, u"RED.PNG", u"", u"", u"two", 0);
  AddCustomGameMenu(config, false, 1, u"RED.PNG", u"", u"", u"one", 0);
  AddCustomGameMenu(config, false, -1, u"RED.PNG", u"", u"", u"last", 0);
  AddCustomGameMenu(config, false, 0, u"RED.PNG", u"", u"", u"zero", 0);
  // Index -1 is read back as 65535, its low 16 bits, which is why it sorts behind every ordinary
  // index instead of in front of 0.
  EXPECT_EQ(Indexes(mainWindow.leftItems), (std::vector<_long>{0, 1, 2, 65535}));
  EXPECT_EQ(ToUtf8(mainWindow.leftItems[1].text), "one");
  EXPECT_EQ(ToUtf8(mainWindow.leftItems[3].text), "last");
  EXPECT_TRUE(mainWindow.rightItems.Length() == 0);
  // The two right-hand items are also added in reverse: refresh with index 3 must come before
  // clean with index 5, giving commands 1001, 1003. Empty image names don't stop either item from
  // being added.
  AddCustomCleanMenu(config, true, 5, u"", u"", u"", u"清理");
  AddCustomRefreshMenu(config, true, 3, u"", u"", u"", u"刷新", 2, u"BLUE.PNG");
  EXPECT_EQ(Commands(mainWindow.rightItems), (std::vector<_long>{1001, 1003}));
  const TitleBarItem& refresh = mainWindow.rightItems[0];
  // Nothing in this test lays out the bar, so the item still has the rectangle it was created
  // with, outside any visible area.
  EXPECT_EQ(refresh.rect, (Rect{-100, -100, -100, -100}));
  EXPECT_EQ(refresh.state, ButtonState::Normal);
  EXPECT_EQ(refresh.textOffset, 2);
  EXPECT_TRUE(refresh.textBackground);
  EXPECT_FALSE(refresh.textHoverBackground);
}

TEST_F(LauncherTest, TitleBarItemKinds) {
  AddCustomURLMenu(config, true, 3, 0, u"http://web", u"RED.PNG", u"GREEN.PNG", u"RED.PNG", u"官网", 2, u"BLUE.PNG");
  AddCustomUserMenu(config, false, 2, u"", u"", u"", u"", u"user_name", u"logout_url", 2, u"BLUE.PNG");
  AddCustomDropDownMenu(config, false, 3, u"RED.PNG", u"RED.PNG", u"RED.PNG", u"server_name", u"server_name",
                        u"server_url");
  AddCustomIMMenu(config, true, 7, u"RED.PNG", u"GREEN.PNG", u"RED.PNG", u"VIP专线", u"gsurl", u"", 2, u"BLUE.PNG",
                  u"GREEN.PNG");
  AddCustomBossMenu(config, true, 1, u"RED.PNG", u"red.png", u"RED.PNG", u"老板键", 2, u"BLUE.PNG");
  AddCustomURLMenu(config, false, 9, 77, u"http://page", u"", u"", u"", u"", 0, u"");

  struct Expect {
    const Array<TitleBarItem>* list;
    _dword position;
    _long command;
    _byte mask;
    const char* url;
    const char* text;
    bool textBackground, hoverBackground;
  } expects[] = {
      {&mainWindow.rightItems, 0, 1017, 255, "", "老板键", true, false},
      {&mainWindow.rightItems, 1, 0, 255, "http://web", "官网", true, false},
      {&mainWindow.rightItems, 2, 1012, 0, "", "VIP专线", true, true},
      {&mainWindow.leftItems, 0, 1015, 0, "", "", true, false},
      {&mainWindow.leftItems, 1, 1014, 0, "", "", false, false},
      {&mainWindow.leftItems, 2, 77, 255, "http://page", "", false, false},
  };
  for (const Expect& e : expects) {
    ASSERT_LT(e.position, e.list->Length());
    const TitleBarItem& item = (*e.list)[e.position];
    EXPECT_EQ(Number(item.command), e.command) << e.text;
    EXPECT_EQ(item.visibilityMask, e.mask) << e.command;
    EXPECT_EQ(ToUtf8(item.url), e.url) << e.command;
    EXPECT_EQ(ToUtf8(item.text), e.text) << e.command;
    EXPECT_EQ(bool(item.textBackground), e.textBackground) << e.command;
    EXPECT_EQ(bool(item.textHoverBackground), e.hoverBackground) << e.command;
  }
  EXPECT_EQ(ToUtf8(config.itemFields.userName), "user_name");
  EXPECT_EQ(ToUtf8(config.itemFields.logoutUrl), "logout_url");
  EXPECT_EQ(ToUtf8(config.itemFields.dropDown[2]), "server_url");
  EXPECT_EQ(ToUtf8(config.itemFields.imUrl), "gsurl");
  EXPECT_TRUE(mainWindow.rightItems[1].hover);
  EXPECT_TRUE(mainWindow.rightItems[1].pressed);  // kept, never drawn
}

TEST_F(LauncherTest, CaptionButtonsNeedAllThreeImages) {
  struct Case {
    void (*add)(LauncherHost&, _long, const _char*, const _char*, const _char*, const _char*);
    _long command;
    _byte mask;
  } cases[] = {
      {AddCustomCloseButton, 1007, 255}, {AddCustomMaxButton, 1008, 254}, {AddCustomRestoreButton, 1009, 253},
      {AddCustomMinButton, 1010, 255},   {AddCustomTrayButton, 1011, 255},
  };
  for (const Case& c : cases) {
    mainWindow.captionButtons.Clear();
    c.add(config, 1, u"RED.PNG", u"GREEN.PNG", u"NOSUCH.PNG", u"");
    c.add(config, 1, u"", u"GREEN.PNG", u"RED.PNG", u"");
    c.add(config, 1, u"RED.PNG", u"NOTPNG.PNG", u"RED.PNG", u"");
    EXPECT_EQ(mainWindow.captionButtons.Length(), 0u) << c.command;
    c.add(config, 2, u"RED.PNG", u"GREEN.PNG", u"BLUE.PNG", u"x");
    ASSERT_EQ(mainWindow.captionButtons.Length(), 1u) << c.command;
    EXPECT_EQ(Number(mainWindow.captionButtons[0].command), c.command);
    EXPECT_EQ(mainWindow.captionButtons[0].visibilityMask, c.mask);
    EXPECT_EQ(mainWindow.captionButtons[0].index, 2);
  }
  mainWindow.captionButtons.Clear();
  // The built-in order: tray 4, min 3, max 2, restore 2, close 1.
  AddCustomTrayButton(config, 4, u"RED.PNG", u"RED.PNG", u"RED.PNG", u"");
  AddCustomMinButton(config, 3, u"RED.PNG", u"RED.PNG", u"RED.PNG", u"");
  AddCustomMaxButton(config, 2, u"RED.PNG", u"RED.PNG", u"RED.PNG", u"");
  AddCustomRestoreButton(config, 2, u"RED.PNG", u"RED.PNG", u"RED.PNG", u"");
  AddCustomCloseButton(config, 1, u"RED.PNG", u"RED.PNG", u"RED.PNG", u"");
  std::vector<_long> commands = Commands(mainWindow.captionButtons);
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[0], 1007);
  EXPECT_TRUE((commands[1] == 1008 && commands[2] == 1009) || (commands[1] == 1009 && commands[2] == 1008));
  EXPECT_EQ(commands[3], 1010);
  EXPECT_EQ(commands[4], 1011);
}

TEST_F(LauncherTest, TitleBarBackgroundAndSettings) {
  SetCustomTitleBarBackground(config, u"RED.PNG", u"GREEN.PNG", u"NOSUCH.PNG");
  EXPECT_FALSE(mainWindow.titleLeft || mainWindow.titleMiddle || mainWindow.titleRight);
  EXPECT_FALSE(mainWindow.HasCustomTitleBar());
  SetCustomTitleBarBackground(config, u"RED.PNG", u"GREEN.PNG", u"BLUE.PNG");
  EXPECT_TRUE(mainWindow.HasCustomTitleBar());
  EXPECT_EQ(mainWindow.titleRight->Width(), 5u);
  // One missing image later changes none of the three.
  SetCustomTitleBarBackground(config, u"GREEN.PNG", u"GREEN.PNG", u"NOTPNG.PNG");
  // The left part is still RED.PNG from the successful call, although GREEN.PNG could be loaded:
  // all three images must load before any is replaced.
  EXPECT_EQ(mainWindow.titleLeft->Width(), 4u);

  SetCustomTitleBarIcon(config, u"NOSUCH.PNG");
  EXPECT_FALSE(mainWindow.icon);
  SetCustomTitleBarIcon(config, u"GREEN.PNG");
  EXPECT_TRUE(mainWindow.icon);
  SetCustomMenuBarMargins(config, 24, 150, 97, 2);
  EXPECT_EQ(mainWindow.topMargin, 24);
  EXPECT_EQ(mainWindow.leftMargin, 150);
  EXPECT_EQ(mainWindow.rightMargin, 97);
  EXPECT_EQ(mainWindow.itemSpacing, 2);
  // This is the colour before any call sets one.
  EXPECT_EQ(mainWindow.itemTextColour, 0xC6AA66u);
  SetCustomMenuTextColor(config, 0x112233, 0x445566);
  EXPECT_EQ(mainWindow.itemTextColour, 0x112233u);
  EXPECT_EQ(mainWindow.itemHoverTextColour, 0x445566u);

  SetMinSize(config, 970, 700);
  EXPECT_EQ(mainWindow.minWidth, 970);
  EXPECT_EQ(mainWindow.minHeight, 700);
  SetBackgroundLogo(config, u"NOSUCH.PNG");
  EXPECT_FALSE(mainWindow.logo);
  SetBackgroundLogo(config, u"BLUE.PNG");
  EXPECT_TRUE(mainWindow.logo);
  EXPECT_FALSE(windows.Called("repaint"));  // no main window yet
  // The handle is what makes the difference: the same setter that stayed silent above must now ask
  // for a repaint.
  mainWindow.window = windows.NewHandle();
  SetBackgroundLogo(config, u"RED.PNG");
  EXPECT_TRUE(windows.Called("repaint"));
}


TEST_F(LauncherTest, PlainMenuDeclarations) {
  AddURLMenu(config, 1001, u"too big", u"http://x", 0, false);
  AddURLMenu(config, 1000, u"game", u"http://g", 0, false);
  AddURLMenu(config, 12, u"page", u"http://p", 3, true);
  AddGameMenu(config, u"游戏", 0, false);
  AddRefreshMenu(config, u"刷新", 0, true);
  AddShortcutMenu(config, u"快捷", u"http://s", 0, false);
  AddClearMenu(config, u"清理", 0, false);
  struct Expect {
    _long command;
    const char* text;
    const char* url;
    _long bitmap;
    bool right;
  } expects[] = {{1000, "game", "http://g", 0, false}, {12, "page", "http://p", 3, true},
                 {1000, "游戏", "", 0, false},        {1001, "刷新", "", 0, true},
                 {1002, "快捷", "http://s", 0, false}, {1003, "清理", "", 0, false}};
  ASSERT_EQ(config.menuItems.Length(), 6u);
  for (_dword i = 0; i < 6; ++i) {
    const MenuDeclaration& m = config.menuItems[i];
    EXPECT_EQ(Number(m.command), expects[i].command);
    EXPECT_EQ(ToUtf8(m.text), expects[i].text);
    EXPECT_EQ(ToUtf8(m.url), expects[i].url);
    EXPECT_EQ(m.bitmapId, expects[i].bitmap);
    EXPECT_EQ(m.rightJustified, expects[i].right);
  }
}

TEST_F(LauncherTest, WindowFlagsAndProperties) {
  EXPECT_TRUE(GetResizable(config));
  SetResizable(config, false);
  EXPECT_FALSE(GetResizable(config));
  EXPECT_EQ(config.windowFlags, 0xF1u);
  SetMaximAtStart(config, true);
  EXPECT_TRUE(GetMaximAtStart(config));
  EXPECT_EQ(config.windowFlags, 0x1F1u);
  SetResizable(config, true);
  SetMaximAtStart(config, false);
  EXPECT_EQ(config.windowFlags, 0x71u);

  struct Case {
    void (*set)(LauncherHost&, bool);
    bool on;
    _dword flags;
  } cases[] = {{EnableMaxButton, false, 0x51},    {EnableMaxButton, true, 0x71},   {EnableMinButton, false, 0x31},
               {EnableSystemButton, false, 0x21}, {EnableMinButton, true, 0x61}, {EnableSystemButton, true, 0x71}};
  for (const Case& c : cases) {
    c.set(config, c.on);
    EXPECT_EQ(config.windowFlags, c.flags);
  }

  EXPECT_EQ(GetBorderColor(config), 0xFFFFFF);
  SetBorderColor(config, _long(0x7F806142));
  EXPECT_EQ(GetBorderColor(config), 0x806142);
  SetBorderColor(config, -1);
  EXPECT_EQ(GetBorderColor(config), 0xFFFFFF);
  SetBorderWidth(config, 2);
  SetTitleColor(config, 0xABCDEF);
  SetTitleFont(config, u"幼圆");
  EXPECT_EQ(GetBorderWidth(config), 2);
  EXPECT_EQ(GetTitleColor(config), 0xABCDEF);
  EXPECT_EQ(ToUtf8(GetTitleFont(config)), "幼圆");

  double a = TickProperty(), b = TickProperty();
  EXPECT_GE(a, 0.0);
  EXPECT_LE(a, 4294967295.0);
  EXPECT_GE(b, a);
#ifdef _WIN32
  EXPECT_GT(ScreenWidthProperty(), 0);
  EXPECT_GT(ScreenHeightProperty(), 0);
#endif
}
