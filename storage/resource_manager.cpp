#include "resource_manager.h"

#include "core/log.h"
#include "hash_archive.h"

namespace Zarvo {

static ResourceManager* sResourceManager = _null;

IResourceManager* GetResourceManager() { return sResourceManager; }

IResourceManager* CreateResourceManager() {
  if (sResourceManager) return sResourceManager;
  sResourceManager = new ResourceManager();
  Trace(u"[KL] ResourceManager Created");
  return sResourceManager;
}

void DestroyResourceManager() { delete sResourceManager; }

ResourceManager::ResourceManager() : mLockWaitMs(HashArchive::kDefaultLockWaitMs) {}

ResourceManager::~ResourceManager() {
  const _long live = mStreams.Live();
  if (live != 0) {
    WString dashes;
    for (int i = 0; i < 76; ++i) dashes += u'-';
    TraceAndError(u"%ls", dashes);
    TraceAndError(u"[RD] Caution! DataStream leaks : %d", live);
    TraceAndError(u"%ls", dashes);
  } else {
    Trace(u"[RD] Congratulations! No data stream leaks!");
  }
  for (IDataArchive* archive : mArchives) delete archive;
  mArchives.Clear();
  mStreams.OrphanAll();
  if (sResourceManager == this) sResourceManager = _null;
}

IDataArchive* ResourceManager::OpenHashArchive(const _char* name, const _char* path, bool writable) {
  return OpenHashArchive(name, path, writable, _null);
}

IDataArchive* ResourceManager::OpenHashArchive(const _char* name, const _char* path, bool writable,
                                               ArchiveWriteGate* gate) {
  WString givenName(name ? name : u""), givenPath(path ? path : u"");
  HashArchive* archive = new HashArchive(&mLock, &mStreams, gate);
  archive->SetArchiveName(givenName);
  if (archive->Open(givenPath, writable, mLockWaitMs)) {
    mArchives.Append(archive);
    Trace(u"[RM] Open hash archive successful : %ls => %ls", givenPath, givenName);
    return archive;
  }
  mLastOpenProblem = archive->Problem();
  TraceAndError(u"[RM] Open hash archive failed : %ls => %ls", givenPath, givenName);
  delete archive;
  return _null;
}

void ResourceManager::CloseArchive(IDataArchive*& archive) {
  _dword index = mArchives.IndexOf(archive);
  if (index != 0xFFFFFFFFu) {
    delete archive;
    mArchives.RemoveAt(index);
  }
  archive = _null;
}

IDataStream* ResourceManager::AddStreamReference(IDataStream* stream) {
  if (!stream) return _null;
  LockOwner owner(mLock);
  static_cast<DataStream*>(stream)->AddReference();
  return stream;
}

bool ResourceManager::ReleaseStream(IDataStream*& stream) {
  if (!stream) return false;
  LockOwner owner(mLock);
  DataStream* s = static_cast<DataStream*>(stream);
  stream = _null;
  if (s->DropReference() > 0) return false;
  delete s;
  return true;
}

}  // namespace Zarvo
