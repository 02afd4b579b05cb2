// The resource manager: owns the open archives and counts the streams read
// from them, all under one lock. At most one exists at a time; while it does
// it is registered and GetResourceManager finds it.
#pragma once

#include "core/array.h"
#include "core/lock.h"
#include "data_archive.h"

namespace Zarvo {

class ArchiveWriteGate;  // hash_archive.h

class IResourceManager {
 public:
  // Reports unreleased streams and closes every archive still open.
  virtual ~IResourceManager() = default;
  // name is normalised as the archive's name; null when the file does not
  // open as an archive.
  virtual IDataArchive* OpenHashArchive(const _char* name, const _char* path, bool writable) = 0;
  // Closes and destroys an archive of this manager; the pointer becomes null.
  virtual void CloseArchive(IDataArchive*& archive) = 0;
  virtual IDataStream* AddStreamReference(IDataStream* stream) = 0;
  // Drops one reference; true when that destroyed the stream. The caller's
  // pointer becomes null either way.
  virtual bool ReleaseStream(IDataStream*& stream) = 0;
};

class ResourceManager : public IResourceManager {
 public:
  ResourceManager();
  ~ResourceManager() override;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  IDataArchive* OpenHashArchive(const _char* name, const _char* path, bool writable) override;
  // The same, the archive asking gate (null: nothing) before each write; the
  // caller keeps it alive while the archive is open.
  IDataArchive* OpenHashArchive(const _char* name, const _char* path, bool writable, ArchiveWriteGate* gate);
  void CloseArchive(IDataArchive*& archive) override;
  IDataStream* AddStreamReference(IDataStream* stream) override;
  bool ReleaseStream(IDataStream*& stream) override;

  _long LiveStreams() const { return mStreams.Live(); }
  _dword ArchiveCount() const { return mArchives.Length(); }
  // How long a writable open waits for another writer of the file.
  void SetLockWait(_dword ms) { mLockWaitMs = ms; }
  // Why the last OpenHashArchive that failed did so, in words a user knows.
  const WString& LastOpenProblem() const { return mLastOpenProblem; }

 private:
  Lock mLock;
  _dword mLockWaitMs;
  WString mLastOpenProblem;
  Array<IDataArchive*> mArchives;  // opening order; owned
  StreamRegistry mStreams;  // the live-stream count
};

IResourceManager* GetResourceManager();
// The registered manager, or a new one ("[KL] ResourceManager Created").
IResourceManager* CreateResourceManager();
// Destroys the registered manager, if any.
void DestroyResourceManager();

}  // namespace Zarvo
