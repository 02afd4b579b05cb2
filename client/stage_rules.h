// The stage machine of the stage loop as one plain function: which step
// comes after the one that just ended, from what the steps left behind. The
// stage loop runs a step, then asks NextStage; nothing else moves the stage.
#pragma once

#include "client_state.h"
#include "launcher/launcher_config.h"

namespace Zarvo {

enum class Stage {
  Choose,         // a pass begins: the stage mcType names, or the end
  Frame,          // the launcher frame window with its pages
  Web,            // the start page in the main window
  DirectGame,     // a game the script started: the loader prepared
  GameWindow,     // the game in the main window
  BetweenStages,  // the clean-up after every pass
  End,            // the stage loop is over
};

// What the step that just ended left behind.
struct StageFacts {
  McType mcType = McType::Web;
  GameStage gameStage = GameStage::None;
  ExitState exitState = ExitState::Running;
  bool loopRan = true;  // a message loop ran in this pass (BetweenStages)
};

// The step after current. After the frame, web or direct-game stage the
// game window follows when the game page's parameters are complete or the
// script started the game, else the clean-up. A pass that ran no message
// loop ends the stages: it would only come round again at once.
Stage NextStage(Stage current, const StageFacts& facts);

}  // namespace Zarvo
