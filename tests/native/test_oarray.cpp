// OArray: the growth rule, SetLength, and how elements are copied in and destroyed.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/OArray.h"
#include "foundation/OString.h"

using namespace Quillet;

namespace {

// Records copies and destructions; the array must relocate it bitwise.
struct Tracked {
  static std::vector<int>* s_pDestroyed;
  static int s_nCopies;
  int nId;
  explicit Tracked(int p_nId) : nId(p_nId) {}
  Tracked(const Tracked& p_other) : nId(p_other.nId) { ++s_nCopies; }
  ~Tracked() {
    if (s_pDestroyed != nullptr) s_pDestroyed->push_back(nId);
  }
};
std::vector<int>* Tracked::s_pDestroyed = nullptr;
int Tracked::s_nCopies = 0;

}  // namespace

TEST(OArray, GrowthSequence) {
  OArray<int> a;
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetLength(), 0u);
  const std::vector<uint32_t> expected = {4,  8,  12, 16, 20, 24, 28, 32, 36,  40,
                                          45, 50, 56, 63, 70, 78, 87, 97, 109, 122};
  std::vector<uint32_t> seen;
  for (int i = 0; seen.size() < expected.size(); ++i) {
    ASSERT_EQ(a.Add(i), static_cast<uint32_t>(i));
    if (seen.empty() || seen.back() != a.GetCapacity()) seen.push_back(a.GetCapacity());
  }
  EXPECT_EQ(seen, expected);
  for (uint32_t i = 0; i < a.GetLength(); ++i) ASSERT_EQ(a[i], static_cast<int>(i));

  // From 8192 elements on every growth adds 1024 slots.
  OArray<void*> pages;
  pages.SetLength(8254);
  ASSERT_EQ(pages.GetCapacity(), 8254u);
  pages.Add(nullptr);
  EXPECT_EQ(pages.GetCapacity(), 9278u);
  pages.SetLength(9278);
  pages.Add(nullptr);
  EXPECT_EQ(pages.GetCapacity(), 10302u);
}

TEST(OArray, SetLength) {
  OArray<void*> a;
  a.SetLength(100);
  EXPECT_EQ(a.GetCapacity(), 100u);
  EXPECT_EQ(a.GetLength(), 100u);
  void** block = a.GetData();
  a.SetLength(0);
  EXPECT_EQ(a.GetLength(), 0u);
  EXPECT_EQ(a.GetCapacity(), 100u);
  EXPECT_EQ(a.GetData(), block);
  a.SetLength(3);
  EXPECT_EQ(a.GetData(), block);
  a.RemoveAll();
  EXPECT_EQ(a.GetLength(), 0u);
  EXPECT_EQ(a.GetData(), block);

  // Growing by one from a length of 100 takes the step of an eighth (12).
  a.SetLength(100);
  a.SetLength(101);
  EXPECT_EQ(a.GetCapacity(), 112u);
}

TEST(OArray, StringElementsAreIndependentCopies) {
  OArray<OStringW, const OStringW&> a;
  {
    OStringW source(u"first");
    a.Add(source);
    source = u"changed";
    for (int i = 0; i < 40; ++i) a.Add(OStringW::Build(u"s%i", i));  // several relocations
  }
  EXPECT_EQ(std::u16string(a[0]), u"first");
  EXPECT_EQ(a[0].GetCapacity(), 6u);
  EXPECT_EQ(std::u16string(a[40]), u"s39");

  // An element of the array itself may be added while the block has to move.
  while (a.GetLength() < a.GetCapacity()) a.Add(a[0]);
  a.Add(a[1]);
  EXPECT_EQ(std::u16string(a[a.GetLength() - 1]), u"s0");
}

TEST(OArray, DestroysElementsInIndexOrderWithoutRelocationCopies) {
  std::vector<int> destroyed;
  Tracked::s_pDestroyed = &destroyed;
  Tracked::s_nCopies = 0;
  {
    OArray<Tracked, const Tracked&> a;
    for (int i = 0; i < 50; ++i) {
      Tracked t(i);
      a.Add(t);
    }
    EXPECT_EQ(Tracked::s_nCopies, 50);  // one per Add, none when the block moved
    destroyed.clear();                  // the temporaries above
  }
  Tracked::s_pDestroyed = nullptr;
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i);
  EXPECT_EQ(destroyed, expected);
}
