// The game platform's helper library and its client object.
#include <windows.h>

#include "core/file.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "core/win32_text.h"
#include "game_session.h"

namespace Zarvo {

namespace {

// The slots of the platform's client object this program uses.
typedef void(__attribute__((thiscall)) * InitialiseSlot)(void* self);
// On 32-bit x86, thiscall passes self in a register and the called function clears the stack, so a
// slot called with another convention or argument list would break the stack.
typedef int(__attribute__((thiscall)) * ConnectSlot)(void* self, const _byte* argument);
typedef int(__attribute__((thiscall)) * ReadySlot)(void* self);
typedef _dword(__attribute__((thiscall)) * SendSlot)(void* self, _dword size, const _byte* message);
typedef void(__attribute__((thiscall)) * HandlerSlot)(void* self, void* handler);
typedef void* (*CreateClientProc)();

// Reads the table of function pointers that the object's first word points to and takes entry
// index. Nothing checks T against the real function, so type and index must be changed together.
template <typename T>
T Slot(void* object, int index) {
  return reinterpret_cast<T>((*static_cast<void***>(object))[index]);
}

// The event handler the platform calls back; this program needs none of
// its events, so every slot does nothing.
class QQGameProcMsgEventHandler final {
 public:
  // The platform calls these by position, so their order and parameters are the contract. A
  // virtual destructor or a new virtual placed before them would shift the slots.
  virtual void OnFirst(void*) {}
  virtual void OnSecond(void*, void*) {}
  virtual void OnThird(void*) {}
  virtual void OnFourth(void*, void*, void*) {}
};
QQGameProcMsgEventHandler sHandler;

}  // namespace

PlatformHelper::~PlatformHelper() {
  if (mModule) FreeLibrary(static_cast<HMODULE>(mModule));
}

bool PlatformHelper::Load(const _char* path) {
  if (mModule) FreeLibrary(static_cast<HMODULE>(mModule));
  mModule = _null;
  mClient = _null;
  WString full(path);
  _dword cut = WString::npos;
  for (_dword i = 0; i < full.Length(); ++i)
    if (full[i] == u'\\' || full[i] == u'/') cut = i;
  if (cut == WString::npos) {
    // A bare name is the program's own folder's, never the current one's.
    full = GetDirectory(GetModulePath()) + u"\\" + full;
  } else {
    WString directory = cut == 0 ? full.Left(1) : full.Left(cut);
    if (!DirectoryExists(directory)) return false;
  }
  // By its full path; the library finds its own dependencies beside it
  // (then in the system's folders), not in the current directory.
  mModule = LoadLibraryExW(W(full), _null, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!mModule && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without those flags
    mModule = LoadLibraryExW(W(full), _null, LOAD_WITH_ALTERED_SEARCH_PATH);
  return mModule != _null;
}

// Needs a Load that returned true. True from here means that a client was created and asked to
// connect; the connect call's own result is not looked at, and Send asks for readiness each time.
bool PlatformHelper::Connect(const _char* arg) {
  auto create = reinterpret_cast<CreateClientProc>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mModule), "CreateClientProcMsgObject")));
  if (!create) {
    Trace(u"[MC] Load QQGameProcMsgHelper function failed!");
    return false;
  }
  void* client = create();
  if (!client) {
    Trace(u"[MC] Create tencent client object failed!");
    return false;
  }
  mClient = client;
  Trace(u"[MC] Create tencent client object Success!");
  Slot<InitialiseSlot>(client, 0)(client);
  // The handler is handed over before connecting. It is a static object, so the pointer stays good
  // after this call returns.
  Slot<HandlerSlot>(client, 5)(client, &sHandler);
  _byte argument[2048];
  BuildConnectArgument(arg, argument);
  Slot<ConnectSlot>(client, 1)(client, argument);
  return true;
}

bool PlatformHelper::Send(_long first, _long second, const _char* text1, const _char* text2) {
  if (!mClient) return false;
  std::vector<_byte> message;
  _dword size = BuildPlatformMessage(first, second, text1, text2, message);
  if (size > message.size()) {
    Trace(u"[MC] Message to tencent client too long (%u bytes)", size);
    return false;
  }
  // A client that is not ready makes Send return false without a log line, and the message is
  // dropped, not queued.
  if (!Slot<ReadySlot>(mClient, 3)(mClient)) return false;
  _dword result = Slot<SendSlot>(mClient, 4)(mClient, size, message.data());
  // Zero is success here; any other value is the error code.
  if (result == 0) {
    Trace(u"[MC] Send msg to tencent client success!");
    return true;
  }
  Trace(u"[MC] Send msg to tencent client failed! Error Code:%u", result);
  return false;
}

}  // namespace Zarvo
