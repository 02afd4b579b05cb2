// The running executable's own copies: the copy in the data folder made at
// every start, and the two hand-over steps of a self-upgrade ("/copy old":
// overwrite the old executable and start it with "/delete new"; "/delete
// new": remove the downloaded copy).
#pragma once

#include "core/system.h"
#include "launcher/launcher_config.h"

namespace Zarvo {

// "<current directory>\<exeName>": written from the running executable when
// it differs (the shortcut then points there); nothing when it is the
// running executable itself.
void InstallSelfCopy(LauncherConfig& config);
// Unless oldPath already holds the same bytes, writes the running
// executable over it, retrying for up to 3000 ms, and starts
// "<old> <passArgs> /delete <self>". True when that copy was started. The
// loop keeps the windows answering while it waits.
bool ReplaceOldExecutable(const LauncherConfig& config, MessageLoop& loop, const _char* oldPath);
// Deletes path, retrying for up to 3000 ms while another process holds it.
void DeleteDownloadedExecutable(const LauncherConfig& config, MessageLoop& loop, const _char* path);

// What the copy step may overwrite: an executable whose version resource
// names this product (ours, non-empty) or, as its original file name, the
// edition's executable (any case). Anything else was not made by this
// client's relay.
bool MayOverwriteOldExecutable(const VersionNames& old, const VersionNames& own, const _char* exeName);
// What the delete step may remove: a download of the relay,
// "<profile>\zarvo\<appName>\<appName>[<32 hex digits>].exe" (any case).
bool IsRelayDownload(const _char* path, const _char* profile, const _char* appName);

// The command line of the hand-over back to the old path:
// "\"<old>\" <passArgs> /delete <new>" (two blanks when passArgs is empty).
WString DeleteRelayCommand(const _char* oldPath, const _char* passArgs, const _char* newPath);

}  // namespace Zarvo
