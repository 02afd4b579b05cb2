// Merging one hash archive into another: how a preload pack joins the
// player's cached pack.
#pragma once

#include "core/wstring.h"

namespace Zarvo {

struct MergeCounts {
  _dword mItems = 0;    // live items of the pack
  _dword mWritten = 0;  // written into the target
  _dword mSkipped = 0;  // could not be opened or read
  _dword mFailed = 0;   // read, but the write failed
  _dword mDamaged = 0;  // records of the pack refused as damaged: not merged
  // When the merge did not run: which archive did not open (the pack is
  // opened first, the target only after it).
  enum Unopened { kNone, kPack, kTarget } mUnopened = kNone;
  WString mProblem;  // why that open or the first failed write failed
};

// Opens packPath read-only and intoPath writable through the resource
// manager, writes every item of the pack (decompressed, under its key-form
// name, with its time) into the target, closes both and destroys the manager.
// False only when one of the two cannot be opened; an item that cannot be
// read is skipped and a failed write is only counted. gate: what the
// target's writes ask first (null: nothing).
class ArchiveWriteGate;
bool MergeHashArchive(const _char* packPath, const _char* intoPath, MergeCounts* counts = _null,
                      ArchiveWriteGate* gate = _null);

}  // namespace Zarvo
