/*
 * Steps through a block on a helper thread while its owner goes on; each non-null Start needs
 * exactly one Stop, which joins the thread and frees the record.
 */
#include "chunk_preparer.h"

#include "memory_platform.h"
#include "thread_platform.h"

namespace Zarvo {

namespace {
const size_t kStepBytes = 2 * 1024 * 1024;
}

ChunkPreparer* ChunkPreparer::Start(_byte* bytes, size_t length) {
  if (length < kMinimumBytes || !MemoryPlatform::CanPopulate()) return _null;
  ChunkPreparer* preparer = new ChunkPreparer;
  preparer->mBytes = bytes;
  preparer->mLength = length;
  // Created suspended, so mThread is stored before Run begins.
  preparer->mThread = ThreadPlatform::NewSuspendedThread(Run, preparer, _null);
  if (!preparer->mThread) {
    delete preparer;
    return _null;
  }
  ThreadPlatform::ResumeThread(preparer->mThread);
  return preparer;
}

void ChunkPreparer::Stop() {
  mCancel.store(true);
  ThreadPlatform::JoinThread(mThread);
  delete this;
}

void ChunkPreparer::Run(void* parameter) {
  ChunkPreparer* self = static_cast<ChunkPreparer*>(parameter);
  // Cancelling is noticed between steps, so Stop waits for at most the current one.
  for (size_t at = 0; at < self->mLength && !self->mCancel.load(); at += kStepBytes) {
    // Cuts the last step to fit: 17 MiB takes eight full steps and one of 1 MiB.
    size_t step = self->mLength - at < kStepBytes ? self->mLength - at : kStepBytes;
    if (!MemoryPlatform::PopulateForWriting(self->mBytes + at, step)) break;
  }
}

}  // namespace Zarvo
