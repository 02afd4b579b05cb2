#include "resource_manager.h"

#include "core/log.h"
#include "hash_archive.h"

namespace Zarvo {

static ResourceManager* sResourceManager = _null;

IResourceManager* getResourceManager() { return sResourceManager; }

IResourceManager* createResourceManager() {
  if (sResourceManager) return sResourceManager;
  sResourceManager = new ResourceManager();
  Trace(u"[KL] ResourceManager Created");
  return sResourceManager;
}

void destroyResourceManager() { delete sResourceManager; }

ResourceManager::ResourceManager() : mLockWaitMs(HashArchive::kDefaultLockWaitMs) {}

ResourceManager::~ResourceManager() {
  const _long live = mStreams.live();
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
  mStreams.orphanAll();
  if (sResourceManager == this) sResourceManager = _null;
}

IDataArchive* ResourceManager::openHashArchive(const _char* name, const _char* path, bool writable) {
  return openHashArchive(name, path, writable, _null);
}

IDataArchive* ResourceManager::openHashArchive(const _char* name, const _char* path, bool writable,
                                               ArchiveWriteGate* gate) {
  WString givenName(name ? name : u""), givenPath(path ? path : u"");
  HashArchive* archive = new HashArchive(&mLock, &mStreams, gate);
  archive->setArchiveName(givenName);
  if (archive->open(givenPath, writable, mLockWaitMs)) {
    mArchives.Append(archive);
    Trace(u"[RM] Open hash archive successful : %ls => %ls", givenPath, givenName);
    return archive;
  }
  mLastOpenProblem = archive->problem();
  TraceAndError(u"[RM] Open hash archive failed : %ls => %ls", givenPath, givenName);
  delete archive;
  return _null;
}

void ResourceManager::closeArchive(IDataArchive*& archive) {
  _dword index = mArchives.IndexOf(archive);
  if (index != 0xFFFFFFFFu) {
    delete archive;
    mArchives.RemoveAt(index);
  }
  archive = _null;
}

IDataStream* ResourceManager::addStreamReference(IDataStream* stream) {
  if (!stream) return _null;
  LockOwner owner(mLock);
  static_cast<DataStream*>(stream)->addReference();
  return stream;
}

bool ResourceManager::releaseStream(IDataStream*& stream) {
  if (!stream) return false;
  LockOwner owner(mLock);
  DataStream* s = static_cast<DataStream*>(stream);
  stream = _null;
  if (s->dropReference() > 0) return false;
  delete s;
  return true;
}

}  // namespace Zarvo
