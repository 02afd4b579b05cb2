// The loader module before and while the game runs: where it comes from (a
// local file, the cache folder or a download with host rotation), its
// digest, the trust check (signature and publisher, or an accepted digest)
// that comes before a single byte of it runs, loading and its exports, the
// block list, and unloading. Also the two file jobs on the cache folder:
// copying an old installation out of the browser's virtualised store and
// installing a preload pack.
//
// Everything runs on the user-interface thread; only the HTTP transfers run
// on worker threads, which write the progress values and the buffer.
#pragma once

#include "core/file.h"
#include "loader_rules.h"
#include "net/download.h"
#include "net/request_handle.h"

namespace Zarvo {

// The seven exports (C calling convention; texts are UTF-16).
typedef int (*ZarvoCreateProc)(void* window, const _char*, const _char*, const _char*, int);
typedef void (*ZarvoDeleteProc)(void* window);
typedef void (*ZarvoSetupProc)(const _char* name, const _char* value);
typedef int (*ZarvoUpdateProc)(void* window, _dword elapsedMs);
typedef void (*ZarvoRenderProc)(void* window);
typedef intptr_t (*ZarvoMessageProc)(void* window, _dword code, uintptr_t a1, uintptr_t a2);
typedef float (*ZarvoProgressProc)();

struct LoaderExports {
  ZarvoCreateProc create = _null;
  ZarvoDeleteProc destroy = _null;
  ZarvoSetupProc setup = _null;
  ZarvoUpdateProc update = _null;
  ZarvoRenderProc render = _null;
  ZarvoMessageProc message = _null;
  ZarvoProgressProc progress = _null;  // optional, never called
};

// The loader state shared by the loader and the game session.
struct LoaderState {
  void* gameWindow = _null;
  void* topWindow = _null;
  WString sourceUrl;
  WString expectedDigest;
  WString loaderFile;
  long long sizeMB = 0;  // the needed size the loader file was placed by; bounds its download
  bool deleteAtExit = false;
  bool rejected = false;
  ProgressValue blockListProgress{0.0f};
  int focusState = -1;
  void* module = _null;
  LoaderExports exports;
  bool firstFrameShown = false;
  WString errorText;  // kept across resets
  _dword lastTick = 0;
  ProgressValue downloadProgress{0.0f};
  RequestHandleOwner requestHandle;  // carries "Host:", made once
  FileData downloadBuffer;
  // After what its worker writes to and uses, so it stops before they go.
  WorkerThreadPtr downloadJob;
  _dword attemptStart = 0;
  _dword hostIndex = 0;
  Array<WString> hosts;
  Array<WString> parameterNames, parameterValues;
  // A complete download is checked once; a new download clears it.
  bool downloadChecked = false;
  // The download job is the block list's (after loading).
  bool blockListRunning = false;
};

class GameLoader {
 public:
  typedef _dword (*Clock)();
  GameLoader(TrustLists lists, WString blockListUrl, Clock clock = _null);
  ~GameLoader();
  GameLoader(const GameLoader&) = delete;
  GameLoader& operator=(const GameLoader&) = delete;

  LoaderState& State() { return mState; }
  const TrustLists& Lists() const { return mLists; }

  // "install.inf" when it names an existing folder, else a drive with more
  // than sizeMB free (written to "install.inf").
  WString SelectCacheFolder(const _char* appName, long long sizeMB);
  // Makes the folder current and the loader file "<folder>\zarvo3d.lod".
  // sizeMB chooses the drive; downloadMB (sizeMB when negative) bounds the
  // download.
  void PrepareLoaderPath(const _char* appName, long long sizeMB, bool useCurrentPath, long long downloadMB = -1);
  void SetLoaderSource(const _char* url, const _char* digest);
  void AddGameParameter(const _char* name, const _char* value);
  // True when the loader file is ready without a download (otherwise one
  // is started).
  bool CheckCachedLoader();
  void StartLoaderDownload();
  // True when a verified download has just been written to the loader file.
  bool PollLoaderDownload();
  // Trust check, load, exports, create, setup; true when all of that worked.
  bool LoadLoader();
  void StartBlockListDownload();
  // True when the block list has just rejected the loader (it is unloaded).
  bool CheckBlockList();
  void UnloadLoader();
  void ReleaseLoader();
  // Sets the state back (frees nothing; ReleaseLoader frees first).
  void ResetLoaderState();
  // Through _ZarvoMessage when a frame was shown, the export exists and the
  // loader is not rejected; 0 otherwise.
  intptr_t SendLoaderMessage(_dword code, uintptr_t a1, uintptr_t a2);
  bool Loaded() const { return mState.module != _null; }
  _dword Now() const { return mClock(); }

 private:
  // The trust check through the held file; false sets the error text.
  bool Trusted(HeldFile& held, const WString& path);

  TrustLists mLists;
  WString mBlockListUrl;
  Clock mClock;
  WString mHost;  // the source URL's host, for the "Host:" header and rotation
  LoaderState mState;
};

// Copies an earlier installation out of the browser's virtualised store
// into dataFolder when the program was started from it, with a desktop
// shortcut named title when the script asked for shortcuts.
void MigrateFromVirtualStore(const _char* appName, const _char* dataFolder, const _char* startDirectory,
                             const _char* title, bool shortcutEnabled);
// The preload pack in folder pack (relative to the current directory) into
// dataFolder; false only when a ".fod" merge could not open an archive.
bool InstallPreloadPack(const _char* pack, const _char* dataFolder);

}  // namespace Zarvo
