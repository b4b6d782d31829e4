// Path functions over both styles; every row runs through the wide and the narrow form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Path.h"

using namespace Quillet;
using Path::Style;

namespace {

// Tests the path helpers in the Windows and the Posix style by running table rows through each
// function's wide and narrow variants and, where present, through both the OStringW/OStringA
// string form and the raw buffer form. Row pairs an input with the canonical text it must become,
// and ExpectCanonical feeds one row through three forms. Wide and Trace give every table an easy
// way to build wide strings and failure labels. Besides the text, many checks pin down capacities,
// return values and guard slots, so a change in how a form allocates or reports size shows up
// here.
struct Row {
  const char* input;
  const char* expected;
};

// Copies byte by byte, so each char becomes one code unit of the same value; every table holds
// only ASCII text, where this equals a proper UTF-16 conversion.
std::u16string Wide(const char* p_s) { return std::u16string(p_s, p_s + std::strlen(p_s)); }

// The input goes inside brackets so an empty path still shows up visibly in a failure message, for
// example "posix: []".
std::string Trace(Style p_style, const char* p_input) {
  return std::string(p_style == Style::Windows ? "windows: [" : "posix: [") + p_input + "]";
}

// Runs one row through the wide string, the narrow string and the wide buffer form, so every row
// must give the same text in all three.
void ExpectCanonical(Style p_style, const Row& p_row) {
  SCOPED_TRACE(Trace(p_style, p_row.input));
  OStringW w(Wide(p_row.input).c_str());
  uint32_t capacity = w.GetCapacity();
  Path::PathCanonicalizeW(w, p_style);
  EXPECT_EQ(std::u16string(w), Wide(p_row.expected));
  EXPECT_EQ(w.GetLength(), std::strlen(p_row.expected));
  // An unchanged capacity shows the string form rewrites the text in place and never reallocates,
  // which holds because canonical text is never longer than its input.
  EXPECT_EQ(w.GetCapacity(), capacity);

  OStringA a(p_row.input);
  Path::PathCanonicalizeA(a, p_style);
  EXPECT_EQ(std::string(a), p_row.expected);
  EXPECT_EQ(a.GetLength(), std::strlen(p_row.expected));

  // The buffer form, in a buffer exactly as long as the input: the text never grows.
  std::u16string buffer = Wide(p_row.input);
  // The buffer holds just the input and its terminator, so the call must work within that space;
  // the result is read only up to its first terminator, and leftover characters behind it are
  // ignored.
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
  // Each row goes through ExpectCanonical.
  for (const Row& row : rows) ExpectCanonical(Style::Windows, row);
}

// In this style only "/" separates, so backslashes pass through as ordinary characters and "C:/.."
// counts as an ordinary relative path that becomes empty. A trailing slash survives after a name,
// as in "/a/b/", but "/." collapses to "/".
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

// Results are ints, 0 for absolute and 1 for relative. In Windows style a drive letter with or
// without a separator and a leading "\\" count as absolute, while one leading "\" or "/" does not.
// In Posix style only a leading "/" counts as absolute.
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

// A separator is added unless the first part already ends in one, an empty first part returns the
// second as it is, and a second part starting with a separator is not taken as a root, so "/dir" +
// "/x" gives "/dir//x".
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
    // The combined string must be allocated to exactly its length plus the terminator.
    EXPECT_EQ(w.GetCapacity(), w.GetLength() + 1);
    OStringA a = Path::_PathCombineA(c.first, c.second, c.style);
    EXPECT_EQ(std::string(a), c.expected);
    EXPECT_EQ(a.GetCapacity(), a.GetLength() + 1);
  }
}

