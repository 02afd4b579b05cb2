// Maps the pages of a large fresh block for writing on a helper thread, ahead
// of the writer: a first write to fresh memory costs a page fault per page,
// as much as the transfer itself for a big answer on a fast link.
#pragma once

#include <atomic>

#include "core/base.h"

namespace Zarvo {

class ChunkPreparer {
 public:
  // Blocks smaller than this are not worth a thread.
  static const size_t kMinimumBytes = 16 * 1024 * 1024;

  // Null when the block is small, the system cannot map pages ahead, or no
  // thread is available; the block is then simply faulted in as written.
  static ChunkPreparer* Start(_byte* bytes, size_t length);
  // Ends the helper and frees this record; call before the block is freed
  // or handed on.
  void Stop();

 private:
  ChunkPreparer() = default;
  static void Run(void* parameter);

  _byte* mBytes = _null;
  size_t mLength = 0;
  std::atomic<bool> mCancel{false};
  void* mThread = _null;
};

}  // namespace Zarvo
