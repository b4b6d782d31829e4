// The file-system services under the scan: attributes, times and sizes of entries and
// roots, content reads, and that reading changes no access time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "ScanTestTree.h"
#include "platform/Files.h"
#include "platform/FileTime.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

using PlatformFiles = TempTree;

// Every entry of the directory with its attribute head, by name.
std::map<std::string, WIN32_FILE_ATTRIBUTE_DATA> ReadAll(const std::string& p_strPath, HRESULT* p_pEnd) {
  // Entries are keyed by their UTF-8 name, so a later entry with the same name would replace an
  // earlier one; the size check in the tests would then catch the loss.
  std::map<std::string, WIN32_FILE_ATTRIBUTE_DATA> entries;
  DirectoryReader reader;
  *p_pEnd = reader.Open(U16(p_strPath).c_str());
  // A failed Open leaves the map empty and its code in *p_pEnd, so callers can tell an unreadable
  // directory from an empty one.
  if (*p_pEnd != S_OK) return entries;
  DirectoryEntry entry;
  // The loop ends on the first status other than S_OK; after a complete listing the tests expect
  // that status to be S_FALSE.
  while ((*p_pEnd = reader.Next(&entry)) == S_OK)
    entries[U8(std::u16string(entry.pName, entry.nNameLength))] = entry.data;
  return entries;
}

void SetTimes(const std::string& p_strPath, time_t p_access, time_t p_write) {
  // The first timespec sets the access time and the second the write time; the nanoseconds 500 and
  // 1234567 show up in the checks as 5 and 12345 hundred-nanosecond units.
  struct timespec times[2] = {{p_access, 500}, {p_write, 1234567}};
  // AT_SYMLINK_NOFOLLOW sets a link's own times rather than its target's, which TimesAreFileTimes
  // needs for "l".
  ASSERT_EQ(utimensat(AT_FDCWD, p_strPath.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(PlatformFiles, EntriesMapToAttributesAndSizes) {
  WriteFile("plain", "12345");
  WriteFile("readonly", "12");
  chmod(PathOf("readonly").c_str(), 0444);
  WriteFile(".hidden", "1");
  MakeDir("dir");
  MakeDir(".hdir");
  MakeDir("rodir");
  chmod(PathOf("rodir").c_str(), 0555);
  MakeFifo("fifo");
  MakeLink("a/target/of/17", "link");
  MakeLink("plain", ".hlink");
  // Binding a Unix socket to a path creates a socket node in the tree, so the listing meets that
  // kind of entry too.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", PathOf("sock").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  struct Row {
    const char* name;
    uint32_t attributes;
    uint64_t size;
  } rows[] = {
      {"plain", 0x80, 5},      {"readonly", 0x01, 2},   {".hidden", 0x02, 1},   {"dir", 0x10, 0},
      {".hdir", 0x12, 0},      {"rodir", 0x11, 0},      {"fifo", 0x04, 0},      {"sock", 0x04, 0},
      {"link", 0x400, 14},     {".hlink", 0x402, 5},
  };
  HRESULT end;
  std::map<std::string, WIN32_FILE_ATTRIBUTE_DATA> entries = ReadAll(m_strRoot, &end);
  // The socket is closed only after the listing, so it is still bound while the directory is read.
  close(sock);
  EXPECT_EQ(end, S_FALSE);
  // The equal count means the reader reports only the ten entries made here, with no "." or "..".
  EXPECT_EQ(entries.size(), std::size(rows));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(entries.count(row.name), 1u);
    const WIN32_FILE_ATTRIBUTE_DATA& data = entries[row.name];
    EXPECT_EQ(data.dwFileAttributes, row.attributes);
    // The size is high << 32 | low, so a link's size is the length of its target text: 14 for
    // "a/target/of/17" and 5 for "plain".
    EXPECT_EQ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, row.size);
  }
}

TEST_F(PlatformFiles, TimesAreFileTimes) {
  WriteFile("f");
  MakeLink("f", "l");
  SetTimes(PathOf("f"), 1000000000, 1700000000);
  SetTimes(PathOf("l"), 86400, 0);
  HRESULT end;
  std::map<std::string, WIN32_FILE_ATTRIBUTE_DATA> entries = ReadAll(m_strRoot, &end);
  EXPECT_EQ(FileTimeToUInt64(entries["f"].ftLastAccessTime), FileTimeFromUnix(1000000000, 500));
  // The Unix time 1700000000 plus the 11644473600 seconds between the two epochs, times 10^7, plus
  // 1234567 ns / 100 = 12345, gives 133444736000012345.
  EXPECT_EQ(FileTimeToUInt64(entries["f"].ftLastWriteTime), 133444736000012345ull);
  // At Unix time 0 only the epoch offset and the same 12345 remain, showing that the link's own
  // write time was read.
  EXPECT_EQ(FileTimeToUInt64(entries["l"].ftLastWriteTime), 116444736000012345ull);
  // The birth time where the file system keeps one, else 0; never after the write.
  uint64_t created = FileTimeToUInt64(entries["f"].ftCreationTime);
  // The test relies on the clock at run time being later than 1700000000 seconds, since the birth
  // time is the real creation moment.
  EXPECT_TRUE(created == 0 || created > FileTimeFromUnix(1700000000, 0));
}

