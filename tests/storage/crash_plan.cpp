/*
 * Builds a repeatable run of archive operations, and the files it starts from, out of a seed.
 * Prepare must come first: it fills the target and the packs, and RunOp then applies the list from
 * MakeOps one operation at a time. Calls share only the files in the folder, so two processes
 * given the same seed make the same changes.
 */
#include "crash_plan.h"

#include "core/compress.h"
#include "core/format.h"
#include "core/strings.h"
#include "item_content.h"
#include "storage/hash_archive.h"
#include "storage/item_name.h"
#include "storage/pack_merge.h"

using namespace Zarvo;
using StorageTest::Content;
using StorageTest::NextRandom;

namespace CrashPlan {

namespace {

const int kPool = 48;   // names the operations choose from
const int kPacks = 2;

// Sizes that repeat, so freed chunks get reused exactly and split.
_dword PickLength(_dword& state) {
  // The 0 entry stands for a random length of 1 to 5000, so no item is empty.
  static const _dword kLengths[] = {40, 40, 300, 300, 1200, 0};
  _dword l = kLengths[NextRandom(state) % 6];
  return l ? l : 1 + NextRandom(state) % 5000;
}

std::string PoolName(int i) {
  // Every third name is used in key form.
  std::string plain = "item/" + std::to_string(i);
  if (i % 3 == 0) return ToUtf8(KeyName(MakeNameKey(FromUtf8(plain))));
  return plain;
}

SystemTime Time(_dword n) {
  // Taken from the content seed, not the clock, so a repeated run stores the same time.
  SystemTime t = {2024, 1, 0, 1, 0, 0, 0, 0};
  t.mMinute = _word(n % 60);
  t.mMilliseconds = _word(n % 1000);
  return t;
}

bool WriteTo(HashArchive& a, const std::string& name, _dword seed, _dword length, bool compress) {
  std::string data = Content(seed, length);
  FileData stored;
  if (!stored.Assign(data.data(), _dword(data.size()))) return false;
  if (compress && !Compress(stored, false)) return false;
  return a.WriteItem(FromUtf8(name), stored.Bytes(), stored.Length(), Time(seed));
}

WString PackPath(const WString& dir, int pack) { return Format(u"%ls\\pack%d.fod", dir, pack); }

}  // namespace

WString TargetPath(const WString& dir) { return dir + u"\\target.fod"; }

std::vector<Op> MakeOps(_dword seed) {
  _dword state = seed * 7919u + 13;
  std::vector<Op> ops;
  for (int i = 0; i < 24; ++i) {
    Op op{Op::kWrite, PoolName(int(NextRandom(state) % kPool)), 0, 0, 0};
    // Fixed places, so each pack is merged once; the name drawn above goes unused here.
    if (i == 6 || i == 16) {
      op.mKind = Op::kMerge;
      op.mPack = i == 6 ? 0 : 1;
    } else if (NextRandom(state) % 4 == 0) {
      op.mKind = Op::kDelete;
    } else {
      // Differs for each operation, so old and new content can be told apart: seed 3 at i = 5
      // gives 1305.
      op.mSeed = 1000 + seed * 100 + _dword(i);
      op.mLength = PickLength(state);
    }
    ops.push_back(op);
  }
  return ops;
}

bool Prepare(const WString& dir, _dword seed) {
  _dword state = seed * 104729u + 7;
  // CreateHashArchive refuses a path that exists.
  DeleteFileForced(TargetPath(dir));
  // The crash test computes the end of the table from these 128 slots.
  if (!CreateHashArchive(TargetPath(dir), 128, 1)) return false;
  Lock lock;
  {
    HashArchive target(&lock);
    if (!target.Open(TargetPath(dir), true)) return false;
    for (int i = 0; i < kPool; i += 2)
      if (!WriteTo(target, PoolName(i), seed * 1000 + _dword(i), PickLength(state), false)) return false;
    // Leave a few holes behind.
    for (int i = 0; i < kPool; i += 10) target.DeleteItem(FromUtf8(PoolName(i)));
  }
  for (int p = 0; p < kPacks; ++p) {
    DeleteFileForced(PackPath(dir, p));
    if (!CreateHashArchive(PackPath(dir, p), 128, 1)) return false;
    HashArchive pack(&lock);
    if (!pack.Open(PackPath(dir, p), true)) return false;
    for (int i = 0; i < 20; ++i) {
      // Numbers 48 to 63 become names found only in packs, so a merge can add items as well as
      // replace them.
      int name = int(NextRandom(state) % (kPool + 16));
      std::string n = name < kPool ? PoolName(name) : "pack/" + std::to_string(name);
      if (!WriteTo(pack, n, seed * 5000 + _dword(p * 100 + i), PickLength(state), i % 3 == 0)) return false;
    }
  }
  return true;
}

bool RunOp(const WString& dir, const Op& op, ArchiveWriteGate* gate) {
  // The merge is given paths and must run before the open below, as an archive takes one writer at
  // a time.
  if (op.mKind == Op::kMerge) return MergeHashArchive(PackPath(dir, op.mPack), TargetPath(dir), nullptr, gate);
  Lock lock;
  HashArchive target(&lock, nullptr, gate);
  if (!target.Open(TargetPath(dir), true)) return false;
  if (op.mKind == Op::kDelete) return target.DeleteItem(FromUtf8(op.mName));
  return WriteTo(target, op.mName, op.mSeed, op.mLength, false);
}

}  // namespace CrashPlan
