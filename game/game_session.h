// The game part of the Windows client: waits for the game page's
// parameters, runs the game window with its loading screen, drives the
// loader frame by frame from the game tick and passes messages to it, talks
// to the platform helper and installs preload packs.
#pragma once

#include <memory>

#include "launcher/launcher_config.h"
#include "loader.h"

namespace Zarvo {

// The helper library "QQGameProcMsgHelper.dll" with its client object.
// Destroying it unloads the library (the client object is the library's).
class PlatformHelper final : public HelperLibrary {
 public:
  ~PlatformHelper() override;
  // Unloads a library held; loads path with its directory made current for
  // the load. False when path's directory does not exist or loading fails.
  bool Load(const _char* path);
  // Makes a client object and connects it with arg; false with a log line.
  bool Connect(const _char* arg);
  bool Send(_long first, _long second, const _char* text1, const _char* text2);
  bool HasClient() const { return mClient != _null; }

 private:
  void* mModule = _null;
  void* mClient = _null;
};

class Win32Game final : public GameRole {
 public:
  // loop: the message loop the game runs in.
  Win32Game(LauncherConfig& config, MessageLoop& loop, TrustLists lists, WString blockListUrl,
            GameLoader::Clock clock = _null);
  Win32Game(LauncherConfig& config, MessageLoop& loop);
  ~Win32Game() override;
  Win32Game(const Win32Game&) = delete;
  Win32Game& operator=(const Win32Game&) = delete;

  void Connect(ClientEvents& events) override { mEvents = &events; }
  void MigrateFromVirtualStore(const MigrationJob& job) override;
  GameParameterVerdict ReadGameParameters(const Array<PageParameter>& found, const _char* url) override;
  void PrepareDirectGame(LauncherConfig& config) override;
  void RunGameWindow(LauncherConfig& config, WindowHandle parent) override;
  void ReleaseLoader() override;
  void DestroyGameWindow() override;
  bool CreatePlatformClient(LauncherConfig& config, const _char* arg) override;
  bool InstallPreloadPack(LauncherConfig& config, const _char* dir) override;
  intptr_t SendLoaderMessage(_dword code, uintptr_t a1, uintptr_t a2) override;
  void AskGameToRefresh() override;
  bool SendPlatformMessage(LauncherConfig& config, _long first, _long second, const _char* text1,
                           const _char* text2) override;
  void RefreshDirectGame(LauncherConfig& config) override;
  WindowHandle GameWindowHandle() override;
  void SetGameWindowShown(bool show) override;
  void FocusGameWindow() override;
  void FitGameWindow(_long width, _long height) override;
  void ResetParameterWait() override { mWaitStart = 0; }
  void GameWindowGoing(WindowHandle window) override;
  _dword GameLoopsRun() const override { return mLoopsRun; }
  bool GameRunning() override;

  // The steps of a session, for the stage loop and the tests.
  // Makes the game window under parent (the creation runs InitGameWindow and
  // LoadLoader), or initialises an existing one again.
  void* ShowGameWindow(void* parent);
  bool InitGameWindow(void* window);
  void RunGameFrame();
  bool GameTick();
  // The loading screen (drawn until the first frame, and while refused).
  void DrawLoadingScreen(_dword elapsedMs);
  void* GameWindow() const { return mLoader.State().gameWindow; }
  GameLoader& Loader() { return mLoader; }
  const GameLoader& Loader() const { return mLoader; }

 private:
  struct Graphics;
  void ReleaseGraphics();

  LauncherConfig& mConfig;
  MessageLoop& mLoop;
  ClientEvents* mEvents = &NoClientEvents::Get();
  mutable GameLoader mLoader;
  void* mWindow = _null;  // the game window this part made
  _dword mWaitStart = 0;
  _dword mLoopsRun = 0;
  std::unique_ptr<Graphics> mGraphics;
};

}  // namespace Zarvo