// Resolves a path the way a user-typed path would be handled: a relative path is joined to a
// location, then canonicalized, its trailing separator removed, and its parent taken. For example
// "/home/u" + "../x/./y" becomes "/home/u/../x/./y", which canonicalizes to "/home/x/y" with
// parent "/home/x".
TEST(Path, CombineThenCanonicalizeResolvesAUserPath) {
  struct Case {
    Style style;
    const char* location;
    const char* user;
    const char* resolved;
    const char* parent;
  } cases[] = {
      {Style::Posix, "/home/u", "../x/./y", "/home/x/y", "/home/x"},
      {Style::Windows, R"(C:\home\u)", R"(..\x\.\y)", R"(C:\home\x\y)", R"(C:\home\x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.user));
    OStringW s(Wide(c.user).c_str());
    // Only a relative path is combined; an absolute one would be taken as it is.
    if (Path::PathIsRelativeW(s, c.style)) s = Path::_PathCombineW(Wide(c.location).c_str(), s, c.style);
    Path::PathCanonicalizeW(s, c.style);
    Path::PathRemoveBackslashW(s, c.style);
    EXPECT_EQ(std::u16string(s), Wide(c.resolved));
    OStringW parent = Path::_PathRemoveFileNameW(s, 1, c.style);
    EXPECT_EQ(std::u16string(parent), Wide(c.parent));
  }
}

// Flag 0 keeps the separator in front of the removed name, while a nonzero flag drops it too. The
// narrow calls pass 7 to show any nonzero value acts like 1. A path without a separator comes back
// unchanged, and "/dir/" under flag 0 is unchanged because its name part is already empty.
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
    // With the separator dropped, the result must still be allocated tightly.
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
  // Exactly one trailing separator goes, so "a//" keeps one. The buffer forms report differently:
  // on a removal wide returns 0 and narrow the new length, for example 6 for "C:\dir\"; with
  // nothing removed both return length minus one, for example 2 for "abc". In Windows style "/" is
  // not a separator here, so "a/" is untouched.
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

// The buffer form returns a pointer to the separator where the text was cut, or null when there is
// none, and the string form returns the new length. For example "/f" with flag 2 cuts at index 0
// and leaves "".
TEST(Path, RemoveFileNameInPlace) {
  struct Case {
    Style style;
    const char* path;
    int flag;
    const char* expected;
    int separatorAt;  // -1: no separator, nothing changed
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\dir\file.txt)", 0, R"(C:\dir\)", 6},
      {Style::Windows, R"(C:\dir\file.txt)", 1, R"(C:\dir)", 6},
      {Style::Windows, "file.txt", 1, "file.txt", -1},
      {Style::Posix, "/dir/f", 0, "/dir/", 4},
      {Style::Posix, "/f", 2, "", 0},
      {Style::Posix, "f", 0, "f", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.path) + " flag " + std::to_string(c.flag));
    std::u16string wb = Wide(c.path);
    char16_t* at = Path::PathRemoveFileNameW(wb.data(), c.flag, c.style);
    EXPECT_EQ(at == nullptr ? -1 : at - wb.data(), c.separatorAt);
    EXPECT_EQ(std::u16string(wb.c_str()), Wide(c.expected));
    std::string ab = c.path;
    char* atA = Path::PathRemoveFileNameA(ab.data(), c.flag, c.style);
    EXPECT_EQ(atA == nullptr ? -1 : atA - ab.data(), c.separatorAt);
    EXPECT_EQ(std::string(ab.c_str()), c.expected);

    OStringW w(Wide(c.path).c_str());
    EXPECT_EQ(Path::PathRemoveFileNameW(w, c.flag, c.style), std::strlen(c.expected));
    EXPECT_EQ(std::u16string(w), Wide(c.expected));
    EXPECT_EQ(w.GetLength(), std::strlen(c.expected));
    OStringA a(c.path);
    EXPECT_EQ(Path::PathRemoveFileNameA(a, c.flag, c.style), std::strlen(c.expected));
  }
}

