// _launcher as scripts see it: constants, properties, the methods reaching
// the records with their arguments in order, slots, rectangles, sorting,
// masks, INI values and sendMsg.
#include "core/file.h"
#include "core/format.h"
#include "core/shell.h"
#include "core/system.h"
#include "launcher/frames.h"
#include "launcher/methods.h"
#include "script_fixture.h"
#include "tests/core/test_util.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;
using ZarvoTest::U8;

// The constants read the same from the class, from the ready-made object and from new objects. A
// button gives 30 where a launcher gives 29, so the two types stay distinct in scripts.
TEST_F(ScriptTest, ConstantsOnClassesAndObjects) {
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"_Launcher.typeid", "29"},
      {"_launcher.typeid", "29"},
      {"_Launcher.typestr", "_Launcher"},
      {"_launcher.typestr", "_Launcher"},
      {"_LauncherButton.typeid", "30"},
      {"_LauncherButton.typestr", "_LauncherButton"},
      {"_launcher:addUserButton(1, 2, 3, 4, '', '', '', 0, 0).typeid", "30"},
      {"_launcher:addUserButton(1, 2, 3, 4, '', '', '', 0, 0).typestr", "_LauncherButton"},
      {"_Launcher.new().typeid", "29"},
  };
  // Eval hands back the result as text, so numbers are compared as strings. The expression is
  // printed on failure because several rows expect the same value.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
}

TEST_F(ScriptTest, PropertyRoundTrips) {
  struct Case {
    const char* property;
    const char* assigned;
    const char* read;
  } cases[] = {
      {"appName", "'zarvodemo'", "zarvodemo"},
      {"title", "'星河传说'", "星河传说"},
      {"titleFont", "'黑体'", "黑体"},
      {"titleColor", "0x123456", "1193046"},
      {"borderWidth", "2", "2"},
      {"borderColor", "0xAB806142", "8413506"},  // the top byte is cleared
      {"width", "1350", "1350"},
      {"height", "850.6", "851"},  // nearest integer
      {"useCurrentPath", "true", "true"},
      {"appSize", "1200", "1200"},
      {"appTimeout", "5000", "5000"},
      {"appAutoStart", "true", "true"},
      {"passArgs", "'/noshortcut'", "/noshortcut"},
      {"pageDocumentMode", "9000", "9000"},
      {"newWindowsInBrowser", "true", "true"},
      {"appName", "12", "12"},  // a number where text is expected
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Exec(std::string("_launcher.") + c.property + " = " + c.assigned));
    EXPECT_EQ(Eval(std::string("_launcher.") + c.property), c.read) << c.property;
    // Assignments go through the setter: nothing is left in the object table.
    EXPECT_EQ(Eval(std::string("rawget(_launcher, '") + c.property + "')"), "nil") << c.property;
  }
  EXPECT_EQ(U8(config.passArgs), "/noshortcut");
  EXPECT_EQ(mainWindow.borderColour, 0x806142u);
  EXPECT_EQ(config.appTimeout, 5000);
  EXPECT_EQ(config.pageDocumentMode, 9000);
  EXPECT_TRUE(config.newWindowsInBrowser);
}

TEST_F(ScriptTest, WindowFlagsThroughProperties) {
  EXPECT_EQ(Eval("_launcher.resizable"), "true");
  EXPECT_EQ(Eval("_launcher.maximAtStart"), "false");
  ASSERT_TRUE(Exec("_launcher.resizable = false"));
  EXPECT_EQ(Eval("_launcher.resizable"), "false");
  // The whole flag word is compared, so a setter that touched a neighbouring flag would fail here
  // even if its own property read back correctly.
  EXPECT_EQ(config.windowFlags, 0xF1u);
  ASSERT_TRUE(Exec("_launcher.maximAtStart = true; _launcher:enableMaxButton(false)"));
  // Starting maximised adds 0x100 and disabling the maximise button removes 0x20: 0xF1 becomes
  // 0x1F1, then 0x1D1.
  EXPECT_EQ(config.windowFlags, 0x1D1u);
  ASSERT_TRUE(Exec("_launcher.resizable = true; _launcher:enableMaxButton(true); _launcher:enableMinButton(false); "
                   "_launcher:enableSystemButton(false)"));
  // From 0x1D1 the bit 0x20 returns while 0x10, 0x40 and 0x80 go, which leaves 0x121. Turning
  // resizable on adds no bit of its own here. Bit 0x100 is untouched, so maximAtStart still reads
  // true below.
  EXPECT_EQ(config.windowFlags, 0x121u);
  EXPECT_EQ(Eval("_launcher.maximAtStart"), "true");
}

