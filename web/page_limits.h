// The bounds of the scripted page engine, per page. Each one met logs one
// "[MC]" line and stops that page's scripts (or leaves the rest unloaded),
// never the client.
#pragma once

#include <cstddef>

#include "core/base.h"

namespace Zarvo {

struct PageLimits {
  _dword mScriptMsPerTask = 2000;
  size_t mHeapBytes = 64u << 20;
  size_t mDocumentBytes = 4u << 20;
  int mFrameDepth = 4;       // nested frame levels below the page
  int mFramesPerPage = 32;
  int mTimers = 256;         // live timers per document
  bool mNetwork = true;      // false: every transfer fails at once (fuzzing)
};

}  // namespace Zarvo
