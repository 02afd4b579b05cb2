// The bounds of the scripted page engine, per page. Each one met logs one
// "[MC]" line and stops that page's scripts (or leaves the rest unloaded, or
// the navigation unstarted), never the client.
#pragma once

#include <cstddef>

#include "core/base.h"

namespace Zarvo {

struct PageLimits {
  // Below the second in which the client's windows must answer: a task runs
  // on the user-interface thread.
  _dword mScriptMsPerTask = 500;
  size_t mHeapBytes = 64u << 20;      // the page and its frames together
  size_t mDocumentBytes = 4u << 20;
  int mScriptsPerPage = 256;          // script elements of the page and its frames
  size_t mPageBytes = 16u << 20;      // its documents and scripts together
  int mFrameDepth = 4;       // nested frame levels below the page
  int mFramesPerPage = 32;
  int mTimers = 256;         // live timers per document
  // Navigations a page (or one of its frames) starts by itself within
  // mSelfNavigationMs; more in that time are not started.
  int mSelfNavigations = 10;
  _dword mSelfNavigationMs = 5000;
  bool mNetwork = true;      // false: every transfer fails at once (fuzzing)
};

}  // namespace Zarvo
