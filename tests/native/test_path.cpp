// Path functions over both styles; every row runs through the wide and the narrow form.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Path.h"

using namespace Quillet;
using Path::Style;

namespace {

struct Row {
  const char* input;
  const char* expected;
};

std::u16string Wide(const char* p_s) { return std::u16string(p_s, p_s + std::strlen(p_s)); }

std::string Trace(Style p_style, const char* p_input) {
  return std::string(p_style == Style::Windows ? "windows: [" : "posix: [") + p_input + "]";
}

void ExpectCanonical(Style p_style, const Row& p_row) {
  SCOPED_TRACE(Trace(p_style, p_row.input));
  OStringW w(Wide(p_row.input).c_str());
  uint32_t capacity = w.GetCapacity();
  Path::PathCanonicalizeW(w, p_style);
  EXPECT_EQ(std::u16string(w), Wide(p_row.expected));
  EXPECT_EQ(w.GetLength(), std::strlen(p_row.expected));
  EXPECT_EQ(w.GetCapacity(), capacity);

  OStringA a(p_row.input);
  Path::PathCanonicalizeA(a, p_style);
  EXPECT_EQ(std::string(a), p_row.expected);
  EXPECT_EQ(a.GetLength(), std::strlen(p_row.expected));

  // The buffer form, in a buffer exactly as long as the input: the text never grows.
  std::u16string buffer = Wide(p_row.input);
  Path::PathCanonicalizeW(buffer.data(), p_style);
  EXPECT_EQ(std::u16string(buffer.c_str()), Wide(p_row.expected));
}

}  // namespace

TEST(Path, CanonicalizeWindows) {
  const Row rows[] = {
      {R"(C:\a\b\..\c)", R"(C:\a\c)"},
      {R"(C:\a\.\b)", R"(C:\a\b)"},
      {R"(C:\a\b\.)", R"(C:\a\b)"},
      {R"(C:\a\b\..)", R"(C:\a)"},
      {R"(C:\..)", R"(C:\)"},
      {R"(C:\..\x)", R"(C:\x)"},
      {R"(C:\a\..\..\b)", R"(C:\b)"},
      {R"(C:\a\b\c\..\..\d)", R"(C:\a\d)"},
      {R"(C:\a\b\.\..\c)", R"(C:\a\c)"},
      {R"(C:\.)", R"(C:)"},
      {R"(.\a\b)", R"(a\b)"},
      {R"(..\a)", R"(a)"},
      {R"(a\..\..\b)", R"(b)"},
      {R"(a\..)", ""},
      {R"(..)", ""},
      {R"(.)", R"(.)"},
      {R"(\..\x)", R"(\x)"},
      {R"(\a\..\b)", R"(\b)"},
      {R"(\\server\share\a\..\b)", R"(\\server\share\a\..\b)"},
      {R"(\\server\share\a\.\b)", R"(\\server\share\a\b)"},
      {R"(\\server\share\..)", R"(\\server\share)"},
      {R"(\\?\C:\a\..\b)", R"(\\?\C:\a\..\b)"},
      {R"(\\?\C:\a\.\b)", R"(\\?\C:\a\b)"},
      {R"(C:\a\\b)", R"(C:\a\b)"},
      {R"(a\\\\b)", R"(a\b)"},
      {R"(C:\\x)", R"(C:\\x)"},
      {R"(C:\a\b\\..\c)", R"(C:\a\b\c)"},
      {R"(C:\a\...\b)", R"(C:\a\...\b)"},
      {R"(C:\a\..x\b)", R"(C:\a\..x\b)"},
      // A drive form shorter than its root stays as it is.
      {"C:", "C:"},
      {"", ""},
      {R"(C:\)", R"(C:\)"},
      {R"(\\srv)", R"(\\srv)"},
  };
  for (const Row& row : rows) ExpectCanonical(Style::Windows, row);
}

TEST(Path, CanonicalizePosix) {
  const Row rows[] = {
      {"/a/b/../c", "/a/c"},
      {"/..", "/"},
      {"/../x", "/x"},
      {"/a/..", "/"},
      {"a/../..", ""},
      {"a/../../b", "b"},
      {"//x", "/x"},
      {"///", "/"},
      {"/a//b", "/a/b"},
      {"/a/b//../c", "/a/c"},
      {"/a/b/", "/a/b/"},
      {"/a/b/../", "/a/"},
      {"/a/./b/.", "/a/b"},
      {"/.", "/"},
      {"/./.", "/"},
      {"./a", "a"},
      {".", "."},
      {"..", ""},
      {"/", "/"},
      {"", ""},
      {"/a\\..\\b", "/a\\..\\b"},
      {"C:/..", ""},
      {"/a/...", "/a/..."},
  };
  for (const Row& row : rows) ExpectCanonical(Style::Posix, row);
}

TEST(Path, IsRelative) {
  struct Case {
    Style style;
    const char* path;
    int expected;
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\x)", 0}, {Style::Windows, "C:", 0},      {Style::Windows, "c:x", 0},
      {Style::Windows, R"(\\srv)", 0}, {Style::Windows, R"(\x)", 1},   {Style::Windows, "x", 1},
      {Style::Windows, "", 1},         {Style::Windows, R"(..\x)", 1}, {Style::Windows, ":x", 1},
      {Style::Windows, "/x", 1},       {Style::Posix, "/x", 0},        {Style::Posix, "/", 0},
      {Style::Posix, "x", 1},          {Style::Posix, "", 1},          {Style::Posix, "../x", 1},
      {Style::Posix, "C:/x", 1},       {Style::Posix, R"(\\srv)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.path));
    EXPECT_EQ(Path::PathIsRelativeW(Wide(c.path).c_str(), c.style), c.expected);
    EXPECT_EQ(Path::PathIsRelativeA(c.path, c.style), c.expected);
  }
}

