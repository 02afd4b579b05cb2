/*
 * Decides which program files may start and fetches a newer client, the hall program, the plug-in
 * setup program and the server information. Start methods put a download into a slot, whose buffer
 * and progress the job fills; poll methods notice progress reaching 1, drop the job and save or
 * parse the buffer. The hall program has its own slot; the others share mAux one at a time, told
 * apart by kind (2 plug-in setup, 3 server information, 5 new client). KeepTrusted deletes a saved
 * program that MayStartProgram refuses. CheckForUpgrade runs its whole chain in one call, waiting
 * included.
 */
#include "updates.h"

#include "core/compress.h"
#include "core/digest.h"
#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/strings.h"
#include "core/system.h"
#include "launcher/frames.h"
#include "upgrade_rules.h"


namespace Zarvo {

namespace {

const int kReportTimeoutMs = 3000;
// The answers read as text: a server-information answer with its server
// list, a digest (32 characters) or a report's unused answer.
const _dword kServerInfoLimit = 4 * 1024 * 1024;
const _dword kShortAnswerLimit = 64 * 1024;
const _dword kTextChars = 1023;

// Counts from 1 at the first call, so an early reading differs from the 0 that Restart puts into
// stallStart.
_dword NowMs() {
  static const _qword sStart = GetTicks();
  return _dword(TicksToMs(sStart, GetTicks())) + 1;
}

void SetBar(FrameWindow* progress, float fraction) {
  if (progress) SetProgress(*progress, fraction);
}

// Ends at the first zero byte, so bytes after one are not part of the text.
std::string BufferText(const FileData& buffer) {
  std::string text(reinterpret_cast<const char*>(buffer.Bytes()), buffer.Length());
  size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

bool SaveBuffer(FileData& buffer, const _char* target) {
  CreateDirectoryTree(GetDirectory(target));
  // In one step: a reader never sees half a program.
  bool saved = ReplaceFileAtomic(buffer.Bytes(), target, buffer.Length());
  Trace(u"[MC] Save file to %ls, %d", target, saved ? 1 : 0);
  return saved;
}

}  // namespace

// Entry 0 of serverInfo is left out here: it is the address template, which
// StartServerInfoDownload reads itself.
ServerInfoFields ServerInfoFieldsOf(const LauncherConfig& config) {
  ServerInfoFields f;
  f.idName = config.serverInfo[1];
  f.idAltName = config.serverInfo[2];
  f.statusField = config.serverInfo[3];
  f.successValue = config.serverInfo[4];
  f.signTemplate = config.serverInfo[5];
  f.userNameField = config.itemFields.userName;
  f.logoutField = config.itemFields.logoutUrl;
  f.serverNameField = config.itemFields.dropDown[0];
  f.listNameField = config.itemFields.dropDown[1];
  f.listUrlField = config.itemFields.dropDown[2];
  f.imUrlField = config.itemFields.imUrl;
  f.imFlagField = config.itemFields.imSecond;
  return f;
}

// The old job goes first because it was given pointers to this slot's buffer and progress;
// clearing them under a running job would mix two downloads.
void NetUpdates::Slot::Restart(int newKind, const _char* newTarget) {
  job.reset();
  progress = 0.0f;
  stallStart = 0;
  buffer.Reset();
  kind = newKind;
  target = newTarget ? newTarget : u"";
}

NetUpdates::NetUpdates(const TrustLists& lists, MessageLoop& loop) : mLists(lists), mLoop(loop) {}

NetUpdates::NetUpdates(const TrustLists& lists) : NetUpdates(lists, NoMessageLoop()) {}

// The jobs hold pointers into the slots, so they must end before the slots do.
NetUpdates::~NetUpdates() {
  mAux.job.reset();
  mHall.job.reset();
}

// A caller that passes hold keeps the file held after a true answer, so what was judged is what it
// then starts. On refusal the file is closed before returning, which lets KeepTrusted delete it.
bool NetUpdates::MayStartProgram(const _char* path, HeldFile* hold) {
  HeldFile own;
  HeldFile& held = hold ? *hold : own;
  TrustVerdict verdict = held.Judge(path, mLists, false);
  if (verdict == TrustVerdict::Trusted) return true;
  held.Close();
  Error(u"[MC] Refused to start %ls: %ls", path, TrustVerdictText(verdict));
  return false;
}

bool NetUpdates::CheckIntegrity(WString& why) { return CheckIntegrityOf(GetModulePath(), why); }

// The answer is true also for a file that is not on a local drive and for one without a signature,
// both before JudgeFile is asked. The reason in why is written only when the answer is false.
bool NetUpdates::CheckIntegrityOf(const _char* path, WString& why) {
  HeldFile held;
  if (!held.Open(path)) {
    // Started from a share or a removable drive the image is already
    // mapped; there is no local file to judge.
    if (held.OpenFailure() == TrustVerdict::NotLocal) {
      Trace(u"[FG] Integrity of %ls not checked: not on a local drive", path);
      return true;
    }
    why = Format(u"%ls: %ls", path, TrustVerdictText(held.OpenFailure()));
    return false;
  }
  FileExamination found = held.Examine(false);
  if (found.verifyResult == kTrustNoSignature) {
    Trace(u"[FG] Unsigned build: the integrity of %ls is not checked", path);
    return true;
  }
  TrustVerdict verdict = JudgeFile(found, mLists, false);
  if (verdict == TrustVerdict::Trusted) {
    Trace(u"[FG] Integrity of %ls: signed by %ls", path, found.signer.name);
    return true;
  }
  why = Format(u"%ls: %ls", path, TrustVerdictText(verdict));
  return false;
}

bool NetUpdates::KeepTrusted(const _char* path, HeldFile* hold) {
  if (MayStartProgram(path, hold)) return true;
  DeleteFileForced(path);
  return false;
}

// Borrows the buffer and progress of mAux without touching its job, so no auxiliary download may
// be running. The answer is thrown away.
void NetUpdates::SendChannelReport(const _char* url) {
  if (!url || !*url) return;
  Trace(u"[MC] Report to url %ls", url);
  StartDownload(url, &mAux.buffer, kReportTimeoutMs, 0, -1, _null, u"", &mAux.progress, kShortAnswerLimit);
  mAux.progress = 0.0f;
  mAux.buffer.Reset();
}

// Uses mAux like SendChannelReport, under the same condition. The buffer is read right after the
// request, so the digest has to be there by then; otherwise the text is empty or partial and
// IsDigestText has to turn it down.
WString NetUpdates::FetchRemoteDigest(const _char* url) {
  if (!url || !*url) return WString();
  mAux.buffer.Reset();
  Trace(u"[MC] Start download mc md5 from %ls", url);
  mAux.progress = 0.0f;
  StartDownload(url, &mAux.buffer, kReportTimeoutMs, 0, -1, _null, u"", &mAux.progress, kShortAnswerLimit);
  WString text = FromAnsi(BufferText(mAux.buffer));
  mAux.buffer.Reset();
  return text.Length() > kTextChars ? text.Left(kTextChars) : text;
}

void NetUpdates::StartUpgradeDownload(const _char* url, const _char* target) {
  if (!url || !*url) return;
  mAux.Restart(5, target);
  Trace(u"[MC] Start download mc from %ls", url);
  mAux.job = StartDownload(url, &mAux.buffer, 0, 0, -1, _null, u"", &mAux.progress, 0, kPoliteRetry);
}

// True means the caller has something to do: a server answer waits in the buffer, or the new
// client's download is over. For kind 5 a stall also counts as over, so that the upgrade wait
// ends.
bool NetUpdates::PollAuxDownload() {
  if (!mAux.job) return false;
  float progress = mAux.progress.load();
  // A stalled download keeps running until the slot is reused.
  if (StallEnded(progress, mAux.stallStart, NowMs())) return mAux.kind == 5;
  if (progress < 1.0f) return false;
  mAux.job.reset();
  mAux.progress = 0.0f;
  mAux.stallStart = 0;
  // Only programs are written to disk; a server answer stays in the buffer for
  // PollAuxiliaryDownloads.
  if (mAux.kind != 2 && mAux.kind != 5) return true;
  if (!mAux.target.Empty()) {
    WString target = mAux.target;
    mAux.target.Clear();
    Decompress(mAux.buffer);
    bool saved = SaveBuffer(mAux.buffer, target);
    mAux.buffer.Reset();
    // The plug-in setup program is checked as soon as it is here; the new
    // client after its digest.
    if (saved && mAux.kind == 2) KeepTrusted(target);
  }
  // False for the plug-in setup program, so PollAuxiliaryDownloads does not go on to request it
  // again after one that was refused and deleted.
  return mAux.kind == 5;
}

bool NetUpdates::UpgradeIdle(_dword, void* user) {
  NetUpdates& self = *static_cast<NetUpdates*>(user);
  // Drawn before the poll, which sets a finished download's progress back to 0. A full download
  // shows as 0.9.
  SetBar(self.mProgress, self.mAux.progress.load() * 0.9f);
  if (self.PollAuxDownload()) {
    self.mUpgradeDone = true;
    return false;
  }
  return true;
}

// True tells the caller that the new client has been launched with this program's path on its
// command line; every false leaves the current client to carry on.
bool NetUpdates::CheckForUpgrade(LauncherConfig& config) {
  FrameWindow* progress = FindFrame(config, kProgressFrame);
  if (!progress) return false;
  SendChannelReport(config.reportUrl);
  FileData settings;
  // Read after the channel report, which therefore goes out even when upgrades are disabled.
  if (ReadFileData(settings, u"mc.cfg") && UpgradeDisabledByConfig(settings.Bytes(), settings.Length())) {
    Trace(u"[MC] Upgrade disabled by local config");
    SetBar(progress, 0.9f);
    return false;
  }
  WString remote = FetchRemoteDigest(config.mcMd5Url);
  // The digest becomes part of the new file's path below, so an error page or an empty answer must
  // stop here.
  if (!IsDigestText(remote)) {
    Trace(u"[MC] Get mc md5 fail %ls", remote);
    SetBar(progress, 0.9f);
    return false;
  }
  WString self = GetModulePath();
  WString local = DigestToText(FileMd5(self));
  Trace(u"[MC] Local mc md5 %ls, remote mc md5 %ls", local, remote);
  if (remote == local) {
    SetBar(progress, 0.9f);
    return false;
  }
  SetBar(progress, 0.1f);
  WString target = NewExecutablePath(GetUserProfileDir(), config.appName, remote);
  StartUpgradeDownload(config.mcUrl, target);
  // UpgradeIdle reads mProgress and sets mUpgradeDone, so both are prepared before the wait
  // starts.
  mProgress = progress;
  mUpgradeDone = false;
  if (!mLoop.Run(progress->window, &UpgradeIdle, this, true)) {
    // No message loop to wait in: wait here.
    while (mAux.job && UpgradeIdle(0, this)) SleepMs(10);
  }
  mProgress = _null;
  if (!mUpgradeDone) {
    // The loop ended first: the user closed the progress window.
    mAux.job.reset();
    SetBar(progress, 0.9f);
    DeleteFileForced(target);
    return false;
  }
  // The file was decompressed before saving, so the remote digest has to be that of the unpacked
  // program.
  WString got = DigestToText(FileMd5(target));
  if (got != remote) {
    Trace(u"[MC] MC download fail, md5 %ls mismatch %ls", got, remote);
    DeleteFileForced(target);
    SetBar(progress, 0.9f);
    return false;
  }
  // Held from the check until the new client has started.
  HeldFile held;
  if (!KeepTrusted(target, &held)) {
    SetBar(progress, 0.9f);
    return false;
  }
  StartProcess(CopyRelayCommand(held.FinalPath(), config.passArgs, self), _null);
  held.Close();
  SetBar(progress, 0.9f);
  return true;
}

// The previous hall.exe is removed before the download starts, so none is there until a new one
// has been saved.
void NetUpdates::StartHallDownload(LauncherConfig& config) {
  const WString& url = config.hallUrl;
  if (url.Empty()) return;
  const _char* file = u"hall.exe";
  DeleteFileForced(file);
  mHall.Restart(-1, file);
  Trace(u"[MC] Start download hall from %ls", url);
  mHall.job = StartDownload(url, &mHall.buffer, 0, 0, -1, _null, u"", &mHall.progress, 0, kPoliteRetry);
}

// True once, when the program is saved and kept. False means still running, not started, or
// finished but not saved or refused; the job is gone by then, so later calls stay false.
bool NetUpdates::HallDownloadFinished() {
  if (!mHall.job || mHall.progress.load() < 1.0f) return false;
  mHall.job.reset();
  mHall.progress = 0.0f;
  if (mHall.target.Empty()) return true;
  WString target = mHall.target;
  mHall.target.Clear();
  bool saved = SaveBuffer(mHall.buffer, target);
  mHall.buffer.Reset();
  return saved && KeepTrusted(target);
}

// Needs mEvents to be set. The page address is kept in mPageUrl because the full parse needs it
// when the answer arrives.
void NetUpdates::StartServerInfoDownload(LauncherConfig& config, const _char* pageUrl) {
  const WString& urlTemplate = config.serverInfo[0];
  if (urlTemplate.Empty()) return;
  mAux.Restart(3, u"");
  mPageUrl = pageUrl ? pageUrl : u"";
  WString host = CookieHost(urlTemplate);
  WString cookies = mEvents->PageCookies(host);
  if (!cookies.Empty()) Trace(u"[MC] Cookies found for %ls", host);
  WString url = ServerInfoRequestUrl(urlTemplate, config.serverInfo[1], config.serverInfo[2], mPageUrl,
                                     config.serverInfo[5]);
  Trace(u"[MC] Start download server info from %ls", url);
  mAux.job =
      StartDownload(url, &mAux.buffer, 0, 0, -1, _null, cookies, &mAux.progress, kServerInfoLimit, kPoliteRetry);
}

// A file already present is left as it is. One that KeepTrusted deleted is missing, so the next
// call fetches it again.
void NetUpdates::StartPluginSetupDownload(LauncherConfig& config) {
  const WString& url = config.pluginUrl;
  const _char* file = kPluginSetupProgram;
  if (url.Empty()) return;
  if (FileExists(file) && !DirectoryExists(file)) {
    Trace(u"[MC] Plugin file exists %ls", file);
    return;
  }
  mAux.Restart(2, file);
  Trace(u"[MC] Start download plugin from %ls", url);
  mAux.job = StartDownload(url, &mAux.buffer, 0, 0, -1, _null, u"", &mAux.progress, 0, kPoliteRetry);
}

// The answer is taken out of mAux before the plug-in download at the end restarts that slot. With
// the full parse a rejected answer is reported too; with the short one an event is sent only when
// an IM address was found. The plug-in download follows in either case.
void NetUpdates::PollAuxiliaryDownloads(LauncherConfig& config) {
  int kind = mAux.kind;
  if (!PollAuxDownload()) return;
  Trace(u"[MC] Server data done");
  if (kind == 3) {
    std::string answer = BufferText(mAux.buffer);
    mAux.buffer.Reset();
    Trace(u"[MC] Server data: %ls", FromUtf8(answer));
    ServerInfoFields fields = ServerInfoFieldsOf(config);
    ClientEvents& events = *mEvents;
    if (UsesFullParse(fields)) {
      bool accepted = FullParse(answer, fields, mPageUrl, config.server);
      events.ServerInfoArrived(accepted ? ClientEvents::ServerInfo::Accepted : ClientEvents::ServerInfo::Rejected);
    } else if (ShortParse(answer, fields, config.server) && !config.server.imUrl.Empty()) {
      events.ServerInfoArrived(ClientEvents::ServerInfo::ImOnly);
    }
  }
  StartPluginSetupDownload(config);
}

}  // namespace Zarvo
