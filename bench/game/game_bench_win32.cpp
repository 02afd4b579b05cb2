// The game's own cost, measured in one process under the same conditions as
// a bare program doing the same work:
//   game_tick_overhead  CPU time per game frame of the client's game tick
//                       with the demo loader, against a bare loop that loads
//                       the same DLL and calls _ZarvoUpdate/_ZarvoRender
//                       from the same message loop;
//   cached_loader_start from "parameters complete" to the first
//                       _ZarvoRender with a cached, signed loader, against
//                       WinVerifyTrust (verify and close) + LoadLibraryW +
//                       create/update/render on the same file.
// Rounds alternate between the two; the medians are printed as BENCH lines.
//     game_bench.exe BIN_DIR WORK_DIR
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/file.h"
#include "core/strings.h"
#include "core/win32_text.h"
#include "game/game_session.h"

using namespace Zarvo;

namespace {

const int kRounds = 7;
const int kFrames = 400;

double CpuMs() {
  FILETIME create, exit, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &create, &exit, &kernel, &user);
  auto ms = [](const FILETIME& t) { return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0; };
  return ms(kernel) + ms(user);
}

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TrustLists Lists() {
  TrustLists lists;
  lists.publishers = BuiltInTrustLists().publishers;
  lists.support = u"bench";
  return lists;
}

HWND Host() {
  return CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

WString Copy(const WString& from, const WString& dir, int n) {
  WString to = dir + u"\\" + FromUtf8("loader" + std::to_string(n) + ".lod");
  CopyFileTo(from, to);
  return to;
}

// The core's one answer the game needs here: its window, a plain child of
// the host like the bare program's.
class ViewEvents : public NoClientEvents {
 public:
  WindowHandle GameViewNeeded(WindowHandle parent, _long width, _long height) override {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, int(width), int(height),
                           static_cast<HWND>(parent), nullptr, GetModuleHandleW(nullptr), nullptr);
  }
};

// The bare program's calls.
struct Bare {
  HMODULE module = nullptr;
  ZarvoUpdateProc update = nullptr;
  ZarvoRenderProc render = nullptr;
  ZarvoDeleteProc destroy = nullptr;
  HWND window = nullptr;
  bool Load(const WString& path, HWND host, bool verify) {
    if (verify) {
      WINTRUST_FILE_INFO file = {};
      file.cbStruct = sizeof file;
      file.pcwszFilePath = W(path);
      WINTRUST_DATA data = {};
      data.cbStruct = sizeof data;
      data.dwUIChoice = WTD_UI_NONE;
      data.fdwRevocationChecks = WTD_REVOKE_NONE;
      data.dwUnionChoice = WTD_CHOICE_FILE;
      data.pFile = &file;
      data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
      // Verify and close, as the client does: Wine answers the one-step
      // cached action with success without looking at the file.
      data.dwStateAction = WTD_STATEACTION_VERIFY;
      GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
      LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
      data.dwStateAction = WTD_STATEACTION_CLOSE;
      WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
      if (result != 0) return false;
    }
    module = LoadLibraryW(W(path));
    if (!module) return false;
    auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    auto create = reinterpret_cast<ZarvoCreateProc>(get("_ZarvoCreate"));
    update = reinterpret_cast<ZarvoUpdateProc>(get("_ZarvoUpdate"));
    render = reinterpret_cast<ZarvoRenderProc>(get("_ZarvoRender"));
    destroy = reinterpret_cast<ZarvoDeleteProc>(get("_ZarvoDelete"));
    window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 620, 440, host, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SetFocus(window);
    return create && update && render && destroy && create(window, u"", u"", u"", 1);
  }
  void Frame() {
    Pump();
    if (update(window, 16)) render(window);
  }
  ~Bare() {
    if (destroy) destroy(window);
    if (window) DestroyWindow(window);
    if (module) FreeLibrary(module);
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  WString bin = U(argv[1]), work = U(argv[2]);
  CreateDirectoryTree(work);
  WString signedLoader = bin + u"\\loader_signed.dll";
  HWND host = Host();
  LauncherHost launcher;
  LauncherConfig& config = launcher.config;
  int n = 0;
  std::vector<double> tickClient, tickBare, startClient, startBare;
  for (int round = 0; round < kRounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      bool client = (side == 0) == (round % 2 == 0);
      WString path = Copy(signedLoader, work, n++);
      if (client) {
        Win32Game game(config, NoMessageLoop(), Lists(), u"");
        ViewEvents events;
        game.Connect(events);
        // The cached copy with its digest, as after a download.
        WString cached = work + u"\\zarvo3d.lod";
        CopyFileTo(path, cached);
        double t0 = NowMs();
        game.Loader().State().loaderFile = cached;
        game.Loader().SetLoaderSource(u"http://cdn.invalid/zarvo3d.lod", DigestToText(FileMd5(cached)));
        HWND window = static_cast<HWND>(game.ShowGameWindow(host));
        SetFocus(window);
        while (!game.Loader().State().firstFrameShown) game.GameTick();
        startClient.push_back(NowMs() - t0);
        double c0 = CpuMs();
        for (int f = 0; f < kFrames; ++f) {
          Pump();
          game.GameTick();
        }
        tickClient.push_back((CpuMs() - c0) * 1000.0 / kFrames);
        DestroyWindow(window);
        game.DestroyGameWindow();
      } else {
        double t0 = NowMs();
        Bare bare;
        if (!bare.Load(path, host, true)) {
          std::fprintf(stderr, "the bare program could not load %s\n", ToUtf8(path).c_str());
          return 1;
        }
        bare.Frame();
        startBare.push_back(NowMs() - t0);
        double c0 = CpuMs();
        for (int f = 0; f < kFrames; ++f) bare.Frame();
        tickBare.push_back((CpuMs() - c0) * 1000.0 / kFrames);
      }
    }
  }
  double tc = Median(tickClient), tb = Median(tickBare), sc = Median(startClient), sb = Median(startBare);
  std::printf("BENCH game_tick_overhead ours=%.1fus peer=%.1fus ratio=%.2f goal=<=1.2\n", tc, tb, tc / tb);
  std::printf("BENCH cached_loader_start ours=%.1fms peer=%.1fms ratio=%.2f goal=<=1.5\n", sc, sb, sc / sb);
  std::fflush(stdout);
  DestroyWindow(host);
  return 0;
}