TEST_F(PlatformFiles, RootAttributesFollowALink) {
  MakeDir("dir");
  WriteFile("file", "123");
  MakeLink("dir", "dirlink");
  MakeLink("file", ".filelink");
  MakeLink("missing", "dangling");
  struct Row {
    const char* name;
    uint32_t attributes;
    uint32_t error;
  } rows[] = {
      {"dir", 0x10, 0},       {"dirlink", 0x10, 0},     {".filelink", 0x02, 0},
      {"dangling", INVALID_FILE_ATTRIBUTES, 2},   {"missing", INVALID_FILE_ATTRIBUTES, 2},
      {"file/below", INVALID_FILE_ATTRIBUTES, 267},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A dangling link gives the same result as a missing name, because the root is looked at
    // through the link.
    EXPECT_EQ(GetFileAttributesExW(U16(PathOf(row.name)).c_str(), &data), HRESULT_FROM_WIN32(row.error));
    EXPECT_EQ(GetFileAttributesW(U16(PathOf(row.name)).c_str()), row.attributes);
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_EQ(GetFileAttributesExW(U16(PathOf(".filelink")).c_str(), &data), S_OK);
  // The size of 3 is that of the target "123", while the hidden bit comes from the link's own dot
  // name.
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ(GetFileAttributesW(u"/"), 0x10u);
  EXPECT_EQ(GetFileAttributesW(u"/dev/null"), 0x04u);
}

TEST_F(PlatformFiles, ContentReadsRefuseWhatIsNotARegularFile) {
  WriteFile("file", "abc");
  MakeLink("file", "link");
  MakeFifo("fifo");
  MakeDir("dir");
  struct Row {
    const char* name;
    bool follow;
    HRESULT status;
  } rows[] = {
      {"file", false, S_OK},
      {"link", false, static_cast<HRESULT>(0x80070781)},  // ELOOP
      {"link", true, S_OK},
      {"fifo", false, static_cast<HRESULT>(0x80070005)},  // refused without waiting for a writer
      {"dir", false, static_cast<HRESULT>(0x80070005)},
      {"missing", false, static_cast<HRESULT>(0x80070002)},
      {"missing/below", false, static_cast<HRESULT>(0x80070003)},  // a folder on the way is missing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.follow ? " followed" : ""));
    FileReader reader;
    EXPECT_EQ(reader.Open(U16(PathOf(row.name)).c_str(), row.follow), row.status);
    // Only rows that open successfully are read; each of these targets holds "abc".
    if (row.status != S_OK) continue;
    char buffer[8];
    size_t n = 0;
    // The 8-byte buffer is larger than the 3-byte content, so one read returns all of it.
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), &n), S_OK);
    EXPECT_EQ(std::string(buffer, n), "abc");
    // The end of the file is a successful read of 0 bytes, not an error.
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), &n), S_OK);
    EXPECT_EQ(n, 0u);
  }
  char target[16];
  size_t length = 0;
  // A null directory handle makes the path resolve on its own, here an absolute one.
  EXPECT_EQ(ReadLink(nullptr, U16(PathOf("link")).c_str(), target, sizeof(target), &length), S_OK);
  EXPECT_EQ(std::string(target, length), "file");
  // A regular file has no link target, so ReadLink must fail rather than return its content.
  EXPECT_EQ(ReadLink(nullptr, U16(PathOf("file")).c_str(), target, sizeof(target), &length),
            static_cast<HRESULT>(0x80070057));
}

