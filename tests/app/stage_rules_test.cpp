// The stage machine's transitions, as a table.
#include <gtest/gtest.h>

#include "client/stage_rules.h"

using namespace Zarvo;

TEST(StageMachine, EveryTransition) {
  const ExitState running = ExitState::Running, confirmed = ExitState::Confirmed;
  const GameStage none = GameStage::None, found = GameStage::AddressFound, complete = GameStage::ParametersComplete;
  const McType unknown = McType(7);
  struct Case {
    Stage from;
    McType mcType;
    GameStage gameStage;
    ExitState exitState;
    bool loopRan;
    Stage to;
  } cases[] = {
      // A pass begins with the stage mcType names, unless the client is leaving.
      {Stage::Choose, McType::Frame, none, running, true, Stage::Frame},
      {Stage::Choose, McType::Web, none, running, true, Stage::Web},
      {Stage::Choose, McType::Game, none, running, true, Stage::DirectGame},
      {Stage::Choose, McType::Web, none, confirmed, true, Stage::End},
      {Stage::Choose, McType::Frame, none, ExitState::AtOnce, true, Stage::End},
      // An mcType without a stage goes straight to the game-window decision.
      {Stage::Choose, unknown, none, running, true, Stage::BetweenStages},
      {Stage::Choose, unknown, complete, running, true, Stage::GameWindow},
      // After a stage: the game window once the parameters are complete, or
      // for the script's own game; else the clean-up.
      {Stage::Frame, McType::Frame, complete, running, true, Stage::GameWindow},
      {Stage::Frame, McType::Frame, found, running, true, Stage::BetweenStages},
      {Stage::Web, McType::Web, complete, running, true, Stage::GameWindow},
      {Stage::Web, McType::Web, none, running, true, Stage::BetweenStages},
      {Stage::Web, McType::Frame, none, running, true, Stage::BetweenStages},  // switched to the frame stage
      {Stage::DirectGame, McType::Game, none, running, true, Stage::GameWindow},
      {Stage::DirectGame, McType::Game, none, confirmed, true, Stage::GameWindow},
      {Stage::GameWindow, McType::Web, complete, running, true, Stage::BetweenStages},
      // After the clean-up the next pass, unless no message loop ran in this one.
      {Stage::BetweenStages, McType::Web, none, running, true, Stage::Choose},
      {Stage::BetweenStages, McType::Web, none, confirmed, true, Stage::Choose},
      {Stage::BetweenStages, McType::Web, none, running, false, Stage::End},
      {Stage::End, McType::Web, none, running, true, Stage::End},
  };
  for (const Case& c : cases) {
    StageFacts facts;
    facts.mcType = c.mcType;
    facts.gameStage = c.gameStage;
    facts.exitState = c.exitState;
    facts.loopRan = c.loopRan;
    EXPECT_EQ(NextStage(c.from, facts), c.to)
        << "from " << int(c.from) << " mcType " << int(c.mcType) << " game stage " << int(c.gameStage) << " exit "
        << int(c.exitState) << " loop " << c.loopRan;
  }
}
