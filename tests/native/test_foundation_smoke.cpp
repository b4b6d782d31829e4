/*
 * Checks that Build joins two wide strings into an exact block: 4 characters and capacity 5.
 */
#include <gtest/gtest.h>

#include "foundation/OString.h"

using namespace Quillet;

TEST(OStringSmoke, BuildJoinsRootAndName) {
  OStringW s = OStringW::Build(u"%s\\%s", u"C:", u"x");
  EXPECT_EQ(s.GetLength(), 4u);
  EXPECT_EQ(s.GetCapacity(), 5u);
  EXPECT_EQ(std::u16string(s), u"C:\\x");
}
