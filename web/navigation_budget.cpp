/*
 * Limits navigations with a sliding window: allowed times drop out once the window has passed, and
 * refused attempts are not recorded, so they never prolong the refusal.
 */
#include "navigation_budget.h"

namespace Zarvo {

NavigationBudget::Verdict NavigationBudget::Take(TimePoint now) {
  while (!mRecent.empty() && now - mRecent.front() >= mWindow) mRecent.pop_front();
  if (int(mRecent.size()) >= mCount) {
    bool first = !mRefusing;
    mRefusing = true;
    return first ? Verdict::FirstRefused : Verdict::Refused;
  }
  mRecent.push_back(now);
  mRefusing = false;
  return Verdict::Allowed;
}

void NavigationBudget::Reset() {
  mRecent.clear();
  mRefusing = false;
}

}  // namespace Zarvo