TEST(Path, Combine) {
  struct Case {
    Style style;
    const char* first;
    const char* second;
    const char* expected;
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\dir)", "x", R"(C:\dir\x)"},
      {Style::Windows, R"(C:\dir\)", "x", R"(C:\dir\x)"},
      {Style::Windows, "", "x", "x"},
      {Style::Windows, R"(C:\dir)", R"(\x)", R"(C:\dir\\x)"},
      {Style::Windows, "C:", "x", R"(C:\x)"},
      {Style::Windows, "a", "", R"(a\)"},
      {Style::Windows, "a", R"(..\C:\b)", R"(a\..\C:\b)"},
      {Style::Posix, "/dir", "x", "/dir/x"},
      {Style::Posix, "/dir/", "x", "/dir/x"},
      {Style::Posix, "/", "x", "/x"},
      {Style::Posix, "", "x", "x"},
      {Style::Posix, "/dir", "/x", "/dir//x"},
      {Style::Posix, "a", "", "a/"},
      {Style::Posix, "a\\", "x", "a\\/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.first) + " + [" + c.second + "]");
    OStringW w = Path::_PathCombineW(Wide(c.first).c_str(), Wide(c.second).c_str(), c.style);
    EXPECT_EQ(std::u16string(w), Wide(c.expected));
    EXPECT_EQ(w.GetCapacity(), w.GetLength() + 1);
    OStringA a = Path::_PathCombineA(c.first, c.second, c.style);
    EXPECT_EQ(std::string(a), c.expected);
    EXPECT_EQ(a.GetCapacity(), a.GetLength() + 1);
  }
}

TEST(Path, CombineThenCanonicalizeResolvesAUserPath) {
  OStringW s(u"../x/./y");
  if (Path::PathIsRelativeW(s)) s = Path::_PathCombineW(u"/home/u", s);
  Path::PathCanonicalizeW(s);
  Path::PathRemoveBackslashW(s);
  EXPECT_EQ(std::u16string(s), u"/home/x/y");
  OStringW parent = Path::_PathRemoveFileNameW(s, 1);
  EXPECT_EQ(std::u16string(parent), u"/home/x");
}

TEST(Path, RemoveFileName) {
  struct Case {
    Style style;
    const char* path;
    const char* flag0;
    const char* flag1;
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\dir\file.txt)", R"(C:\dir\)", R"(C:\dir)"},
      {Style::Windows, R"(C:\file)", R"(C:\)", "C:"},
      {Style::Windows, "file.txt", "file.txt", "file.txt"},
      {Style::Windows, R"(\\srv\share\f)", R"(\\srv\share\)", R"(\\srv\share)"},
      {Style::Windows, "", "", ""},
      {Style::Posix, "/dir/file.txt", "/dir/", "/dir"},
      {Style::Posix, "/file", "/", ""},
      {Style::Posix, "file.txt", "file.txt", "file.txt"},
      {Style::Posix, "/dir/", "/dir/", "/dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.path));
    OStringW w0 = Path::_PathRemoveFileNameW(Wide(c.path).c_str(), 0, c.style);
    OStringW w1 = Path::_PathRemoveFileNameW(Wide(c.path).c_str(), 1, c.style);
    EXPECT_EQ(std::u16string(w0), Wide(c.flag0));
    EXPECT_EQ(std::u16string(w1), Wide(c.flag1));
    EXPECT_EQ(w1.GetCapacity(), w1.GetLength() + 1);
    EXPECT_EQ(std::string(Path::_PathRemoveFileNameA(c.path, 0, c.style)), c.flag0);
    EXPECT_EQ(std::string(Path::_PathRemoveFileNameA(c.path, 7, c.style)), c.flag1);
  }
}

TEST(Path, RemoveBackslash) {
  struct Case {
    Style style;
    const char* path;
    const char* expected;
    uint32_t wideResult;   // buffer form, wide
    uint32_t narrowResult; // buffer form, narrow
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\dir\)", R"(C:\dir)", 0, 6},
      {Style::Windows, R"(C:\)", "C:", 0, 2},
      {Style::Windows, "", "", 0, 0},
      {Style::Windows, R"(a\\)", R"(a\)", 0, 2},
      {Style::Windows, "abc", "abc", 2, 2},
      {Style::Windows, "a/", "a/", 1, 1},
      {Style::Posix, "/dir/", "/dir", 0, 4},
      {Style::Posix, "/", "", 0, 0},
      {Style::Posix, "a//", "a/", 0, 2},
      {Style::Posix, "/dir", "/dir", 3, 3},
      {Style::Posix, "a\\", "a\\", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.path));
    OStringW w(Wide(c.path).c_str());
    uint32_t capacity = w.GetCapacity();
    Path::PathRemoveBackslashW(w, c.style);
    EXPECT_EQ(std::u16string(w), Wide(c.expected));
    EXPECT_EQ(w.GetLength(), std::strlen(c.expected));
    EXPECT_EQ(w.GetCapacity(), capacity);
    OStringA a(c.path);
    Path::PathRemoveBackslashA(a, c.style);
    EXPECT_EQ(std::string(a), c.expected);

    std::u16string wb = Wide(c.path);
    EXPECT_EQ(Path::PathRemoveBackslashW(wb.data(), c.style), c.wideResult);
    EXPECT_EQ(std::u16string(wb.c_str()), Wide(c.expected));
    std::string ab = c.path;
    EXPECT_EQ(Path::PathRemoveBackslashA(ab.data(), c.style), c.narrowResult);
    EXPECT_EQ(std::string(ab.c_str()), c.expected);
  }
}
