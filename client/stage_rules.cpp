#include "stage_rules.h"

namespace Zarvo {

namespace {

// After a stage the game window follows once the game page's parameters
// are complete, or for a game the script started.
Stage GameOrCleanUp(const StageFacts& facts) {
  bool game = facts.gameStage == GameStage::ParametersComplete || facts.mcType == McType::Game;
  return game ? Stage::GameWindow : Stage::BetweenStages;
}

}  // namespace

Stage NextStage(Stage current, const StageFacts& facts) {
  switch (current) {
    case Stage::Choose:
      if (facts.exitState != ExitState::Running) return Stage::End;
      switch (facts.mcType) {
        case McType::Frame:
          return Stage::Frame;
        case McType::Web:
          return Stage::Web;
        case McType::Game:
          return Stage::DirectGame;
        default:
          return GameOrCleanUp(facts);  // no stage of its own
      }
    case Stage::Frame:
    case Stage::Web:
    case Stage::DirectGame:
      return GameOrCleanUp(facts);
    case Stage::GameWindow:
      return Stage::BetweenStages;
    case Stage::BetweenStages:
      if (!facts.loopRan) return Stage::End;
      return Stage::Choose;
    case Stage::End:
      break;
  }
  return Stage::End;
}

}  // namespace Zarvo
