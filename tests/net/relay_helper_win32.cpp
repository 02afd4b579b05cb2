// A stand-in client for the hand-over test: it runs the same copy step the
// client runs at start-up (upgrade check, "/copy old" or "/delete new"),
// with the updates part, and writes what each process did to a log file.
//
// Environment: RELAY_LOG (log file), RELAY_MD5 and RELAY_EXE (published
// digest and client), RELAY_APP (application name), RELAY_PASSARGS; with
// RELAY_HALL it fetches "hall.exe" from there instead and starts it as the
// frame-window hook does, once it has arrived and passed.
#include <windows.h>

#include <cstdio>

#include "client/self_copy.h"
#include "core/digest.h"
#include "core/file.h"
#include "core/format.h"
#include "core/strings.h"
#include "core/system.h"
#include "launcher/frames.h"
#include "net/updates.h"



namespace {

using namespace Zarvo;

WString Env(const _char* name) {
  WString value;
  GetEnv(name, value);
  return value;
}

void Note(const WString& line) {
  WString path = Env(u"RELAY_LOG");
  FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(path.Str()), L"ab");
  if (!f) return;
  std::string text = ToUtf8(Format(u"%d %ls\n", int(GetCurrentProcessId()), line));
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// The text after the program's name, as the client's "cmd" is.
const wchar_t* ArgumentText() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  if (*p == L' ') ++p;
  return p;
}

WString After(const WString& text, const _char* word) {
  _dword at = text.IndexOf(word);
  if (at == WString::npos) return WString();
  WString rest = text.SubString(at + StrLen(word));
  return rest.Trim(u" ");
}

}  // namespace

int wmain() {
  LauncherHost host;
  LauncherConfig& config = host.config;
  WString args = reinterpret_cast<const _char*>(ArgumentText());
  config.passArgs = Env(u"RELAY_PASSARGS");
  config.appName = Env(u"RELAY_APP");
  config.mcMd5Url = Env(u"RELAY_MD5");
  config.mcUrl = Env(u"RELAY_EXE");
  Note(Format(u"start [%ls] self %ls", args, DigestToText(FileMd5(GetModulePath()))));
  // The build's lists: its test certificate's key.
  NetUpdates updates(BuiltInTrustLists());
  host.parts.updates = &updates;
  WString hall = Env(u"RELAY_HALL"), setup = Env(u"RELAY_SETUP");
  if (args.IndexOf(u"/setuprun") != WString::npos) {
    Note(u"setup running");
  } else if (!setup.Empty()) {
    // The plug-in setup program: fetched into "zarvosetup.exe", checked when
    // it arrives, and started, held, as the dispatcher starts it.
    config.pluginUrl = setup;
    updates.StartPluginSetupDownload(config);
    for (int i = 0; i < 3000 && updates.AuxPending(); ++i) {
      updates.PollAuxDownload();
      SleepMs(10);
    }
    HeldFile held;
    bool may = FileExists(kPluginSetupProgram) && updates.MayStartProgram(kPluginSetupProgram, &held);
    if (may) StartProcess(Format(u"%ls /setuprun", QuoteArgument(held.FinalPath())), _null);
    held.Close();
    Note(Format(u"setup kept %d started %d", FileExists(kPluginSetupProgram) ? 1 : 0, may ? 1 : 0));
  } else if (args.IndexOf(u"/hold ") != WString::npos) {
    // "/hold <ms> <path>": keeps the file open without sharing it for
    // writing or deleting, as a running program holds its executable.
    WString rest = After(args, u"/hold ");
    _dword blank = rest.IndexOf(u' ');
    _dword ms = _dword(ParseInt(rest.Left(blank)));
    WString path = rest.SubString(blank + 1);
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.Str()), GENERIC_READ, FILE_SHARE_READ, _null,
                              OPEN_EXISTING, 0, _null);
    Note(Format(u"holding %d", file != INVALID_HANDLE_VALUE ? 1 : 0));
    SleepMs(ms);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    Note(u"released");
  } else if (args.IndexOf(u"/hallrun") != WString::npos) {
    Note(u"hall running");
  } else if (!hall.Empty()) {
    config.hallUrl = hall;
    updates.StartHallDownload(config);
    // Until it has arrived (and passed) or was refused.
    bool arrived = false;
    while (!arrived && updates.HallPending()) {
      arrived = updates.HallDownloadFinished();
      if (!arrived) SleepMs(10);
    }
    HeldFile held;
    bool may = arrived && updates.MayStartProgram(u"hall.exe", &held);
    if (may) StartProcess(Format(u"%ls /hallrun", QuoteArgument(held.FinalPath())), _null);
    held.Close();
    Note(Format(u"hall arrived %d started %d", arrived ? 1 : 0, may ? 1 : 0));
    // A second poll never reports it again.
    Note(Format(u"hall again %d", updates.HallDownloadFinished() ? 1 : 0));
  } else if (args.IndexOf(u"/copy ") != WString::npos) {
    bool started = ReplaceOldExecutable(config, *host.parts.loop, After(args, u"/copy "));
    Note(Format(u"copy-step %d", started ? 1 : 0));
  } else if (args.IndexOf(u"/delete ") != WString::npos) {
    WString path = After(args, u"/delete ");
    DeleteDownloadedExecutable(config, *host.parts.loop, path);
    Note(Format(u"delete-step gone %d", FileExists(path) ? 0 : 1));
  } else {
    config.frameWindows[kProgressFrame].reset(new FrameWindow);
    config.frameWindows[kProgressFrame]->progressBars.Append(FrameProgressBar());
    bool started = updates.CheckForUpgrade(config);
    Note(Format(u"upgrade %d", started ? 1 : 0));
  }
  config.frameWindows[kProgressFrame].reset();
  return 0;
}
