// What the core shows of a server-information answer: the IM window, the
// user, drop-down and server-name items, and the drop-down panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "core/strings.h"
#include "launcher/declarations.h"

using namespace Zarvo;

namespace {

// Checks how a server-information answer already stored in config.server reaches the title bar,
// the IM window and the drop-down panel. Tests fill the data, call ServerInfoArrived with the kind
// of answer and then look at the items and at sCalls. One recorder plays the controls, pages and
// windows roles, so that list shows the order of calls across all three. The fixture empties it,
// and within a test it keeps growing over several answers.
std::vector<std::string> sCalls;

class Recorder : public FrameControls, public PagesRole, public FrameWindows {
 public:
  void ResetCombo(WindowHandle) override { sCalls.push_back("reset"); }
  void AddComboItem(WindowHandle, const _char* text) override { sCalls.push_back("add " + ToUtf8(text)); }
  void SelectComboItem(WindowHandle, _long index) override { sCalls.push_back("select " + std::to_string(index)); }
  void OpenImWindow(const _char* url, const _char* caption) override {
    sCalls.push_back("im " + ToUtf8(url) + " " + ToUtf8(caption));
  }
  void RenderFrame(FrameWindow&) override { sCalls.push_back("render"); }
};

class ServerInfoCore : public ::testing::Test {
 protected:
  ServerInfoCore() {
    sCalls.clear();
    config.parts.controls = &recorder;
    config.parts.pages = &recorder;
    config.parts.windows = &recorder;
    for (CommandId command : {CommandId::Im, CommandId::User, CommandId::DropDown, CommandId::ServerName}) {
      TitleBarItem item;
      item.command = command;
      item.visibilityMask = kShowNever;
      main.leftItems.Append(std::move(item));
    }
    config.frameWindows[1].reset(new FrameWindow);
    FrameWindow& panel = *config.frameWindows[1];
    panel.parts = &config.parts;
    panel.labels.Append(FrameLabel());
    panel.comboBoxes.Append(FrameComboBox());
    config.imMenuText = u"VIP";
  }
  ~ServerInfoCore() override { config.frameWindows[1].reset(); }
  const TitleBarItem& Item(CommandId command) {
    for (_dword i = 0; i < main.leftItems.Length(); ++i)
      if (main.leftItems[i].command == command) return main.leftItems[i];
    return main.leftItems[0];
  }
  std::string Calls() {
    std::string all;
    for (const std::string& c : sCalls) all += c + ";";
    return all;
  }

  LauncherHost config;
  MainWindow& main = config.mainWindow;
  Recorder recorder;
  Client client{config};
};

TEST_F(ServerInfoCore, AnAcceptedAnswerFillsItemsPanelAndIm) {
  ServerData& data = config.server;
  data.imFlag = u"1";
  data.imUrl = u"http://im/";
  data.userName = u"Ann";
  data.serverName = u"Two";
  data.serverNames.Append(u"One");
  data.serverNames.Append(u"Two");
  data.serverUrls.Append(u"http://g/?sid=1");
  data.serverUrls.Append(u"http://g/?sid=2");
  client.ServerInfoArrived(ClientEvents::ServerInfo::Accepted);
  EXPECT_EQ(ToUtf8(Item(CommandId::Im).url), "http://im/");
  EXPECT_EQ(ToUtf8(Item(CommandId::User).text), "Ann");
  EXPECT_EQ(ToUtf8(Item(CommandId::ServerName).text), "Two");
  for (CommandId command : {CommandId::Im, CommandId::User, CommandId::DropDown, CommandId::ServerName})
    EXPECT_EQ(Item(command).visibilityMask, kShowAlways) << Number(command);
  EXPECT_EQ(ToUtf8(config.frameWindows[1]->labels[0].text), "Two");
  EXPECT_EQ(Calls(), "im http://im/ VIP;render;reset;add One;add Two;select 1;");
}

// Without imFlag the IM address is ignored even though it is set. A current name that is not in
// the list falls back to index 0.
TEST_F(ServerInfoCore, WithoutTheImFlagOrAMatchingName) {
  ServerData& data = config.server;
  data.imUrl = u"http://im/";
  data.serverName = u"Gone";
  data.serverNames.Append(u"One");
  data.serverUrls.Append(u"http://g/?sid=1");
  client.ServerInfoArrived(ClientEvents::ServerInfo::Accepted);
  EXPECT_EQ(ToUtf8(Item(CommandId::Im).url), "");
  EXPECT_EQ(Calls(), "render;reset;add One;select 0;");
}

TEST_F(ServerInfoCore, TheFirstEntryOfTheCurrentServerIsChosen) {
  ServerData& data = config.server;
  data.serverName = u"One";
  for (const _char* name : {u"One", u"Two", u"One"}) {
    data.serverNames.Append(name);
    data.serverUrls.Append(u"http://g/");
  }
  client.ServerInfoArrived(ClientEvents::ServerInfo::Accepted);
  EXPECT_EQ(Calls(), "render;reset;add One;add Two;add One;select 0;");
}

// A rejected answer shows the user and drop-down items only once a server list is there.
TEST_F(ServerInfoCore, RejectedAndImOnlyAnswers) {
  client.ServerInfoArrived(ClientEvents::ServerInfo::Rejected);
  EXPECT_EQ(Item(CommandId::User).visibilityMask, kShowNever);  // no list yet: nothing changes
  config.server.serverNames.Append(u"One");
  config.server.serverUrls.Append(u"http://g/?sid=1");
  client.ServerInfoArrived(ClientEvents::ServerInfo::Rejected);
  EXPECT_EQ(Item(CommandId::User).visibilityMask, kShowAlways);
  EXPECT_EQ(Item(CommandId::DropDown).visibilityMask, kShowAlways);
  config.server.imUrl = u"http://im/short";
  client.ServerInfoArrived(ClientEvents::ServerInfo::ImOnly);
  EXPECT_EQ(ToUtf8(Item(CommandId::Im).url), "http://im/short");
  // Neither rejected answer drew the panel or touched its list. The IM-only answer opened its
  // window without needing imFlag.
  EXPECT_EQ(Calls(), "im http://im/short VIP;");
}

}  // namespace
