#include <gtest/gtest.h>

#include "core/format.h"
#include "core/strings.h"

using namespace Zarvo;

TEST(Format, CutsAt8191) {
  WString big;
  for (int i = 0; i < 9000; ++i) big += u'x';
  EXPECT_EQ(Format(u"%ls", big).Length(), 8191u);
}