TEST_F(ScriptTest, ReadOnlyAndLiveProperties) {
  config.exeName = u"game-s12.exe";
  config.cmd = u"/noshortcut http://a";
  ASSERT_TRUE(Exec("_launcher.exeName = 'x'; _launcher.cmd = 'y'"));
  EXPECT_EQ(Eval("_launcher.exeName"), "game-s12.exe");
  EXPECT_EQ(Eval("_launcher.cmd"), "/noshortcut http://a");
  EXPECT_EQ(Eval("type(_launcher.tick)"), "number");
  EXPECT_EQ(Eval("(function() local a = _launcher.tick; local b = _launcher.tick; return a >= 0 and b >= a end)()"),
            "true");
  EXPECT_EQ(Eval("_launcher.screenWidth"), std::to_string(GetScreenWidth()));
  EXPECT_EQ(Eval("_launcher.screenHeight"), std::to_string(GetScreenHeight()));
}

TEST_F(ScriptTest, EveryObjectActsOnTheOneConfiguration) {
  // A second object holds no settings of its own: what it writes is read through _launcher and
  // found in config, for a property and for a method alike.
  ASSERT_TRUE(Exec("local other = _Launcher.new(); other.title = 'shared'; other:setExitURL('http://exit')"));
  EXPECT_EQ(Eval("_launcher.title"), "shared");
  EXPECT_EQ(U8(config.exitUrl), "http://exit");
  // A dot instead of a colon calls nothing and gives nothing.
  EXPECT_EQ(Eval("select('#', _launcher.setExitURL('http://other'))"), "0");
  EXPECT_EQ(U8(config.exitUrl), "http://exit");
}