// FindFileName points just past the last separator of the style. FindExtension takes no style and
// points at the last dot anywhere in the path, or at the terminator when there is none. So
// "C:\d.x\f" gives 5, inside a directory, and "name" gives 4.
TEST(Path, FindFileNameAndExtension) {
  struct Case {
    Style style;
    const char* path;
    int fileNameAt;
    int extensionAt;
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\d\f.txt)", 5, 7},
      {Style::Windows, R"(C:\d.x\f)", 7, 5},  // the extension starts inside a directory: x\f
      {Style::Windows, R"(C:\d\)", 5, 5},
      {Style::Windows, "name", 0, 4},
      {Style::Windows, "", 0, 0},
      {Style::Posix, "/d/f.tar.gz", 3, 9},
      {Style::Posix, "/d/", 3, 3},
      {Style::Posix, R"(a\b.c)", 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.path));
    std::u16string w = Wide(c.path);
    EXPECT_EQ(Path::PathFindFileNameW(w.c_str(), c.style) - w.c_str(), c.fileNameAt);
    EXPECT_EQ(Path::PathFindExtensionW(w.c_str()) - w.c_str(), c.extensionAt);
    EXPECT_EQ(Path::PathFindFileNameA(c.path, c.style) - c.path, c.fileNameAt);
    EXPECT_EQ(Path::PathFindExtensionA(c.path) - c.path, c.extensionAt);
  }
}

// The new extension replaces everything from the last dot and gets a dot of its own if it lacks
// one, so ".bak" on "f.txt" gives "f..bak". Because the last dot can sit in a directory,
// "C:\d.x\f" loses "\f" as well.
TEST(Path, RenameExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {R"(C:\d\f.txt)", "bak", R"(C:\d\f.bak)"},
      {R"(C:\d\f)", "bak", R"(C:\d\f.bak)"},
      {R"(C:\d.x\f)", "bak", R"(C:\d.bak)"},
      {"f.txt", ".bak", "f..bak"},
      {"f.txt", "bak", "f.bak"},
      {"f", "bak", "f.bak"},
      {"f.", "x", "f.x"},
      {"f.txt", "", "f."},
      {"", "x", ".x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " -> " + c.extension);
    // needed counts the terminator: "f.bak" needs 6.
    const uint32_t needed = static_cast<uint32_t>(std::strlen(c.expected)) + 1;

    OStringW fresh = Path::_PathRenameExtensionW(Wide(c.path).c_str(), Wide(c.extension).c_str());
    EXPECT_EQ(std::u16string(fresh), Wide(c.expected));
    EXPECT_EQ(fresh.GetCapacity(), needed);
    EXPECT_EQ(std::string(Path::_PathRenameExtensionA(c.path, c.extension)), c.expected);

    // The string form grows to exactly the needed size, or keeps a larger block.
    OStringW w(Wide(c.path).c_str());
    uint32_t capacity = w.GetCapacity();
    EXPECT_EQ(Path::PathRenameExtensionW(w, Wide(c.extension).c_str()), 0);
    EXPECT_EQ(std::u16string(w), Wide(c.expected));
    EXPECT_EQ(w.GetLength(), needed - 1);
    // The string form grows only when its block is too small, and then to exactly what is needed.
    EXPECT_EQ(w.GetCapacity(), capacity < needed ? needed : capacity);
    OStringA a(c.path);
    EXPECT_EQ(Path::PathRenameExtensionA(a, c.extension), 0);
    EXPECT_EQ(std::string(a), c.expected);

    // The buffer form needs the result and its terminator; one slot less leaves the
    // buffer as it was. A guard slot behind the given size must stay untouched. The
    // buffer always holds at least the text it is given.
    for (uint32_t size : {needed - 1, needed}) {
      // The buffer must at least hold the input text, so sizes up to the input length are skipped.
      // For "f.txt" to "f." needed is 3, so both 2 and 3 are skipped.
      if (size <= std::strlen(c.path)) continue;
      SCOPED_TRACE("size " + std::to_string(size));
      std::u16string wb = Wide(c.path);
      // One extra '#' past size acts as a guard that the call must not write. The terminator at
      // the input length limits what c_str reads to the text itself.
      wb.resize(size + 1, u'#');
      wb[std::strlen(c.path)] = 0;
      const int fits = size >= needed ? 1 : 0;
      EXPECT_EQ(Path::PathRenameExtensionW(wb.data(), size, Wide(c.extension).c_str()), fits);
      EXPECT_EQ(std::u16string(wb.c_str()), Wide(fits ? c.expected : c.path));
      EXPECT_EQ(wb[size], u'#');
      std::string ab = c.path;
      ab.resize(size + 1, '#');
      ab[std::strlen(c.path)] = 0;
      EXPECT_EQ(Path::PathRenameExtensionA(ab.data(), size, c.extension), fits);
      EXPECT_EQ(std::string(ab.c_str()), fits ? c.expected : c.path);
    }
  }
}

