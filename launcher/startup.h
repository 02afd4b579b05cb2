// The client from start-up to shutdown: command line, plug-in checks, the
// script host with _launcher, frame window 0, the scripts, the data folder,
// logging, the copy or upgrade step, the start-up work, the stage loop and
// the shutdown, in that order. The windows, pages, downloads and the game
// are reached through Services() (app_services.h).
#pragma once

#include "core/wstring.h"

namespace Zarvo {

// commandLine: the text after the program name. Returns the exit code: 0
// after a normal shutdown, 1 when a script called abort or the integrity
// check failed. Needs the one LauncherConfig to exist.
int RunClient(const _char* commandLine);

}  // namespace Zarvo
