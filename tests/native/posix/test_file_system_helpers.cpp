// The file-system helpers and the path functions that ask the file system, on real
// directories: a fresh temporary directory per test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ScanTestTree.h"
#include "foundation/FileSystemHelpers.h"
#include "foundation/Path.h"

using namespace Quillet;
using QuilletTest::U16;
using QuilletTest::U8;

namespace {

// Uses lstat, so a symbolic link to a directory does not count as one.
bool IsDir(const std::string& p_strPath) {
  struct stat st;
  return lstat(p_strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// A dangling link still exists here, since lstat does not follow it.
bool Exists(const std::string& p_strPath) {
  struct stat st;
  return lstat(p_strPath.c_str(), &st) == 0;
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Saves the current value, or its absence, before changing it; a null p_strValue unsets the
  // variable.
  void Set(const char* p_strName, const char* p_strValue) {
    const char* old = std::getenv(p_strName);
    m_saved.push_back({p_strName, old == nullptr ? std::nullopt : std::optional<std::string>(old)});
    if (p_strValue == nullptr) unsetenv(p_strName);
    else setenv(p_strName, p_strValue, 1);
  }
  ~ScopedEnvironment() {
    // Restores in reverse order, so a variable set more than once ends at the value it had before
    // its first Set.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace

class FileSystemHelpers : public QuilletTest::TempTree {
 protected:
  // Returns to the saved working directory before TempTree removes the tree, since the test may
  // have entered a directory inside it.
  void TearDown() override {
    if (!m_strSavedDirectory.empty()) {
      ASSERT_EQ(chdir(m_strSavedDirectory.c_str()), 0);
    }
    TempTree::TearDown();
  }
  // Remembers the working directory for TearDown, then changes into p_strPath.
  void EnterDirectory(const std::string& p_strPath) {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_strSavedDirectory = buffer;
    ASSERT_EQ(chdir(p_strPath.c_str()), 0);
  }
  std::string m_strSavedDirectory;
};

// Each case runs with the wide and the narrow form on a rebuilt tree holding the directory
// "existing" and the file "file"; a flag of 1 takes the last component as a file name, so
// "a/b/file.txt" makes only a and a/b.
TEST_F(FileSystemHelpers, CreateDirectory) {
  struct Case {
    const char* path;  // below the test directory; "" = the test directory itself
    int flag;
    int expected;
    std::vector<std::string> directories;  // exist afterwards
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"a/b/c", 0, 1, {"a", "a/b", "a/b/c"}, {}},
      {"a/b/file.txt", 1, 1, {"a", "a/b"}, {"a/b/file.txt"}},
      {"a/b/", 0, 1, {"a/b"}, {}},
      {"a//b///c", 0, 1, {"a/b/c"}, {}},
      {"a/./b/", 0, 1, {"a/b"}, {}},
      {"existing", 0, 1, {"existing"}, {}},
      {"existing/new", 0, 1, {"existing/new"}, {}},
      {"file", 0, 1, {}, {}},                  // an existing file counts as there
      {"file/sub", 0, 0, {}, {"file/sub"}},    // a component is a file
      {"file/sub/x", 1, 0, {}, {"file/sub"}},
      {"\xC3\x84/\xE2\x82\xAC", 0, 1, {"\xC3\x84/\xE2\x82\xAC"}, {}},
  };
  for (const Case& c : cases) {
    for (bool wide : {true, false}) {
      SCOPED_TRACE(std::string(c.path) + (wide ? " wide" : " narrow") + " flag " + std::to_string(c.flag));
      // TearDown and SetUp are called by hand so every case and form starts in its own empty
      // temporary directory.
      TearDown();
      SetUp();
      MakeDir("existing");
      WriteFile("file", "x");
      std::string path = PathOf(c.path);
      EXPECT_EQ(wide ? Path::PathCreateDirectoryW(U16(path).c_str(), c.flag) : Path::PathCreateDirectoryA(path.c_str(), c.flag),
                c.expected);
      for (const std::string& d : c.directories) EXPECT_TRUE(IsDir(PathOf(d))) << d;
      for (const std::string& d : c.absent) EXPECT_FALSE(Exists(PathOf(d))) << d;
      // No case may turn the file named "file" into a directory.
      EXPECT_FALSE(IsDir(PathOf("file")));
    }
  }
}

// Relative paths resolve against the current directory, here the test directory; empty paths and
// "file.txt" with flag 1 (no directory part) return 0, while "/" and "/file.txt" succeed because
// the root already exists.
TEST_F(FileSystemHelpers, CreateDirectoryEdgePaths) {
  EnterDirectory(m_strRoot);
  EXPECT_EQ(Path::PathCreateDirectoryA("", 0), 0);
  EXPECT_EQ(Path::PathCreateDirectoryW(u"", 1), 0);
  EXPECT_EQ(Path::PathCreateDirectoryA("file.txt", 1), 0);  // no directory named
  EXPECT_EQ(Path::PathCreateDirectoryA("/", 0), 1);
  EXPECT_EQ(Path::PathCreateDirectoryA("/file.txt", 1), 1);
  EXPECT_EQ(Path::PathCreateDirectoryA("rel/sub", 0), 1);  // relative to the current directory
  EXPECT_TRUE(IsDir(PathOf("rel/sub")));
  // With flag 1 only "rel2" is created; "f" is taken as the file name and is not made.
  EXPECT_EQ(Path::PathCreateDirectoryW(u"rel2/f", 1), 1);
  EXPECT_TRUE(IsDir(PathOf("rel2")));
  EXPECT_FALSE(Exists(PathOf("rel2/f")));
}

// The tree holds a read-only file, a hidden file, a FIFO, a dangling link and a link to an outside
// directory; the links themselves go, without being followed, so outside/keep survives.
TEST_F(FileSystemHelpers, DeleteTree) {
  MakeDir("t");
  MakeDir("t/a");
  MakeDir("t/a/b");
  MakeDir("t/a/b/c");
  MakeDir("t/empty");
  WriteFile("t/f1", "1");
  WriteFile("t/a/f2", "2");
  WriteFile("t/a/b/c/f3", "3");
  WriteFile("t/a/.hidden-file", "h");
  MakeDir("outside");
  WriteFile("outside/keep", "k");
  MakeLink(PathOf("outside"), "t/a/link-to-outside");
  MakeLink("missing-target", "t/dangling");
  MakeFifo("t/a/b/fifo");
  ASSERT_EQ(chmod(PathOf("t/f1").c_str(), 0444), 0);  // a read-only file is deleted all the same

  EXPECT_EQ(Path::PathDeleteDirectoryW(U16(PathOf("t")).c_str()), 1);
  EXPECT_FALSE(Exists(PathOf("t")));
  EXPECT_TRUE(Exists(PathOf("outside/keep")));

  // A trailing separator, and the narrow form.
  MakeDir("u");
  MakeDir("u/v");
  EXPECT_EQ(Path::PathDeleteDirectoryA((PathOf("u") + "/").c_str()), 1);
  EXPECT_FALSE(Exists(PathOf("u")));
}

// A directory with a dot name or with mode 0555 stops the delete: the call returns 0 and that
// directory, its file and the top directory all stay.
TEST_F(FileSystemHelpers, DeleteStopsAtADirectoryWithFurtherAttributes) {
  struct Case {
    const char* name;
    mode_t mode;
  };
  const Case cases[] = {{".hidden", 0755}, {"read-only", 0555}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MakeDir("t");
    const std::string special = std::string("t/m/") + c.name;
    MakeDir("t/m");
    MakeDir(special);
    WriteFile(special + "/inner", "i");
    ASSERT_EQ(chmod(PathOf(special).c_str(), c.mode), 0);

    EXPECT_EQ(Path::PathDeleteDirectoryA(PathOf("t").c_str()), 0);
    EXPECT_TRUE(IsDir(PathOf(special)));
    EXPECT_TRUE(Exists(PathOf(special + "/inner")));
    EXPECT_TRUE(IsDir(PathOf("t")));
    // Mode 0755 is put back so the next TearDown can remove the read-only directory's content.
    ASSERT_EQ(chmod(PathOf(special).c_str(), 0755), 0);
  }
}

// The empty path, a file, missing paths and a link to a directory, with or without a trailing
// slash, all return 0 in both forms and leave the link and its target's file in place.
TEST_F(FileSystemHelpers, DeleteRefusesWhatIsNotADirectory) {
  WriteFile("file", "x");
  MakeDir("target");
  WriteFile("target/keep", "k");
  MakeLink(PathOf("target"), "link");
  const std::string paths[] = {"", PathOf("file"), PathOf("missing"), PathOf("missing/deeper"), PathOf("link"),
                               PathOf("link") + "/"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Path::PathDeleteDirectoryA(path.c_str()), 0);
    EXPECT_EQ(Path::PathDeleteDirectoryW(U16(path).c_str()), 0);
  }
  EXPECT_TRUE(Exists(PathOf("file")));
  EXPECT_TRUE(Exists(PathOf("target/keep")));
  EXPECT_TRUE(Exists(PathOf("link")));
}

TEST_F(FileSystemHelpers, DeleteDeepTreeWithoutRecursion) {
  // 1500 levels: the walk must neither recurse per level nor hold a descriptor per level.
  std::string relative = "deep";
  MakeDir(relative);
  // Each pass appends "/d", so the bottom directory lies 1500 components below "deep", 3004 bytes
  // relative to the test directory.
  for (int i = 0; i < 1500; ++i) {
    relative += "/d";
    MakeDir(relative);
  }
  WriteFile(relative + "/bottom", "b");
  EXPECT_EQ(Path::PathDeleteDirectoryA(PathOf("deep").c_str()), 1);
  EXPECT_FALSE(Exists(PathOf("deep")));
}

TEST_F(FileSystemHelpers, DeleteStopsWhereThePathNoLongerFits) {
  // Levels of 200-byte names until the path exceeds the working path's room.
  const std::string name(200, 'n');
  // The chain is built through directory descriptors with mkdirat and openat, so no call needs the
  // full path, which grows past kMaxPathBytes.
  int fd = open(m_strRoot.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::vector<int> levels;
  // Each level adds 201 bytes (the name and a separator) to the tracked length, and levels are
  // added until it reaches kMaxPathBytes + 400.
  for (size_t length = m_strRoot.size(); length < kMaxPathBytes + 400; length += name.size() + 1) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    // Every parent's descriptor stays open in levels, for the bottom-up cleanup; fd always holds
    // the newest level.
    levels.push_back(fd);
    fd = next;
  }
  close(openat(fd, "deepest-file", O_WRONLY | O_CREAT, 0644));

  // The delete must fail with 0 and leave both the top level and the deepest file.
  EXPECT_EQ(Path::PathDeleteDirectoryA((m_strRoot + "/" + name).c_str()), 0);
  EXPECT_TRUE(Exists(m_strRoot + "/" + name));
  EXPECT_EQ(faccessat(fd, "deepest-file", F_OK, 0), 0);

  // Clean up from the bottom, by descriptor.
  unlinkat(fd, "deepest-file", 0);
  // Each step closes the child's descriptor, then removes the child through its parent's
  // descriptor; the descriptor left at the end is the test directory's.
  while (!levels.empty()) {
    close(fd);
    fd = levels.back();
    levels.pop_back();
    EXPECT_EQ(unlinkat(fd, name.c_str(), AT_REMOVEDIR), 0);
  }
  close(fd);
}

TEST_F(FileSystemHelpers, CurrentDirectory) {
  // A name whose UTF-16 and UTF-8 lengths differ.
  MakeDir("\xC3\x84\xE2\x82\xAC");
  const std::string path = PathOf("\xC3\x84\xE2\x82\xAC");
  EnterDirectory(path);
  const std::u16string wide = U16(path);

  // Both forms must give the entered path exactly, the wide one as the UTF-16 form of the UTF-8
  // path.
  EXPECT_EQ(std::u16string(Path::_PathGetCurrentDirectoryW()), wide);
  EXPECT_EQ(std::string(Path::_PathGetCurrentDirectoryA()), path);

  // neededW counts the terminator: one unit less returns 0 and writes nothing, so the first unit
  // stays '#'; the exact size returns 1 and leaves the unit after the terminator untouched.
  const uint32_t neededW = static_cast<uint32_t>(wide.size()) + 1;
  std::vector<char16_t> bufferW(neededW + 1, u'#');
  EXPECT_EQ(Path::PathGetCurrentDirectoryW(bufferW.data(), neededW - 1), 0);
  EXPECT_EQ(bufferW[0], u'#');
  EXPECT_EQ(Path::PathGetCurrentDirectoryW(bufferW.data(), neededW), 1);
  EXPECT_EQ(std::u16string(bufferW.data()), wide);
  EXPECT_EQ(bufferW[neededW], u'#');

  const uint32_t neededA = static_cast<uint32_t>(path.size()) + 1;
  std::vector<char> bufferA(neededA + 1, '#');
  EXPECT_EQ(Path::PathGetCurrentDirectoryA(bufferA.data(), neededA - 1), 0);
  EXPECT_EQ(bufferA[0], '#');
  EXPECT_EQ(Path::PathGetCurrentDirectoryA(bufferA.data(), neededA), 1);
  EXPECT_EQ(std::string(bufferA.data()), path);

  // The string form grows to exactly the needed size, or keeps a larger block.
  OStringW small(u"x");
  EXPECT_EQ(Path::PathGetCurrentDirectoryW(small), 1);
  EXPECT_EQ(std::u16string(small), wide);
  // The capacity is exactly the path's length plus the terminator.
  EXPECT_EQ(small.GetCapacity(), neededW);
  OStringEx<char16_t> roomy;
  EXPECT_EQ(Path::PathGetCurrentDirectoryW(roomy), 1);
  EXPECT_EQ(roomy.GetLength(), neededW - 1);
  EXPECT_EQ(roomy.GetCapacity(), 260u);
  OStringA narrow;
  EXPECT_EQ(Path::PathGetCurrentDirectoryA(narrow), 1);
  EXPECT_EQ(std::string(narrow), path);
}

// Once the working directory is removed every form fails: the returned string is empty, the buffer
// keeps its '#' and the OStringW keeps "kept".
TEST_F(FileSystemHelpers, CurrentDirectoryThatVanished) {
  MakeDir("gone");
  EnterDirectory(PathOf("gone"));
  ASSERT_EQ(rmdir(PathOf("gone").c_str()), 0);
  EXPECT_EQ(Path::_PathGetCurrentDirectoryW().GetLength(), 0u);
  char16_t buffer[8] = {u'#'};
  EXPECT_EQ(Path::PathGetCurrentDirectoryW(buffer, 8), 0);
  EXPECT_EQ(buffer[0], u'#');
  OStringW str(u"kept");
  EXPECT_EQ(Path::PathGetCurrentDirectoryW(str), 0);
  EXPECT_EQ(std::u16string(str), u"kept");
}

// HOME ends in a slash and holds a non-ASCII name, XDG_DATA_HOME is unset and TMPDIR is relative;
// the expected folders drop the trailing slash, fall back to ~/.local/share for both app-data
// folders and to /tmp for the relative TMPDIR, and an empty sub path still leaves a trailing "/".
TEST_F(FileSystemHelpers, KnownFolders) {
  ScopedEnvironment environment;
  environment.Set("HOME", "/home/\xC3\xBC/");
  environment.Set("XDG_DATA_HOME", nullptr);
  environment.Set("TMPDIR", "relative/tmp");
  struct Case {
    KnownFolder folder;
    const char* expected;
  };
  const Case cases[] = {
      {KnownFolder::Profile, "/home/\xC3\xBC"},
      {KnownFolder::LocalAppData, "/home/\xC3\xBC/.local/share"},
      {KnownFolder::RoamingAppData, "/home/\xC3\xBC/.local/share"},
      {KnownFolder::ProgramData, "/usr/share"},
      {KnownFolder::Documents, "/home/\xC3\xBC/Documents"},
      {KnownFolder::Desktop, "/home/\xC3\xBC/Desktop"},
      {KnownFolder::Temp, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    OStringW w;
    EXPECT_EQ(Path::PathGetKnownFolderW(w, c.folder, u"sub/x"), S_OK);
    EXPECT_EQ(std::u16string(w), U16(std::string(c.expected) + "/sub/x"));
    OStringA a;
    EXPECT_EQ(Path::PathGetKnownFolderA(a, c.folder, ""), S_OK);
    EXPECT_EQ(std::string(a), std::string(c.expected) + "/");
  }

  // An absolute XDG_DATA_HOME and TMPDIR are taken as they are; a null sub path acts like the
  // empty one and leaves a trailing "/".
  environment.Set("XDG_DATA_HOME", "/data/xdg");
  environment.Set("TMPDIR", "/var/tmp/q");
  OStringA a;
  EXPECT_EQ(Path::PathGetKnownFolderA(a, KnownFolder::RoamingAppData, "x"), S_OK);
  EXPECT_EQ(std::string(a), "/data/xdg/x");
  EXPECT_EQ(Path::PathGetKnownFolderA(a, KnownFolder::Temp, nullptr), S_OK);
  EXPECT_EQ(std::string(a), "/var/tmp/q/");

  // Without a home the folders below it do not exist; the string stays as it was.
  environment.Set("HOME", nullptr);
  environment.Set("XDG_DATA_HOME", nullptr);
  for (KnownFolder folder : {KnownFolder::Profile, KnownFolder::Documents, KnownFolder::LocalAppData}) {
    OStringW w(u"kept");
    EXPECT_EQ(Path::PathGetKnownFolderW(w, folder, u"x"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::u16string(w), u"kept");
  }
  char16_t buffer[64] = {u'#'};
  // An unknown folder value fails with ERROR_INVALID_PARAMETER and leaves the buffer unwritten.
  EXPECT_EQ(Path::PathGetKnownFolderW(buffer, 64, static_cast<KnownFolder>(99), u"x"),
            HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(buffer[0], u'#');
}

// "/h€/Documents/sub" is 17 UTF-16 units but 19 bytes, since € is one unit and three bytes; in
// each form a buffer of exactly the text length gives ERROR_MORE_DATA untouched, and one more for
// the terminator succeeds.
TEST_F(FileSystemHelpers, KnownFolderBufferSize) {
  ScopedEnvironment environment;
  environment.Set("HOME", "/h\xE2\x82\xAC");  // 3 UTF-16 units, 5 bytes
  const std::u16string expectedW = u"/h\u20AC/Documents/sub";
  const uint32_t roomW = static_cast<uint32_t>(expectedW.size());  // folder + 1 + sub path: no terminator
  std::vector<char16_t> w(roomW + 2, u'#');
  EXPECT_EQ(Path::PathGetKnownFolderW(w.data(), roomW, KnownFolder::Documents, u"sub"),
            HRESULT_FROM_WIN32(ERROR_MORE_DATA));
  EXPECT_EQ(w[0], u'#');
  EXPECT_EQ(Path::PathGetKnownFolderW(w.data(), roomW + 1, KnownFolder::Documents, u"sub"), S_OK);
  EXPECT_EQ(std::u16string(w.data()), expectedW);
  // The unit after the terminator stays '#', so nothing is written past roomW + 1.
  EXPECT_EQ(w[roomW + 1], u'#');

  const std::string expectedA = "/h\xE2\x82\xAC/Documents/sub";
  const uint32_t roomA = static_cast<uint32_t>(expectedA.size());
  std::vector<char> a(roomA + 1, '#');
  EXPECT_EQ(Path::PathGetKnownFolderA(a.data(), roomA, KnownFolder::Documents, "sub"),
            HRESULT_FROM_WIN32(ERROR_MORE_DATA));
  EXPECT_EQ(a[0], '#');
  EXPECT_EQ(Path::PathGetKnownFolderA(a.data(), roomA + 1, KnownFolder::Documents, "sub"), S_OK);
  EXPECT_EQ(std::string(a.data()), expectedA);

  // The string form grows to exactly the needed size.
  OStringW str(u"x");
  EXPECT_EQ(Path::PathGetKnownFolderW(str, KnownFolder::Documents, u"sub"), S_OK);
  // Capacity 18 for the 17 units plus the terminator.
  EXPECT_EQ(str.GetCapacity(), roomW + 1);
  EXPECT_EQ(str.GetLength(), roomW);
}

// A link to a directory counts as an existing directory, so these calls follow links, unlike
// lstat; a dangling link, a missing path and the empty path give 0.
TEST_F(FileSystemHelpers, FileExistsAndIsDirectory) {
  MakeDir("dir");
  WriteFile("file", "x");
  MakeLink(PathOf("dir"), "link-to-dir");
  MakeLink("nowhere", "dangling");
  struct Case {
    std::string path;
    int exists;
    uint32_t directory;
  };
  const Case cases[] = {
      {PathOf("dir"), 1, FILE_ATTRIBUTE_DIRECTORY}, {PathOf("file"), 1, 0},
      {PathOf("link-to-dir"), 1, FILE_ATTRIBUTE_DIRECTORY}, {PathOf("dangling"), 0, 0},
      {PathOf("missing"), 0, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Path::PathFileExistsA(c.path.c_str()), c.exists);
    EXPECT_EQ(Path::PathFileExistsW(U16(c.path).c_str()), c.exists);
    EXPECT_EQ(Path::PathIsDirectoryA(c.path.c_str()), c.directory);
    EXPECT_EQ(Path::PathIsDirectoryW(U16(c.path).c_str()), c.directory);
  }
}

TEST_F(FileSystemHelpers, Search) {
  MakeDir("a");
  MakeDir("a/sub");
  MakeDir("b");
  WriteFile("b/x.txt");
  WriteFile("a/sub/x");
  WriteFile("both");
  WriteFile("a/both");
  WriteFile("b/both");
  // The search order is the order added: "a" before "b", which is given with a trailing separator.
  OArray<OStringW, const OStringW&> directories;
  directories.Add(OStringW(U16(PathOf("a")).c_str()));
  directories.Add(OStringW(U16(PathOf("b") + "/").c_str()));
  struct Case {
    std::string name;
    int expected;
    std::string result;  // "" = unchanged
  };
  const Case cases[] = {
      {"x.txt", 1, PathOf("b/x.txt")},
      {"both", 1, PathOf("a/both")},  // the first directory wins
      {"sub/x", 1, PathOf("a/sub/x")},
      {"missing", 0, ""},
      {PathOf("both"), 1, PathOf("both")},  // absolute: taken as it is
      {PathOf("missing"), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OStringW result(u"unchanged");
    EXPECT_EQ(Path::PathSearchW(result, U16(c.name).c_str(), directories), c.expected);
    EXPECT_EQ(U8(std::u16string(result)), c.result.empty() ? "unchanged" : c.result);
    // In every case, found or not, the result's capacity is its length plus one.
    EXPECT_EQ(result.GetCapacity(), result.GetLength() + 1);
  }

  OArray<OStringA, const OStringA&> none;
  OStringA narrow("unchanged");
  // With no directories to search the relative name is not found and the string keeps its text.
  EXPECT_EQ(Path::PathSearchA(narrow, "x.txt", none), 0);
  EXPECT_STREQ(narrow, "unchanged");

  // An absolute name that is the result's own text.
  OStringW own(U16(PathOf("both")).c_str());
  const char16_t* block = own.GetString();
  // The name points into the result's own buffer; the call must still succeed and keep that same
  // block.
  EXPECT_EQ(Path::PathSearchW(own, own.GetString(), directories), 1);
  EXPECT_EQ(own.GetString(), block);
}
