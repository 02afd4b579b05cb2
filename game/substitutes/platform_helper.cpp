// A stand-in for the game platform's helper library: CreateClientProcMsgObject
// makes a client object whose slots record what the client calls into the
// file named by ZARVO_HELPER_LOG; every sent message is also written whole
// to that name with ".msg" appended (the last one).
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void Log(const char* format, ...) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("ZARVO_HELPER_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  FILE* file = std::fopen(path, "ab");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

class ClientObject {
 public:
  virtual void Initialise() { Log("slot0"); }
  virtual int Connect(const char* argument) {
    Log("slot1 [%s]", argument);
    return 0;
  }
  virtual void Unused() { Log("slot2"); }
  virtual int Ready() {
    Log("slot3");
    return 1;
  }
  virtual unsigned Send(unsigned size, const unsigned char* message) {
    Log("slot4 %u", size);
    char path[MAX_PATH + 8];
    DWORD n = GetEnvironmentVariableA("ZARVO_HELPER_LOG", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    std::strcat(path, ".msg");
    if (FILE* file = std::fopen(path, "wb")) {
      std::fwrite(message, 1, size, file);
      std::fclose(file);
    }
    return 0;
  }
  virtual void SetHandler(void* handler) { Log("slot5 %d", handler != nullptr); }
};

}  // namespace

extern "C" __declspec(dllexport) void* CreateClientProcMsgObject() {
  Log("create");
  return new ClientObject;
}
