/*
 * Feeds a budget of three navigations per 1000 ms with invented times and compares the verdicts,
 * so nothing sleeps or depends on the clock. Each table row runs on a new budget and may reset it
 * midway, as the owner's navigation does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/navigation_budget.h"

using Zarvo::NavigationBudget;
typedef NavigationBudget::Verdict Verdict;

namespace {

struct BudgetCase {
  const char* mName;
  std::vector<int> mAtMs;           // when the page starts each navigation
  std::vector<Verdict> mExpected;
  // The default -1 equals no index, so such a case never resets.
  int mResetBefore = -1;            // the owner navigates before this one
};

TEST(NavigationBudgetTest, APageNavigatesItselfOnlySoOftenWithinTheWindow) {
  const Verdict A = Verdict::Allowed, R = Verdict::Refused, F = Verdict::FirstRefused;
  // Three navigations within 1000 ms.
  const BudgetCase cases[] = {
      {"within the budget", {0, 10, 20}, {A, A, A}},
      {"a loop", {0, 1, 2, 3, 4, 5}, {A, A, A, F, R, R}},
      {"the window moves on", {0, 1, 2, 3, 1000, 1001, 1002, 1003}, {A, A, A, F, A, A, A, F}},
      {"only those within the window count", {0, 600, 900, 1000, 1100}, {A, A, A, A, F}},
      {"refused ones do not count", {0, 1, 2, 3, 500, 999, 1000}, {A, A, A, F, R, R, A}},
      {"the owner's navigation starts afresh", {0, 1, 2, 3, 4, 5, 6}, {A, A, A, F, A, A, A}, 4},
      {"slow refreshes never meet it", {0, 400, 800, 1200, 1600, 2000, 2400}, {A, A, A, A, A, A, A}},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.mName);
    NavigationBudget budget(3, 1000);
    NavigationBudget::TimePoint start;
    std::vector<Verdict> got;
    for (size_t i = 0; i < c.mAtMs.size(); ++i) {
      if (int(i) == c.mResetBefore) budget.Reset();
      // A navigation exactly 1000 ms old no longer counts: after 0, 600 and 900, the one at 1000
      // is allowed, but at 1100 the budget is full.
      got.push_back(budget.Take(start + std::chrono::milliseconds(c.mAtMs[i])));
    }
    EXPECT_EQ(got, c.mExpected);
  }
}

}  // namespace
