// The updates part: the self-upgrade check and its download, the channel
// report, the server-information request and answer, the plug-in setup and
// "hall.exe" downloads, and the trust rule for every program downloaded.
//
// Trust rule (core/trust.h): a downloaded program (the new client,
// "zarvosetup.exe", "hall.exe") is started only when its signature verifies
// and its signer's key is pinned; it is checked right after it arrives (a
// file that fails is deleted and the reason logged with its path) and again
// through the handle held while it is started. The new client must also
// match the published digest.
#pragma once

#include "download.h"
#include "launcher/launcher_config.h"
#include "server_info.h"

namespace Zarvo {

// The field names and checks of the server-information answer, as the
// scripts declared them.
ServerInfoFields ServerInfoFieldsOf(const LauncherConfig& config);

class NetUpdates : public UpdatesRole {
 public:
  // lists: whose downloaded programs may start; the program hands in the
  // loader's lists, so one build setting pins the keys for both.
  // loop: the message loop the upgrade's progress window waits in (without
  // one the upgrade waits where it is).
  NetUpdates(const TrustLists& lists, MessageLoop& loop);
  explicit NetUpdates(const TrustLists& lists);
  ~NetUpdates() override;

  void Connect(ClientEvents& events) override { mEvents = &events; }
  bool CheckForUpgrade(LauncherConfig& config) override;
  void PrepareUpgradeCheck() override;
  void StartHallDownload(LauncherConfig& config) override;
  bool HallDownloadFinished() override;
  // StopPendingDownload stays the stand-in's: the job stopped between stages
  // is the loader's; the shared slot's server-information download, started
  // while the game page's parameters are awaited, must live on into the
  // game stage that polls it.
  void StartServerInfoDownload(LauncherConfig& config, const _char* pageUrl) override;
  void StartPluginSetupDownload(LauncherConfig& config) override;
  void PollAuxiliaryDownloads(LauncherConfig& config) override;
  bool MayStartProgram(const _char* path, HeldFile* hold = _null) override;
  // The running executable: signed, its signature must verify and its
  // signer's key be pinned; an unsigned build passes with one log line.
  bool CheckIntegrity(WString& why) override;
  // The same for the file at path (the tests' way in).
  bool CheckIntegrityOf(const _char* path, WString& why);

  // The steps, for the tests.
  void SendChannelReport(const _char* url);
  WString FetchRemoteDigest(const _char* url);
  void StartUpgradeDownload(const _char* url, const _char* target);
  // True when the shared slot's wait is over: a finished download (written
  // to its file for the plug-in setup and the upgrade), or a stalled one.
  bool PollAuxDownload();
  float AuxProgress() const { return mAux.progress.load(); }
  bool HallPending() const { return mHall.job != nullptr; }
  bool AuxPending() const { return mAux.job != nullptr; }

 private:
  struct Slot {
    WorkerThreadPtr job;
    ProgressValue progress{0.0f};
    FileData buffer;
    WString target;
    int kind = -1;
    _dword stallStart = 0;
    void Restart(int newKind, const _char* newTarget);
  };
  static bool UpgradeIdle(_dword elapsedMs, void* user);
  // Deletes path unless it may be started.
  bool KeepTrusted(const _char* path, HeldFile* hold = _null);

  Slot mAux, mHall;
  TrustLists mLists;
  MessageLoop& mLoop;
  ClientEvents* mEvents = &NoClientEvents::Get();
  WString mPageUrl;     // the game page of the last server-information request
  bool mUpgradeDone = false;
  FrameWindow* mProgress = _null;
};

}  // namespace Zarvo
