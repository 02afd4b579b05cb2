// The application singleton: the few process-wide services that native
// callbacks reach without being handed a pointer. The script manager
// registers itself here when it is created and leaves when it is destroyed.
#pragma once

namespace Zarvo {

class IScriptManager;

struct Application {
  IScriptManager* mScriptManager = nullptr;

  static Application& Get() {
    static Application application;
    return application;
  }
};

inline IScriptManager* GetScriptManager() { return Application::Get().mScriptManager; }

}  // namespace Zarvo
