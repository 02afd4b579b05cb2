// A seeded sequence of archive operations: writes, deletes and pack merges
// on "target.fod" in a folder. The kill test runs it in a child process and
// again in the test itself to know what every item held between operations.
#pragma once

#include <string>
#include <vector>

#include "core/wstring.h"
#include "storage/hash_archive.h"

namespace CrashPlan {

struct Op {
  enum Kind { kWrite, kDelete, kMerge } mKind;
  std::string mName;  // plain or key-form
  _dword mSeed;       // kWrite: content seed
  _dword mLength;     // kWrite: content length
  int mPack;          // kMerge: which pack
};

std::vector<Op> MakeOps(_dword seed);
// Writes target.fod with the starting items and the packs the ops merge.
bool Prepare(const Zarvo::WString& dir, _dword seed);
// One operation, opening and closing the target as the client would; gate:
// what the target's writes ask first.
bool RunOp(const Zarvo::WString& dir, const Op& op, Zarvo::ArchiveWriteGate* gate = nullptr);
Zarvo::WString TargetPath(const Zarvo::WString& dir);

}  // namespace CrashPlan