TEST_F(ScriptTest, FrameSlotsAndRectangles) {
  // Slot 0 is already filled at start-up, 7 is outside the slots, and the second window for slot 3
  // comes too late, so of these four calls only "prompt" creates a window. Where a later call
  // names a slot it is the last argument or close to it, and the calls without one act on slot 0.
  ASSERT_TRUE(Exec(R"(
    _launcher:newFrameWin(0, "again", 1, 1, 10, 10, 1)
    _launcher:newFrameWin(7, "seven", 1, 1, 10, 10, 1)
    _launcher:newFrameWin(3, "prompt", 5, 6, 300, 200, 2)
    _launcher:newFrameWin(3, "second", 5, 6, 100, 100, 1)
    _launcher:addCloseButton(10, 20, 30, 40, "RED.PNG", "GREEN.PNG", "BLUE.PNG")
    _launcher:addMinimizeButton(1, 2, 3, 4, "", "", "", 9)
    _launcher:addLabel(1, 5, 6, 70, 80, "text", "", 0xff00ff, 14, 7, 3)
    _launcher:addProgressBar(0, 1, 2, 100, 10, "", 0xffffff, 14, 1, "RED.PNG", "GREEN.PNG", 3)
    _launcher:resize(11, 12, 500, 400)
    nilButton = _launcher:addUserButton(1, 2, 3, 4, "", "", "", 1, 5)
  )"));
  FrameWindow* launcher = FindFrame(config, 0);
  FrameWindow* prompt = FindFrame(config, 3);
  ASSERT_TRUE(launcher && prompt);
  EXPECT_FALSE(FindFrame(config, 5));
  EXPECT_EQ(launcher->frameType, 0u);  // the slot keeps start-up's window
  // Paint mode 2 and width 300 belong to "prompt"; "second" asked for 1 and 100. The pair shows
  // that a filled slot is neither replaced nor altered.
  EXPECT_EQ(prompt->paintMode, 2);
  EXPECT_EQ(prompt->width, 300);
  EXPECT_FALSE(windows.Called("create again") || windows.Called("create seven") || windows.Called("create second"));
  ASSERT_EQ(launcher->buttons.Length(), 1u);  // the slot-9 button went nowhere
  EXPECT_EQ(launcher->buttons[0].kind, ButtonKind::Close);
  // Scripts give left, top, width and height, while the record holds edges: 10 + 30 = 40 and 20 +
  // 40 = 60. The label below follows the same rule, 5 + 70 = 75 and 6 + 80 = 86.
  EXPECT_EQ(launcher->buttons[0].rect, (Rect{10, 20, 40, 60}));
  EXPECT_TRUE(launcher->buttons[0].normal && launcher->buttons[0].hover && launcher->buttons[0].pressed);
  EXPECT_EQ(launcher->buttons[0].handCursor, 0u);
  ASSERT_EQ(prompt->labels.Length(), 1u);
  EXPECT_EQ(prompt->labels[0].rect, (Rect{5, 6, 75, 86}));
  EXPECT_EQ(prompt->labels[0].colour, 0xff00ffu);
  EXPECT_EQ(prompt->labels[0].alignment, 7u);
  ASSERT_EQ(prompt->progressBars.Length(), 1u);
  EXPECT_TRUE(prompt->progressBars[0].filled && prompt->progressBars[0].empty);
  Rect moved;
  ASSERT_TRUE(windows.WindowRect(launcher->window, moved));
  // The resize arguments are a position and a size as well, so the right edge is 11 + 500 = 511
  // and the bottom edge 12 + 400 = 412.
  EXPECT_EQ(moved, (Rect{11, 12, 511, 412}));
  // Slot 5 has no window, so there is no record to tie a button to, and the script gets nil
  // instead of an object.
  EXPECT_EQ(Eval("nilButton"), "nil");
}

TEST_F(ScriptTest, UserButtonsRunTheirHandler) {
  // Both locals are set to nil before the collection, so only the launcher's records can still
  // hold the objects. Two full collections run because Lua frees an object with a finalizer only
  // in a cycle after the one that finalizes it.
  ASSERT_TRUE(Exec(R"(
    clicks = 0
    local b = _launcher:addUserButton(978, 692, 76, 29, "RED.PNG", "GREEN.PNG", "RED.PNG", 1, 0)
    b.onClick = function() clicks = clicks + 1 end
    onClickRead = b.onClick
    b.onClick = function() clicks = clicks + 10 end   -- replaces the first
    local quiet = _launcher:addUserButton(1, 1, 5, 5, "", "", "", 0, 0)
    quiet.onClick = 42                                -- not a function: nothing stored
    b = nil; quiet = nil
    collectgarbage(); collectgarbage()
  )"));
  // Reading onClick gives 0 even with a handler set, so a script cannot fetch its handler back
  // from the button.
  EXPECT_EQ(Eval("onClickRead"), "0");
  FrameWindow* launcher = FindFrame(config, 0);
  ASSERT_EQ(launcher->buttons.Length(), 2u);
  const FrameButton& button = launcher->buttons[0];
  EXPECT_EQ(button.kind, ButtonKind::User);
  EXPECT_EQ(button.rect, (Rect{978, 692, 1054, 721}));
  EXPECT_EQ(button.handCursor, 1u);
  // This must hold before the calls below follow the pointer, so it is an assertion that ends the
  // test.
  ASSERT_TRUE(button.buttonObject);
  // The record keeps the object alive after the script dropped it.
  EXPECT_TRUE(button.buttonObject->HasClickHandler());
  button.buttonObject->Click();
  // The result 10, not 11, shows that the second function replaced the first and was not added to
  // it.
  EXPECT_EQ(Eval("clicks"), "10");
  EXPECT_FALSE(launcher->buttons[1].buttonObject->HasClickHandler());
  // A click without a handler must be harmless: the count stays at 10 and no error comes out of
  // the call.
  launcher->buttons[1].buttonObject->Click();
  EXPECT_EQ(Eval("clicks"), "10");
}

TEST_F(ScriptTest, ButtonObjectsOutliveTheScriptHost) {
  // An aborted start-up releases the script host before the frame windows.
  framesFirst = false;
  ASSERT_TRUE(Exec("local b = _launcher:addUserButton(1, 2, 3, 4, '', '', '', 0, 0); "
                   "b.onClick = function() end"));
  // The button is still bound when the body ends, so its link to the script host has to be undone
  // during teardown, after this last check.
  EXPECT_TRUE(FindFrame(config, 0)->buttons[0].buttonObject->IsBound());
}

// Objects a script makes act on the host the classes were registered with in
// that state; registered again with another host, new objects act on it and
// the ones made before keep theirs.
TEST_F(ScriptTest, LauncherObjectsActOnTheirRegistrationsHost) {
  ASSERT_TRUE(Exec("local l = _Launcher.new(); l.title = 'first'; early = _Launcher.new()"));
  EXPECT_EQ(U8(config.title), "first");
  LauncherHost other;
  RegisterLauncherClasses(scripts, other);
  ASSERT_TRUE(Exec("_Launcher.new().title = 'second'; early.appName = 'kept'"));
  EXPECT_EQ(U8(other.title), "second");
  EXPECT_EQ(U8(config.title), "first");
  EXPECT_EQ(U8(config.appName), "kept");
  EXPECT_EQ(U8(other.appName), "");
  // The state goes before the other host does.
  RegisterLauncherClasses(scripts, config);
  ASSERT_TRUE(Exec("early = nil; collectgarbage()"));
}

TEST_F(ScriptTest, TitleBarThroughTheScript) {
  ASSERT_TRUE(Exec(R"(
    _launcher:addCustomGameMenu(false, 2, "RED.PNG", "", "", "two", 0)
    _launcher:addCustomGameMenu(false, -1, "RED.PNG", "", "", "last", 0)
    _launcher:addCustomGameMenu(false, 1, "RED.PNG", "", "", "one", 0)
    _launcher:addCustomUserMenu(true, 4, "", "", "", "", "user_name", "logout_url", 2, "BLUE.PNG")
    _launcher:addCustomDropDownMenu(true, 3, "RED.PNG", "RED.PNG", "RED.PNG", "a", "b", "c")
    _launcher:addCustomIMMenu(true, 7, "RED.PNG", "GREEN.PNG", "RED.PNG", "VIP", "gsurl", "", 2, "BLUE.PNG")
    _launcher:addCustomBossMenu(true, 1, "RED.PNG", "red.png", "RED.PNG", "boss", 2, "BLUE.PNG")
    _launcher:addCustomURLMenu(true, 2, 77, "http://page", "", "", "", "page", 5, "")
    _launcher:addCustomCloseButton(1, "RED.PNG", "GREEN.PNG", "BLUE.PNG")
    _launcher:addCustomMaxButton(2, "RED.PNG", "GREEN.PNG", "BLUE.PNG")
    _launcher:addCustomRestoreButton(2, "RED.PNG", "GREEN.PNG", "BLUE.PNG")
    _launcher:addCustomMinButton(3, "RED.PNG", "GREEN.PNG", "MISSING.PNG")
    _launcher:addCustomTrayButton(4, "RED.PNG", "", "BLUE.PNG")
    _launcher:setCustomMenuBarMargins(24, 150, 97, 2)
    _launcher:setCustomMenuTextColor(0x112233, 0x445566)
    _launcher:addURLMenu(1001, "no", "http://x", 0, false)
    _launcher:addURLMenu(1000, "game", "http://y", 0, true)
  )"));
  struct Expect {
    const Array<TitleBarItem>* list;
    _dword position;
    _long command;
    _word index;
    _byte mask;
    const char* text;
  } expects[] = {
      {&mainWindow.leftItems, 0, 1000, 1, 255, "one"},
      {&mainWindow.leftItems, 1, 1000, 2, 255, "two"},
      {&mainWindow.leftItems, 2, 1000, 65535, 255, "last"},
      {&mainWindow.rightItems, 0, 1017, 1, 255, "boss"},
      {&mainWindow.rightItems, 1, 77, 2, 255, "page"},
      {&mainWindow.rightItems, 2, 1014, 3, 0, ""},
      {&mainWindow.rightItems, 3, 1015, 4, 0, ""},
      {&mainWindow.rightItems, 4, 1012, 7, 0, "VIP"},
      {&mainWindow.captionButtons, 0, 1007, 1, 255, ""},
  };
  for (const Expect& e : expects) {
    ASSERT_LT(e.position, e.list->Length()) << e.command;
    const TitleBarItem& item = (*e.list)[e.position];
    EXPECT_EQ(Number(item.command), e.command) << e.position;
    EXPECT_EQ(item.index, e.index) << e.command;
    EXPECT_EQ(item.visibilityMask, e.mask) << e.command;
    EXPECT_EQ(U8(item.text), e.text) << e.command;
  }
  EXPECT_EQ(U8(mainWindow.rightItems[1].url), "http://page");
  EXPECT_EQ(mainWindow.rightItems[1].textOffset, 5);
  // Close, maximise and restore declared; minimise and tray each lacked an image.
  ASSERT_EQ(mainWindow.captionButtons.Length(), 3u);
  _byte masks[2] = {mainWindow.captionButtons[1].visibilityMask, mainWindow.captionButtons[2].visibilityMask};
  EXPECT_TRUE((masks[0] == 254 && masks[1] == 253) || (masks[0] == 253 && masks[1] == 254));
  EXPECT_EQ(mainWindow.leftMargin, 150);
  EXPECT_EQ(mainWindow.itemSpacing, 2);
  EXPECT_EQ(mainWindow.itemHoverTextColour, 0x445566u);
  EXPECT_EQ(U8(config.itemFields.dropDown[2]), "c");
  ASSERT_EQ(config.menuItems.Length(), 1u);
  EXPECT_EQ(Number(config.menuItems[0].command), 1000);
  EXPECT_TRUE(config.menuItems[0].rightJustified);
}

TEST_F(ScriptTest, FlowUrlAndTextMethods) {
  ASSERT_TRUE(Exec(R"(
    _launcher:setFrameURLs("http://a/", "", "http://b/")
    _launcher:setFrameURLs("http://c/")
    _launcher:setQuietURLs("http://game/", "http://play/", "")
    _launcher:setExitURL("http://exit"); _launcher:setExitURL("")
    _launcher:setKickFunc("kick")
    _launcher:setupPlugin("http://plugin")
    _launcher:setInfoServer("1", "2", "3", "4", "5", "6")
    _launcher:checkMC("http://mc.exe", "http://mc.exe.md5")
    _launcher:reportChannel("http://report")
    _launcher:setCleanCachePrompt("caption", "text")
    _launcher:setPrompts("exit?", "", "boss!", "same?")
    _launcher:setIMParams(1, 2, 300, 400, 0x10, 0x20, "font", "suffix")
    _launcher:setIMTitleBg("title.png")
    _launcher:setIMCloseButton("c.png", "ch.png", 7, 8)
    _launcher:copyTo("  C:\\games\\old.exe  ")
    _launcher:setEnvironment("ZARVO_APP_TEST", "on")
    _launcher:startLoader("zarvo3d.lod", "a", "", "b", "", "c")
    _launcher:startGame("http://start")
    _launcher:abort()
  )"));
  EXPECT_EQ(config.frameUrls.Length(), 3u);
  EXPECT_EQ(U8(config.frameUrls[2]), "http://c/");
  EXPECT_EQ(config.quietUrls.Length(), 2u);
  EXPECT_EQ(U8(config.exitUrl), "http://exit");
  EXPECT_EQ(U8(config.kickFunc), "kick");
  EXPECT_EQ(U8(config.pluginUrl), "http://plugin");
  EXPECT_EQ(U8(config.serverInfo[0]) + U8(config.serverInfo[5]), "16");
  EXPECT_EQ(U8(config.mcMd5Url), "http://mc.exe.md5");
  EXPECT_EQ(U8(config.reportUrl), "http://report");
  EXPECT_EQ(U8(config.cleanCacheCaption) + "|" + U8(config.cleanCachePrompt), "caption|text");
  EXPECT_EQ(U8(config.exitPrompt), "exit?");
  EXPECT_EQ(U8(config.imMenuText), "VIP专线");
  EXPECT_EQ(U8(config.sameServerPrompt), "same?");
  EXPECT_EQ(config.im.width, 300);
  EXPECT_EQ(U8(config.im.titleSuffix), "suffix");
  EXPECT_EQ(config.im.closeRight, 8);
  EXPECT_EQ(config.copyMode, CopyMode::Copy);
  EXPECT_EQ(U8(config.copyPath), "C:\\games\\old.exe");
  WString env;
  EXPECT_TRUE(GetEnv(u"ZARVO_APP_TEST", env) && env == u"on");
  ASSERT_EQ(config.loaderArgs.Length(), 3u);
  EXPECT_EQ(U8(config.loaderArgs[2]), "c");
  EXPECT_EQ(config.mcType, McType::Web);  // startGame came last
  EXPECT_EQ(U8(config.gameUrl), "http://start");
  EXPECT_TRUE(config.abortRequested);
  EXPECT_EQ(Eval("_launcher:getMACAddress()"), U8(GetMacAddress()));
  EXPECT_EQ(Eval("_launcher:createTencentClient('x')"), "false");
  EXPECT_EQ(Eval("_launcher:installPreloadPack('pack')"), "false");
}

TEST_F(ScriptTest, IniValues) {
  WString dir = ZarvoTest::ScratchDir();
  WString ini = dir + u"\\game.ini";
  // The text covers the awkward cases: a comment, blanks around keys and values, a quoted key, a
  // quoted value, and a line without "=" in the middle of a section.
  ASSERT_TRUE(ZarvoTest::WriteBytes(ini,
                                    "; comment\r\n[Other]\r\nkey=other\r\n[Server]\r\n  Host = 10.0.0.1  \r\n"
                                    "'Quoted Key'   =  \"kept quotes\"\r\nbroken line\r\nafter=never\r\n"
                                    "[Next]\r\nx=1\r\n"));
  std::string file = U8(ini);
  // The path is pasted into a quoted Lua string, where a backslash would start an escape, so
  // forward slashes are used instead.
  for (char& c : file)
    if (c == '\\') c = '/';
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"server", "HOST", "10.0.0.1"},           // sections and keys ignore case
      {"Server", "quoted key", "\"kept quotes\""},
      {"Server", "after", ""},                  // a line without "=" ends the search
      {"Other", "key", "other"},
      {"Next", "x", "1"},
      {"Missing", "x", ""},
  };
  // Quotes are stripped from a key but kept in a value. The broken line stops the search only
  // inside the section asked for: "after" is not found behind it, yet "x" in the later section is.
  for (const Case& c : cases)
    EXPECT_EQ(Eval("_launcher:getIniValue('" + file + "', '" + c.section + "', '" + c.key + "')"), c.value)
        << c.section << "/" << c.key;
  // A file that does not exist, and below it a call with no arguments, give an empty string and
  // not a script error.
  EXPECT_EQ(Eval("_launcher:getIniValue('" + file + "-missing', 'Server', 'Host')"), "");
  EXPECT_EQ(Eval("_launcher:getIniValue()"), "");
}

// Only the low 16 bits of the second argument are sent: 0x10002 becomes 2, while 65535 just fits
// and passes unchanged. The third argument keeps its sign, so -1 arrives as -1, and omitted
// arguments count as 0.
TEST_F(ScriptTest, SendMsgKeepsSixteenBitsOfWParam) {
  FrameWindow* launcher = FindFrame(config, 0);
  std::string target = windows.Name(launcher->window);
  struct Case {
    const char* arguments;
    std::string sent;
  } cases[] = {
      {"1127, 0x10002, 5", "send " + target + " 1127 2 5"},
      {"1126, 2, 0", "send " + target + " 1126 2 0"},
      {"1128, 65535, -1", "send " + target + " 1128 65535 -1"},
      {"1129", "send " + target + " 1129 0 0"},
  };
  for (const Case& c : cases) {
    // The log is emptied for each row, so the count of 1 below proves that one script call sends
    // exactly one message.
    windows.calls.clear();
    ASSERT_TRUE(Exec(std::string("_launcher:sendMsg(") + c.arguments + ")"));
    ASSERT_EQ(windows.calls.size(), 1u) << c.arguments;
    EXPECT_EQ(windows.calls[0], c.sent);
  }
  // The main window takes the messages while it is visible.
  mainWindow.window = windows.NewHandle();
  // The window is shown before the log is cleared, so the first entry checked below is the message
  // itself. Its target is now the main window, where the rows above reached the launcher.
  windows.ShowAndUpdate(mainWindow.window);
  windows.calls.clear();
  ASSERT_TRUE(Exec("_launcher:sendMsg(1124, 1, 2)"));
  EXPECT_EQ(windows.calls[0], "send " + windows.Name(mainWindow.window) + " 1124 1 2");
}
