// The application core's own process-wide state: where the program was
// started, whether it is leaving, and the stage loop's flags.
#pragma once

#include "core/wstring.h"

namespace Zarvo {

// exitState values.
namespace ExitState {
enum : _long {
  Running = 0,
  Confirmed = 1,  // the user confirmed quitting
  AtOnce = 2,     // quit without further prompts
  Asking = 3,     // the quit question is open
};
}

struct AppState {
  // The current directory as the process found it; never changed.
  WString startDirectory;
  _long exitState = ExitState::Running;
  // 0 no game yet, 1 a page reached a game address, 2 game parameters complete
  _long gameStage = 0;
  bool gameUrlFound = false;  // the frame stage was ended for the game page
  bool frameShown = false;    // frame window 0 is the stage on screen
  _long refreshCount = 0;     // refreshes in progress
  bool loginDone = false;     // the game reported "logindone"
};

AppState& App();
// Back to the state of a fresh process (tests run the client more than once).
void ResetAppState();

}  // namespace Zarvo
