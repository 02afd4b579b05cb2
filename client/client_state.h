// The application core's own state: where the program was started, whether
// it is leaving, and the stage loop's flags. Only the core changes it; the
// parts below report what happened through ClientEvents.
#pragma once

#include "core/wstring.h"
#include "launcher/client_events.h"

namespace Zarvo {

enum class ExitState : _long {
  Running = 0,
  Confirmed = 1,  // the user confirmed quitting
  AtOnce = 2,     // quit without further prompts
  Asking = 3,     // the quit question is open
};

struct ClientState {
  // The current directory as the process found it; never changed.
  WString startDirectory;
  ExitState exitState = ExitState::Running;
  GameStage gameStage = GameStage::None;
  bool gameUrlFound = false;  // the frame stage was ended for the game page
  bool frameShown = false;    // frame window 0 is the stage on screen
  _long refreshCount = 0;     // refreshes in progress
  bool loginDone = false;     // the game reported "logindone"
  _dword loopsRun = 0;        // message loops the stages have run
  bool failed = false;        // the client cannot go on: it ends with exit code 1
  // The page engine module pages needed and did not get; told once the
  // copy step has passed (a hand-over run needs no page).
  WString missingEngine;
  bool pagesNeeded = false;
};

}  // namespace Zarvo