// AddBackslash adds a separator only when the text is non-empty and does not already end in one.
// AppendBackslash always adds one, so "/" becomes "//" and "" becomes "/". Windows style always
// writes "\", even after "C:/d".
TEST(Path, AddAndAppendBackslash) {
  struct Case {
    Style style;
    const char* path;
    const char* added;     // PathAddBackslash
    const char* appended;  // PathAppendBackslash
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\d)", R"(C:\d\)", R"(C:\d\)"},
      {Style::Windows, R"(C:\d\)", R"(C:\d\)", R"(C:\d\\)"},
      {Style::Windows, "C:/d", R"(C:/d\)", R"(C:/d\)"},
      {Style::Posix, "/d", "/d/", "/d/"},
      {Style::Posix, "/", "/", "//"},
      {Style::Posix, "", "", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.path));
    const uint32_t length = static_cast<uint32_t>(std::strlen(c.path));
    const bool grows = std::strlen(c.added) > length;

    OStringW w(Wide(c.path).c_str());
    Path::PathAddBackslashW(w, c.style);
    EXPECT_EQ(std::u16string(w), Wide(c.added));
    // Capacity grows by exactly one slot when a separator is added and stays at length plus one
    // otherwise.
    EXPECT_EQ(w.GetCapacity(), grows ? length + 2 : length + 1);
    OStringA a(c.path);
    Path::PathAddBackslashA(a, c.style);
    EXPECT_EQ(std::string(a), c.added);

    OStringW w2(Wide(c.path).c_str());
    EXPECT_EQ(Path::PathAppendBackslashW(w2, c.style), 1);
    EXPECT_EQ(std::u16string(w2), Wide(c.appended));
    EXPECT_EQ(w2.GetCapacity(), w2.GetLength() + 1);
    OStringA a2(c.path);
    EXPECT_EQ(Path::PathAppendBackslashA(a2, c.style), 1);
    EXPECT_EQ(std::string(a2), c.appended);

    // Buffer forms: wide returns the length after, narrow the length before; a buffer
    // without room for the separator is left alone.
    for (uint32_t size : {length + 1, length + 2}) {
      SCOPED_TRACE("size " + std::to_string(size));
      const bool fits = !grows || size >= length + 2;
      std::u16string wb = Wide(c.path);
      wb.resize(length + 2, u'#');
      wb[length] = 0;
      // For "/d" the wide form returns 3, the length after, and the narrow form 2, the length
      // before; -1 means no room and an untouched buffer.
      EXPECT_EQ(Path::PathAddBackslashW(wb.data(), size, c.style),
                fits ? static_cast<int32_t>(std::strlen(c.added)) : -1);
      EXPECT_EQ(std::u16string(wb.c_str()), Wide(fits ? c.added : c.path));
      std::string ab = c.path;
      ab.resize(length + 2, '#');
      ab[length] = 0;
      EXPECT_EQ(Path::PathAddBackslashA(ab.data(), size, c.style), fits ? static_cast<int32_t>(length) : -1);
      EXPECT_EQ(std::string(ab.c_str()), fits ? c.added : c.path);
    }
  }
}

