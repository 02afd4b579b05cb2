// How many navigations a page may start by itself (scripts, form sends,
// refreshes) within a time window, so a page that reloads or redirects
// itself without end cannot keep the client loading. The owner's own
// navigations start the count afresh.
#pragma once

#include <chrono>
#include <deque>

#include "core/base.h"

namespace Zarvo {

class NavigationBudget {
 public:
  typedef std::chrono::steady_clock::time_point TimePoint;
  enum class Verdict {
    Allowed,
    Refused,       // the budget is spent and was spent already
    FirstRefused,  // the first refusal since the last allowed navigation
  };

  NavigationBudget(int count, _dword windowMs) : mCount(count), mWindow(std::chrono::milliseconds(windowMs)) {}
  // One navigation the page starts at now.
  Verdict Take(TimePoint now);
  void Reset();

 private:
  int mCount;
  std::chrono::milliseconds mWindow;
  std::deque<TimePoint> mRecent;  // the allowed ones within the window
  bool mRefusing = false;
};

}  // namespace Zarvo
