#include "pack_merge.h"

#include "core/log.h"
#include "hash_archive.h"
#include "resource_manager.h"

namespace Zarvo {

namespace {

struct MergeState {
  IResourceManager* mManager;
  IDataArchive* mPack;
  IDataArchive* mInto;
  MergeCounts mCounts;
};

bool MergeOne(const _char* name, void* user1, void*) {
  MergeState& m = *static_cast<MergeState*>(user1);
  IDataStream* stream = m.mPack->OpenItem(name);
  if (!stream) {
    ++m.mCounts.mSkipped;
    return true;
  }
  FileData buffer;
  if (!stream->ReadAll(buffer, true)) {
    ++m.mCounts.mSkipped;
    m.mManager->ReleaseStream(stream);
    return true;
  }
  if (m.mInto->WriteItem(name, buffer.Bytes(), buffer.Length(), stream->Time())) {
    ++m.mCounts.mWritten;
  } else {
    if (!m.mCounts.mFailed++) m.mCounts.mProblem = static_cast<HashArchive*>(m.mInto)->Problem();
  }
  m.mManager->ReleaseStream(stream);
  return true;
}

}  // namespace

bool MergeHashArchive(const _char* packPath, const _char* intoPath, MergeCounts* counts, ArchiveWriteGate* gate) {
  // A manager someone else made stays theirs to destroy.
  const bool ours = GetResourceManager() == _null;
  MergeState m{CreateResourceManager(), _null, _null, MergeCounts()};
  ResourceManager* manager = static_cast<ResourceManager*>(m.mManager);
  // The target is not touched (nor waited for) when the pack does not open.
  m.mPack = m.mManager->OpenHashArchive(u"", packPath, false);
  if (!m.mPack) {
    m.mCounts.mUnopened = MergeCounts::kPack;
    m.mCounts.mProblem = manager->LastOpenProblem();
  } else {
    m.mInto = manager->OpenHashArchive(u"", intoPath, true, gate);
    if (!m.mInto) {
      m.mCounts.mUnopened = MergeCounts::kTarget;
      m.mCounts.mProblem = manager->LastOpenProblem();
    }
  }
  bool ok = m.mPack && m.mInto;
  if (ok) {
    m.mCounts.mDamaged = static_cast<HashArchive*>(m.mPack)->DamageFound().Total();
    _long items = m.mPack->Enumerate(MergeOne, &m, _null);
    m.mCounts.mItems = items > 0 ? _dword(items) : 0;
    // Each item is written whole or not at all; the rest of the archive stays.
    if (m.mCounts.mFailed)
      TraceAndError(u"[RM] Merge into %ls: %d of %d items not written", intoPath, int(m.mCounts.mFailed),
                    int(m.mCounts.mItems));
  }
  m.mManager->CloseArchive(m.mPack);
  m.mManager->CloseArchive(m.mInto);
  if (ours) DestroyResourceManager();
  if (counts) *counts = m.mCounts;
  return ok;
}

}  // namespace Zarvo