// On empty text the buffer form adds no separator before the component, while the string form
// does, giving "\x" or "/x". The buffer form returns S_OK, or the ERROR_MORE_DATA HRESULT and
// leaves the buffer unchanged.
TEST(Path, Append) {
  struct Case {
    Style style;
    const char* path;
    const char* component;
    const char* buffer;  // buffer form: no separator on an empty text
    const char* string;  // string form: an empty string receives one
  };
  const Case cases[] = {
      {Style::Windows, R"(C:\d)", "x", R"(C:\d\x)", R"(C:\d\x)"},
      {Style::Windows, R"(C:\d\)", "x", R"(C:\d\x)", R"(C:\d\x)"},
      {Style::Windows, "", "x", "x", R"(\x)"},
      {Style::Windows, "a", "", R"(a\)", R"(a\)"},
      {Style::Posix, "/d", "x/y", "/d/x/y", "/d/x/y"},
      {Style::Posix, "/", "x", "/x", "/x"},
      {Style::Posix, "", "x", "x", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.style, c.path) + " + [" + c.component + "]");
    OStringW w(Wide(c.path).c_str());
    EXPECT_EQ(Path::PathAppendW(w, Wide(c.component).c_str(), c.style), 0);
    EXPECT_EQ(std::u16string(w), Wide(c.string));
    EXPECT_EQ(w.GetCapacity(), w.GetLength() + 1);
    OStringA a(c.path);
    EXPECT_EQ(Path::PathAppendA(a, c.component, c.style), 0);
    EXPECT_EQ(std::string(a), c.string);

    const uint32_t needed = static_cast<uint32_t>(std::strlen(c.buffer)) + 1;
    for (uint32_t size : {needed - 1, needed}) {
      SCOPED_TRACE("size " + std::to_string(size));
      const bool fits = size >= needed;
      std::u16string wb = Wide(c.path);
      // The buffer is one slot longer than needed, so wb[size] is inside it for both sizes and
      // serves as the guard.
      wb.resize(needed + 1, u'#');
      wb[std::strlen(c.path)] = 0;
      EXPECT_EQ(Path::PathAppendW(wb.data(), size, Wide(c.component).c_str(), c.style),
                fits ? S_OK : HRESULT_FROM_WIN32(ERROR_MORE_DATA));
      EXPECT_EQ(std::u16string(wb.c_str()), Wide(fits ? c.buffer : c.path));
      EXPECT_EQ(wb[size], u'#');
      std::string ab = c.path;
      ab.resize(needed + 1, '#');
      ab[std::strlen(c.path)] = 0;
      EXPECT_EQ(Path::PathAppendA(ab.data(), size, c.component, c.style),
                fits ? S_OK : HRESULT_FROM_WIN32(ERROR_MORE_DATA));
      EXPECT_EQ(std::string(ab.c_str()), fits ? c.buffer : c.path);
    }
  }
}

// The component is the string's own buffer, and the result shows the whole component was read even
// though the string is changed during the call: "/d" + "/d" gives "/d//d".
TEST(Path, AppendTakesItsOwnText) {
  OStringW posix(u"/d");
  Path::PathAppendW(posix, posix.GetString(), Style::Posix);
  EXPECT_EQ(std::u16string(posix), u"/d//d");
  OStringW windows(uR"(\d)");
  Path::PathAppendW(windows, windows.GetString(), Style::Windows);
  EXPECT_EQ(std::u16string(windows), uR"(\d\\d)");
}

// The size counts the terminator, so "abc" needs 4; with 3 the call fails and leaves the first
// slot as it was.
TEST(Path, CopyNeedsRoomForTheTerminator) {
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(Path::PathCopyW(buffer, 3, u"abc"), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(Path::PathCopyW(buffer, 4, u"abc"), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  char narrow[2] = {'#', '#'};
  EXPECT_EQ(Path::PathCopyA(narrow, 1, "a"), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
  EXPECT_EQ(Path::PathCopyA(narrow, 2, "a"), S_OK);
  EXPECT_STREQ(narrow, "a");
}