// Entries opened relative to an open directory: the directory stays usable through any
// copy of its handle, even after it was renamed, and a link in the last place is
// refused where the walk must not follow one.
TEST_F(PlatformFiles, EntriesOpenRelativeToTheirDirectory) {
  MakeDir("dir");
  MakeDir("dir/sub");
  WriteFile("dir/file", "abc");
  MakeLink("file", "dir/link");
  MakeLink("sub", "dir/sublink");
  DirectoryHandle copy;
  {
    DirectoryHandle dir;
    ASSERT_EQ(dir.Open(U16(PathOf("dir")).c_str()), S_OK);
    // The copy must hold its own reference, because dir is destroyed when this block ends.
    copy = dir;
  }
  // After the rename the old path is gone, so every later open succeeds only through the handle.
  ASSERT_EQ(std::rename(PathOf("dir").c_str(), PathOf("moved").c_str()), 0);
  FileReader reader;
  ASSERT_EQ(reader.Open(&copy, u"file"), S_OK);
  EXPECT_EQ(reader.GetSize(), 3u);
  // The reader is closed before each reopen.
  reader.Close();
  EXPECT_EQ(reader.Open(&copy, u"link"), static_cast<HRESULT>(0x80070781));
  EXPECT_EQ(reader.Open(&copy, u"missing"), static_cast<HRESULT>(0x80070002));
  ASSERT_EQ(reader.Open(&copy, u"link", true), S_OK);
  reader.Close();
  char target[16];
  size_t length = 0;
  ASSERT_EQ(ReadLink(&copy, u"link", target, sizeof(target), &length), S_OK);
  EXPECT_EQ(std::string(target, length), "file");

  DirectoryHandle sub;
  EXPECT_EQ(sub.OpenIn(copy, u"sub"), S_OK);
  EXPECT_EQ(sub.OpenIn(copy, u"sublink"), static_cast<HRESULT>(0x8007010B));
  // A failed OpenIn leaves the handle closed even though the earlier "sub" open succeeded.
  EXPECT_FALSE(sub.IsOpen());
  EXPECT_EQ(sub.OpenIn(copy, u"gone"), static_cast<HRESULT>(0x80070003));
  HRESULT end;
  // The renamed directory still lists completely under its new name.
  ReadAll(PathOf("moved"), &end);
  EXPECT_EQ(end, S_FALSE);
}

// A directory tells its file system, and an entry's without following a link: /proc is
// a file system of its own.
TEST_F(PlatformFiles, FileSystemIdsTellMountPointsApart) {
  MakeDir("dir");
  MakeDir("dir/sub");
  MakeLink("/proc", "dir/proclink");
  DirectoryHandle dir, root;
  ASSERT_EQ(dir.Open(U16(PathOf("dir")).c_str()), S_OK);
  uint64_t self = 0, sub = 0, link = 0, top = 0, proc = 0;
  // The empty name asks for the file system of the directory itself.
  ASSERT_EQ(GetFileSystemIdW(dir, u"", &self), S_OK);
  ASSERT_EQ(GetFileSystemIdW(dir, u"sub", &sub), S_OK);
  ASSERT_EQ(GetFileSystemIdW(dir, u"proclink", &link), S_OK);
  EXPECT_EQ(sub, self);
  // The link to /proc reports the file system it lives on, because GetFileSystemIdW does not
  // follow it.
  EXPECT_EQ(link, self);
  EXPECT_EQ(GetFileSystemIdW(dir, u"missing", &sub), static_cast<HRESULT>(0x80070002));
  ASSERT_EQ(root.Open(u"/"), S_OK);
  ASSERT_EQ(GetFileSystemIdW(root, u"", &top), S_OK);
  ASSERT_EQ(GetFileSystemIdW(root, u"proc", &proc), S_OK);
  EXPECT_NE(proc, top);
}

// Two snapshots of an untouched tree must store the same bytes: reading a directory or
// a file leaves its access time alone even where the access time would be updated.
TEST_F(PlatformFiles, ReadingChangesNoAccessTime) {
  MakeDir("dir");
  WriteFile("dir/file", "content");
  // An access time older than the write time is the case where relatime would update it on a read,
  // so an access that slipped through would show.
  SetTimes(PathOf("dir/file"), 1000000, 2000000);
  SetTimes(PathOf("dir"), 1000000, 2000000);
  HRESULT end;
  ReadAll(PathOf("dir"), &end);
  FileReader reader;
  ASSERT_EQ(reader.Open(U16(PathOf("dir/file")).c_str()), S_OK);
  char buffer[16];
  size_t n;
  ASSERT_EQ(reader.Read(buffer, sizeof(buffer), &n), S_OK);
  reader.Close();
  for (const char* name : {"dir", "dir/file"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(stat(PathOf(name).c_str(), &st), 0);
    // Comparing only the seconds is enough, because an updated access time would jump to the
    // present.
    EXPECT_EQ(st.st_atim.tv_sec, 1000000);
  }
}

}  // namespace
