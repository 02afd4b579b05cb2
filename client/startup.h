// The client from start-up to shutdown: command line, plug-in checks, the
// script host with _launcher, frame window 0, the scripts, the data folder,
// logging, the copy or upgrade step, the start-up work, the stage loop and
// the shutdown, in that order.
#pragma once

#include "client.h"

namespace Zarvo {

// Runs the client on host.config (its settings) with parts: the windows,
// pages, game, updates and plug-ins it is made of (their stand-ins where
// parts leaves them). commandLine: the text after the program name. Returns
// the exit code: 0 after a normal shutdown, 1 when a script called abort or
// the integrity check failed.
int RunClient(LauncherHost& host, const ClientParts& parts, const _char* commandLine);
// The same on a client made by the caller over a host (its parts in
// host.parts), whose state the caller can read afterwards.
int RunClient(Client& client, const _char* commandLine);

}  // namespace Zarvo
