// What the core does with an arrived server-information answer: the IM
// window, the user, drop-down and server-name title-bar items, and the
// drop-down panel's label and server list.
#include "server_info.h"

#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "stage_loop.h"

namespace Zarvo {

namespace {

void RedrawCaption(Client& client) { client.parts.mainWindow->RepaintTitleBar(); }

void OpenIm(Client& client) {
  LauncherHost& config = client.config;
  UpdateTitleBarItems(config.mainWindow, CommandId::Im, config.server.imUrl, u"", kShowAlways);
  // Copies: opening the window runs page code that may change the record.
  WString url = config.server.imUrl, caption = config.imMenuText;
  client.parts.pages->OpenImWindow(url, caption);
}

void FillServerList(Client& client, FrameWindow& panel) {
  const ServerData& data = client.config.server;
  FrameControls& controls = *client.parts.controls;
  if (panel.comboBoxes.Length() == 0) return;
  WindowHandle combo = panel.comboBoxes[0].control;
  controls.ResetCombo(combo);
  // The first entry of the current server's name, else the first entry.
  _long selected = data.serverNames.Length() ? 0 : -1;
  bool matched = false;
  for (_dword i = 0; i < data.serverNames.Length(); ++i) {
    controls.AddComboItem(combo, data.serverNames[i]);
    if (!matched && data.serverNames[i] == data.serverName) {
      selected = _long(i);
      matched = true;
    }
  }
  if (selected >= 0) controls.SelectComboItem(combo, selected);
}

}  // namespace

void ApplyServerInfo(Client& client) {
  LauncherHost& config = client.config;
  const ServerData& data = config.server;
  if (data.imFlag == WString(u"1") && !data.imUrl.Empty()) OpenIm(client);
  MainWindow& main = config.mainWindow;
  UpdateTitleBarItems(main, CommandId::User, u"", data.userName, kShowAlways);
  FrameWindow* panel = FindFrame(config, kDropDownFrame);
  if (panel) {
    SetLabelText(*panel, 0, data.serverName);
    RenderFrame(*panel);
  }
  UpdateTitleBarItems(main, CommandId::DropDown, u"", u"", kShowAlways);
  if (!data.serverName.Empty()) UpdateTitleBarItems(main, CommandId::ServerName, u"", data.serverName, kShowAlways);
  if (panel) FillServerList(client, *panel);
}

void Client::ServerInfoArrived(ServerInfo what) {
  MainWindow& main = config.mainWindow;
  switch (what) {
    case ServerInfo::Accepted:
      ApplyServerInfo(*this);
      RedrawCaption(*this);
      break;
    case ServerInfo::Rejected:
      if (config.server.serverNames.Length()) {
        UpdateTitleBarItems(main, CommandId::User, u"", u"", kShowAlways);
        UpdateTitleBarItems(main, CommandId::DropDown, u"", u"", kShowAlways);
      }
      break;
    case ServerInfo::ImOnly:
      OpenIm(*this);
      RedrawCaption(*this);
      break;
  }
}

}  // namespace Zarvo
