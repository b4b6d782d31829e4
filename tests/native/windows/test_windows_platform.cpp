// The Win32 platform layer on a real Windows file system (under wine here): the find
// record's values as Windows reports them, paths beyond 260 characters, reparse points
// recorded but never entered, read-only files, files held open by another handle,
// and a new checksum file that never takes an existing file's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HeldEntries.h"
#include "RecordingHost.h"
#include "SnapshotBuilder.h"
#include "commands/CalculateChecksum.h"
#include "commands/LoadData.h"
#include "commands/PathResolution.h"
#include "commands/PrintData.h"
#include "commands/StoreData.h"
#include "foundation/FileSystemHelpers.h"
#include "foundation/ODirectoryParser.h"
#include "platform/Directories.h"
#include "platform/Files.h"
#include "platform/Security.h"
#include "scan/SidTable.h"
#include "scan/TreeWalk.h"
#include "commands/CompareData.h"
#include "scan/State.h"

#include <windows.h>

#include <sddl.h>

// Inside the engine's namespace, its names (HRESULT, GetFileAttributesW, ...) win over
// the same names of windows.h; the system's own functions are called with "::".
namespace Quillet {
namespace {

using QuilletTest::RecordingHost;

// Widens by copying each wchar_t into a char16_t. Both are 16-bit UTF-16 units on Windows, so
// nothing is converted.
std::u16string U16(const std::wstring& p_str) { return std::u16string(p_str.begin(), p_str.end()); }
// Reinterprets the string's buffer as wchar_t for Win32 calls. The pointer is valid only while the
// string lives and is unchanged.
const wchar_t* W(const std::u16string& p_str) { return reinterpret_cast<const wchar_t*>(p_str.c_str()); }
std::wstring Long(const std::u16string& p_str) { return L"\\\\?\\" + std::wstring(W(p_str)); }

// A fresh folder in the system's temporary folder, removed with everything in it.
class WindowsFolder : public ::testing::Test {
 protected:
  // Each test gets a folder named from the process id and a counter that grows with each test.
  // Tests in one process, and runs in parallel processes, therefore never share a folder.
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    static int s_counter = 0;
    m_strRoot = U16(std::wstring(temp) + L"quillet-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++s_counter));
    // CreateDirectoryW fails on an existing name, so a leftover folder stops the test here instead
    // of mixing old entries into its results.
    ASSERT_TRUE(::CreateDirectoryW(Long(m_strRoot).c_str(), nullptr)) << ::GetLastError();
  }
  // Removes through the long form, so the deep trees some tests build can be deleted as well.
  void TearDown() override { Remove(Long(m_strRoot)); }

  // An empty relative path names the folder itself. Any other path is joined to it with one
  // backslash.
  std::u16string PathOf(const std::u16string& p_strRelative) const {
    return p_strRelative.empty() ? m_strRoot : m_strRoot + u"\\" + p_strRelative;
  }
  void MakeDir(const std::u16string& p_strRelative) const {
    ASSERT_TRUE(::CreateDirectoryW(Long(PathOf(p_strRelative)).c_str(), nullptr)) << ::GetLastError();
  }
  // CREATE_NEW makes writing to an existing name fail. The size check comes after CloseHandle, so
  // the handle is closed even when the write comes up short.
  void WriteFile(const std::u16string& p_strRelative, const std::string& p_strContent) const {
    HANDLE h = ::CreateFileW(Long(PathOf(p_strRelative)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD written = 0;
    ::WriteFile(h, p_strContent.data(), static_cast<DWORD>(p_strContent.size()), &written, nullptr);
    ::CloseHandle(h);
    ASSERT_EQ(written, p_strContent.size());
  }
  // Reads at most 64 KiB in one call, which covers every file these tests read back. A file that
  // cannot be opened reads as "<missing>".
  std::string ReadFile(const std::u16string& p_strRelative) const {
    HANDLE h = ::CreateFileW(Long(PathOf(p_strRelative)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content(1 << 16, '\0');
    DWORD read = 0;
    ::ReadFile(h, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    ::CloseHandle(h);
    content.resize(read);
    return content;
  }
  // The names in a folder, "." and ".." left out.
  std::vector<std::u16string> Names(const std::u16string& p_strRelative = u"") const {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((Long(PathOf(p_strRelative)) + L"\\*").c_str(), &data);
    // A folder that cannot be listed gives an empty list, not a failure. The order is the
    // system's, so callers sort before comparing.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") names.push_back(U16(name));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
  }

  // Takes a snapshot of the given paths; the host's location is the folder.
  std::unique_ptr<State> Snapshot(std::vector<std::u16string> p_aPaths, RecordingHost& p_host, char16_t p_cKind = u'm') {
    // The pointers point into p_aPaths, which this call holds by value until CalculateChecksum
    // returns.
    std::vector<const char16_t*> paths;
    for (const auto& path : p_aPaths) paths.push_back(path.c_str());
    std::unique_ptr<State> state;
    // The command's status is not checked here. Callers test the state for null and read any
    // errors from the host.
    CalculateChecksum(p_host, paths.data(), static_cast<uint32_t>(paths.size()), p_cKind, false, false, state);
    return state;
  }
  std::vector<std::u16string> Print(const State& p_state) {
    // Collects each printed record as one string, keeping the newlines inside multi-line records.
    struct Lines : StringSink {
      bool Write(const char16_t* p_str, uint32_t p_n) override {
        a.emplace_back(p_str, p_n);
        return true;
      }
      std::vector<std::u16string> a;
    } lines;
    PrintData(p_state, lines);
    return lines.a;
  }

  std::u16string m_strRoot;

 private:
  // Clears the attributes first so read-only entries can be deleted. It then recurses only into
  // real directories; a directory reparse point is removed as a link, so the folder it points to
  // is never emptied.
  static void Remove(const std::wstring& p_strPath) {
    ::SetFileAttributesW(p_strPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    const DWORD attributes = ::GetFileAttributesW(p_strPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      WIN32_FIND_DATAW data;
      HANDLE find = ::FindFirstFileW((p_strPath + L"\\*").c_str(), &data);
      if (find != INVALID_HANDLE_VALUE) {
        do {
          std::wstring name = data.cFileName;
          if (name != L"." && name != L"..") Remove(p_strPath + L"\\" + name);
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
      }
      ::RemoveDirectoryW(p_strPath.c_str());
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ::RemoveDirectoryW(p_strPath.c_str());
    } else {
      ::DeleteFileW(p_strPath.c_str());
    }
  }
};

using WindowsPlatform = WindowsFolder;

TEST_F(WindowsPlatform, EnumeratesWithTheValuesWindowsReports) {
  WriteFile(u"a.txt", "hello");
  MakeDir(u"sub");
  WriteFile(u"sub\\b.bin", std::string(70000, 'x'));
  // Sets hidden plus archive. The parser must report these exact bits, and it lists the file only
  // because ODP_HIDDEN is passed.
  ASSERT_TRUE(::SetFileAttributesW(Long(PathOf(u"a.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

  // With or without a trailing backslash, the search path must come out the same, ending in
  // exactly one backslash.
  for (const std::u16string& path : {m_strRoot, m_strRoot + u"\\"}) {
    ODirectoryParserW parser;
    ASSERT_EQ(parser.Create(path.c_str(), ODP_FILES | ODP_DIRECTORIES | ODP_FULLPATH | ODP_HIDDEN), S_OK);
    EXPECT_EQ(std::u16string(parser.GetSearchPath()), m_strRoot + u"\\");
    auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
    std::vector<std::u16string> names;
    HRESULT status;
    // GetNextElement gives S_OK for each entry and S_FALSE at the end. With ODP_FULLPATH,
    // cFileName holds the full path, which is why it can go straight to GetFileAttributesExW.
    while ((status = parser.GetNextElement(record.get())) == S_OK) {
      names.emplace_back(record->cFileName);
      // The head is what GetFileAttributesExW reports for the same entry.
      WIN32_FILE_ATTRIBUTE_DATA expected;
      ASSERT_TRUE(::GetFileAttributesExW(Long(record->cFileName).c_str(), GetFileExInfoStandard, &expected));
      EXPECT_EQ(record->dwFileAttributes, expected.dwFileAttributes);
      // The record's 64-bit time and size must equal the system's two 32-bit halves joined as high
      // << 32 | low.
      EXPECT_EQ(FileTimeToUInt64(record->ftLastWriteTime),
                (uint64_t{expected.ftLastWriteTime.dwHighDateTime} << 32) | expected.ftLastWriteTime.dwLowDateTime);
      EXPECT_EQ(FindDataSize(record.get()), (uint64_t{expected.nFileSizeHigh} << 32) | expected.nFileSizeLow);
    }
    EXPECT_EQ(status, S_FALSE);
    std::sort(names.begin(), names.end());
    // Only the folder's own entries are listed, not the contents of sub.
    EXPECT_EQ(names, (std::vector<std::u16string>{PathOf(u"a.txt"), PathOf(u"sub")}));
  }

  // Without ODP_HIDDEN the hidden file stays out; the scan names nested entries with "\".
  RecordingHost host(m_strRoot);
  // '.' resolves against the host's location. The kind 'n' prints the file with its length only,
  // and a.txt is missing because it is hidden.
  auto state = Snapshot({u"."}, host, u'n');
  // If the scan failed, its first host error is printed, narrowed unit by unit.
  ASSERT_NE(state, nullptr) << (host.m_aErrors.empty() ? "" : std::string(host.m_aErrors[0].begin(), host.m_aErrors[0].end()));
  EXPECT_EQ(Print(*state), (std::vector<std::u16string>{PathOf(u"sub"), PathOf(u"sub\\b.bin") + u"\n   -> Länge: 70000\n"}));
}

TEST_F(WindowsPlatform, ReportsTheSystemsErrorCodesAsTheyAre) {
  WriteFile(u"file", "x");
  ODirectoryParserW parser;
  // The parser reports ERROR_PATH_NOT_FOUND both for a missing folder and for a missing parent,
  // and ERROR_DIRECTORY for a file. The codes pass through HRESULT_FROM_WIN32 as the system gives
  // them.
  EXPECT_EQ(parser.Create(PathOf(u"missing").c_str(), ODP_FILES), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(parser.Create(PathOf(u"missing\\deeper").c_str(), ODP_FILES), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(parser.Create(PathOf(u"file").c_str(), ODP_FILES), HRESULT_FROM_WIN32(ERROR_DIRECTORY));
  FileReader reader;
  // The reader tells a missing file (FILE_NOT_FOUND) from a missing parent (PATH_NOT_FOUND).
  // Opening a folder as a file gives ACCESS_DENIED.
  EXPECT_EQ(reader.Open(PathOf(u"missing").c_str()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(reader.Open(PathOf(u"missing\\deeper").c_str()), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(reader.Open(m_strRoot.c_str()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  // The unqualified call is the engine's own GetFileAttributesW, as the namespace note explains.
  // It returns INVALID_FILE_ATTRIBUTES for a missing name.
  EXPECT_EQ(GetFileAttributesW(PathOf(u"missing").c_str()), INVALID_FILE_ATTRIBUTES);

  RecordingHost host(m_strRoot);
  std::unique_ptr<State> loaded;
  // The relative name resolves against the host's folder. The error message ends with the system's
  // code for the failed open.
  EXPECT_EQ(LoadData(host, u"missing.qcs", loaded), CommandStatus::Failed);
  EXPECT_EQ(host.m_aErrors, (std::vector<std::u16string>{u"konnte die Prüfsummendatei nicht öffnen (0x2)"}));
}

TEST_F(WindowsPlatform, ReachesPathsBeyond260Characters) {
  std::u16string relative;
  // Twelve levels of 30 characters, plus separators, make the path over 300 characters, which is
  // past MAX_PATH.
  for (int k = 0; k < 12; ++k) {
    relative += (k == 0 ? u"" : u"\\") + std::u16string(30, static_cast<char16_t>(u'a' + k));
    MakeDir(relative);
  }
  const std::u16string deep = relative + u"\\deep.txt";
  WriteFile(deep, "abc");
  ASSERT_GT(PathOf(deep).size(), 300u);

  // Plain paths (no "\\?\" prefix) reach the deep entries through every service.
  EXPECT_NE(GetFileAttributesW(PathOf(relative).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  RecordingHost host(m_strRoot);
  // The deep file and '.' are both roots, so the file prints first as its own root and then again
  // inside the tree.
  auto state = Snapshot({PathOf(deep), u"."}, host, u'c');
  ASSERT_NE(state, nullptr);
  auto lines = Print(*state);
  // Fourteen lines: the file as a root, then the twelve folders and the file as found under '.'.
  // The '.' root itself prints no line.
  ASSERT_EQ(lines.size(), 14u);
  // CRC-32 of "abc" with polynomial 0x04C11DB7, start 0, as the file root and inside the tree.
  EXPECT_EQ(lines[0], PathOf(deep) + u"\n   -> Länge: 3 -> Prüfsumme: 031a73ae\n");
  EXPECT_EQ(lines[13], PathOf(deep) + u"\n   -> Länge: 3 -> Prüfsumme: 031a73ae\n");

  // The stored file goes into the deep folder, so StoreData and LoadData also work on a long path.
  const std::u16string stored = PathOf(relative + u"\\snap.qcs");
  ASSERT_EQ(StoreData(host, *state, stored.c_str()), CommandStatus::Ok);
  std::unique_ptr<State> loaded;
  ASSERT_EQ(LoadData(host, stored.c_str(), loaded), CommandStatus::Ok);
  EXPECT_EQ(Print(*loaded), lines);
  // Deleting the top of the chain, which still holds the subfolders and the stored file, must
  // report 1.
  EXPECT_EQ(Path::PathDeleteDirectoryW(PathOf(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa").c_str()), 1);
  EXPECT_TRUE(host.m_aErrors.empty());
}

// A directory link made by the system where it can (real Windows), else the one the
// test runner prepared (wine makes no reparse point, but shows a link made on the host
// side as one).
TEST_F(WindowsPlatform, RecordsAReparsePointButNeverEntersIt) {
  MakeDir(u"real");
  WriteFile(u"real\\inside.txt", "in");
  std::u16string folder = m_strRoot;
  const std::wstring link = Long(PathOf(u"link"));
  ::CreateSymbolicLinkW(link.c_str(), Long(PathOf(u"real")).c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // INVALID_FILE_ATTRIBUTES has every bit set, the reparse bit included, so the second test is the
  // one that catches a link that does not exist. Either way the test falls back to the prepared
  // folder, or it skips.
  if ((::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const char* prepared = std::getenv("QUILLET_LINK_FIXTURE");
    if (prepared == nullptr) GTEST_SKIP() << "no directory link can be made here and the runner prepared none";
    // The prepared folder is expected to hold a "link" and a "real" like the ones built above.
    folder = std::u16string(prepared, prepared + std::strlen(prepared));
  }
  // Read before the scan, through the engine's own call. The link must still look like a
  // directory.
  const uint32_t linkAttributes = GetFileAttributesW((folder + u"\\link").c_str());
  RecordingHost host(folder);
  auto state = Snapshot({u"."}, host, u'm');
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(host.m_aErrors.empty());
  // The link is followed only as a root; inside the tree it is an entry without content.
  EXPECT_NE(linkAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  auto lines = Print(*state);
  // Three lines: the link without children, the real folder and its file. The file reached through
  // the link is not listed a second time.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], folder + u"\\link");
  EXPECT_EQ(lines[1], folder + u"\\real");
  // Only the path and newline of the file's line are compared, 17 units after the folder:
  // "\real\inside.txt" plus the newline.
  EXPECT_EQ(lines[2].substr(0, folder.size() + 17), folder + u"\\real\\inside.txt\n");
  // The first held entry of the root is the link. It keeps the reparse bit and has a directory
  // object, but that object holds no entries.
  const Entry entry = QuilletTest::HeldEntries(state->m_aCheckItems[0].pDirectory, u'm').at(0);
  EXPECT_NE(entry.head.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  ASSERT_NE(entry.pDirectory, nullptr);
  EXPECT_EQ(entry.pDirectory->GetCount(), 0u);

  // Given as a root, the link is followed.
  RecordingHost rootHost(folder);
  // Named as a root, the link is followed, and the one file inside it prints.
  auto throughLink = Snapshot({u"link"}, rootHost, u'm');
  ASSERT_NE(throughLink, nullptr);
  EXPECT_EQ(Print(*throughLink).size(), 1u);
}

TEST_F(WindowsPlatform, ReadsAReadOnlyFileAndKeepsItsBit) {
  WriteFile(u"ro.txt", "abc");
  // The read-only bit alone replaces all other attributes. TearDown's Remove clears it before
  // deleting, so the file does not outlive the test.
  ASSERT_TRUE(::SetFileAttributesW(Long(PathOf(u"ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  RecordingHost host(m_strRoot);
  auto state = Snapshot({u"."}, host, u'c');
  ASSERT_NE(state, nullptr);
  const Entry entry = QuilletTest::HeldEntries(state->m_aCheckItems[0].pDirectory, u'c').at(0);
  EXPECT_NE(entry.head.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
  // The first word of the 'c' kind is the content checksum, the same value as for "abc" in the
  // long-path test.
  EXPECT_EQ(entry.aulWords[0], 0x031a73aeu);
  // Windows does not delete a read-only file.
  EXPECT_EQ(DeleteFileW(PathOf(u"ro.txt").c_str()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
}

TEST_F(WindowsPlatform, ReadsAFileAnotherHandleWritesButNotOneHeldExclusively) {
  WriteFile(u"shared.txt", "abc");
  WriteFile(u"exclusive.txt", "abc");
  // This handle writes but shares reading and writing, so the reader's open below can go through
  // while it stays open.
  HANDLE writer = ::CreateFileW(Long(PathOf(u"shared.txt")).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  FileReader reader;
  EXPECT_EQ(reader.Open(PathOf(u"shared.txt").c_str()), S_OK);
  reader.Close();

  // Share mode 0 refuses every other open while holder lives, so the reader gets
  // ERROR_SHARING_VIOLATION.
  HANDLE holder = ::CreateFileW(Long(PathOf(u"exclusive.txt")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(reader.Open(PathOf(u"exclusive.txt").c_str()), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  RecordingHost host(m_strRoot);
  auto state = Snapshot({u"."}, host, u'm');
  // One file that cannot be read fails the whole scan: there is no state and exactly one error.
  EXPECT_EQ(state, nullptr);
  ASSERT_EQ(host.m_aErrors.size(), 1u);
  std::unique_ptr<State> loaded;
  RecordingHost loadHost(m_strRoot);
  // Loading the held file as a checksum file fails at the open as well, and the message carries
  // the system's code.
  EXPECT_EQ(LoadData(loadHost, u"exclusive.txt", loaded), CommandStatus::Failed);
  EXPECT_EQ(loadHost.m_aErrors, (std::vector<std::u16string>{u"konnte die Prüfsummendatei nicht öffnen (0x20)"}));
  ::CloseHandle(holder);
  ::CloseHandle(writer);
}

TEST_F(WindowsPlatform, StoreDataNeverTakesAnExistingFilesPlace) {
  WriteFile(u"data.txt", "abc");
  WriteFile(u"taken.qcs", "keep me");
  RecordingHost host(m_strRoot);
  auto state = Snapshot({u"data.txt"}, host, u'm');
  ASSERT_NE(state, nullptr);

  // Without the replace flag, an existing target makes the store fail and keeps its content. A
  // target in a missing folder fails too.
  EXPECT_EQ(StoreData(host, *state, u"taken.qcs"), CommandStatus::Failed);
  EXPECT_EQ(ReadFile(u"taken.qcs"), "keep me");
  EXPECT_EQ(StoreData(host, *state, u"missing\\snap.qcs"), CommandStatus::Failed);
  EXPECT_EQ(host.m_aErrors.size(), 2u);
  // Nothing is left behind: no temporary file, no partial target.
  std::vector<std::u16string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"data.txt", u"taken.qcs"}));

  ASSERT_EQ(StoreData(host, *state, u"new.qcs"), CommandStatus::Ok);
  // A successful store adds exactly one name.
  EXPECT_EQ(Names().size(), 3u);
  std::unique_ptr<State> loaded;
  ASSERT_EQ(LoadData(host, u"new.qcs", loaded), CommandStatus::Ok);
  EXPECT_EQ(Print(*loaded), Print(*state));
}

// The DACL of a file as SDDL text: the entries and whether inheritance is blocked.
std::wstring DaclOf(const std::wstring& p_strPath) {
  // Uses a fixed 4096-byte buffer. If the query fails, the error code is returned in angle
  // brackets, a text that no SDDL string equals.
  std::vector<BYTE> descriptor(4096);
  DWORD size = 0;
  if (!::GetFileSecurityW(p_strPath.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                          static_cast<DWORD>(descriptor.size()), &size))
    return L"<" + std::to_wstring(::GetLastError()) + L">";
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
    return L"<sddl>";
  std::wstring dacl = text;
  ::LocalFree(text);
  return dacl;
}

// -Force gives the replacement the replaced file's DACL, not what its folder gives a
// new file. (wine keeps a DACL as the Unix mode and shows the DACL of that mode.)
TEST_F(WindowsPlatform, StoreDataReplacingKeepsTheDacl) {
  WriteFile(u"data.txt", "abc");
  WriteFile(u"guarded.qcs", "old");
  PSECURITY_DESCRIPTOR wanted = nullptr;
  // A protected DACL with full access for SYSTEM and Administrators and read access for Users. It
  // differs from what the folder gives a new file.
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)",
                                                                     SDDL_REVISION_1, &wanted, nullptr));
  const std::wstring guarded = Long(PathOf(u"guarded.qcs"));
  ASSERT_TRUE(::SetFileSecurityW(guarded.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, wanted))
      << ::GetLastError();
  ::LocalFree(wanted);
  const std::wstring before = DaclOf(guarded);
  // If the guarded DACL were the same as a new file's, the comparison after the replace would
  // prove nothing.
  ASSERT_NE(before, DaclOf(Long(PathOf(u"data.txt")))) << std::string(before.begin(), before.end());

  RecordingHost host(m_strRoot);
  auto state = Snapshot({u"data.txt"}, host, u'm');
  ASSERT_NE(state, nullptr);
  // The trailing true asks StoreData to replace the existing file.
  ASSERT_EQ(StoreData(host, *state, u"guarded.qcs", true), CommandStatus::Ok);
  EXPECT_TRUE(host.m_aErrors.empty());
  EXPECT_NE(ReadFile(u"guarded.qcs"), "old");
  const std::wstring after = DaclOf(guarded);
  EXPECT_EQ(after, before) << std::string(after.begin(), after.end());
  // Two names: the replace leaves no temporary file beside the target.
  EXPECT_EQ(Names().size(), 2u);
}

// The descriptor p_info asks for of p_strPath, as the system gives it: self-relative.
std::vector<uint8_t> DescriptorOf(const std::wstring& p_strPath, SECURITY_INFORMATION p_info) {
  std::vector<uint8_t> descriptor(4096);
  DWORD size = 0;
  if (!::GetFileSecurityW(p_strPath.c_str(), p_info, descriptor.data(), static_cast<DWORD>(descriptor.size()), &size))
    return {};
  // Trimmed to the descriptor's real length so that byte comparisons ignore the unused rest of the
  // buffer. A failed query gives an empty vector.
  descriptor.resize(::GetSecurityDescriptorLength(descriptor.data()));
  return descriptor;
}

std::u16string OwnerSidOf(const std::vector<uint8_t>& p_descriptor, bool p_bGroup) {
  PSID sid = nullptr;
  BOOL defaulted = FALSE;
  const BOOL got = p_bGroup ? ::GetSecurityDescriptorGroup(const_cast<uint8_t*>(p_descriptor.data()), &sid, &defaulted)
                            : ::GetSecurityDescriptorOwner(const_cast<uint8_t*>(p_descriptor.data()), &sid, &defaulted);
  LPWSTR text = nullptr;
  if (!got || sid == nullptr || !::ConvertSidToStringSidW(sid, &text)) return u"<none>";
  std::u16string result = U16(text);
  ::LocalFree(text);
  return result;
}

// An entry's security, as -Security records it: the descriptor of its DACL alone, and
// owner and group as SID text, for a file, a folder, and a file whose DACL was then
// set (wine keeps a DACL as the Unix mode, so what it gives back is the DACL of that
// mode, still a change).
TEST_F(WindowsPlatform, ReadsTheDaclAloneAndOwnerAndGroupAsSids) {
  WriteFile(u"a.txt", "a");
  MakeDir(u"d");
  // ReadSecurity names the entry relative to an open handle on its folder.
  DirectoryHandle folder;
  ASSERT_EQ(folder.Open(m_strRoot.c_str()), S_OK);
  for (const char16_t* name : {u"a.txt", u"d"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    const std::wstring path = Long(PathOf(name));
    SecurityData data;
    ASSERT_EQ(ReadSecurity(folder, name, &data), S_OK);
    // The canonical bytes must equal exactly what the system returns when asked for the DACL
    // alone.
    EXPECT_EQ(data.abCanonical, DescriptorOf(path, DACL_SECURITY_INFORMATION));
    const auto owners = DescriptorOf(path, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION);
    EXPECT_EQ(data.strOwner, OwnerSidOf(owners, false));
    EXPECT_EQ(data.strGroup, OwnerSidOf(owners, true));
    // rfind with position 0 returns 0 only when the text starts with "S-1-".
    EXPECT_EQ(data.strOwner.rfind(u"S-1-", 0), 0u);
    EXPECT_EQ(data.strGroup.rfind(u"S-1-", 0), 0u);
    // Neither owner, group nor SACL in the bytes the digest is made of.
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorOwner(data.abCanonical.data(), &sid, &defaulted));
    EXPECT_EQ(sid, nullptr);
  }

  SecurityData before;
  ASSERT_EQ(ReadSecurity(folder, u"a.txt", &before), S_OK);
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FR;;;WD)", SDDL_REVISION_1, &wanted,
                                                                     nullptr));
  ASSERT_TRUE(::SetFileSecurityW(Long(PathOf(u"a.txt")).c_str(),
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, wanted))
      << ::GetLastError();
  ::LocalFree(wanted);
  SecurityData after;
  ASSERT_EQ(ReadSecurity(folder, u"a.txt", &after), S_OK);
  // A new DACL changes the canonical bytes but leaves the owner as it was.
  EXPECT_NE(after.abCanonical, before.abCanonical);
  EXPECT_EQ(after.strOwner, before.strOwner);

  SecurityData missing;
  // A missing name reports FILE_NOT_FOUND instead of empty data.
  EXPECT_EQ(ReadSecurity(folder, u"gone.txt", &missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// A -Security scan carries the SIDs and the digest through the packed snapshot and a
// stored file, and a snapshot compares equal to itself.
TEST_F(WindowsPlatform, SecurityScanKeepsSidsThroughAStoredFile) {
  WriteFile(u"a.txt", "a");
  MakeDir(u"d");
  WriteFile(u"d\\b.txt", "bb");
  RecordingHost host(m_strRoot);
  const std::u16string root = PathOf(u"");
  const char16_t* paths[] = {root.c_str()};
  ScanOptions options;
  // With bSecurity set, both metadata flags must be on the scanned state and must survive a store
  // and a load.
  options.bSecurity = true;
  std::unique_ptr<State> state;
  ASSERT_EQ(CalculateChecksum(host, paths, 1, u'm', false, false, state, options), CommandStatus::Ok);
  ASSERT_EQ(state->m_ulMetadata & (kMetadataSids | kMetadataSecurity), kMetadataSids | kMetadataSecurity);
  ASSERT_EQ(StoreData(host, *state, u"snap.qcs"), CommandStatus::Ok);
  std::unique_ptr<State> loaded;
  ASSERT_EQ(LoadData(host, u"snap.qcs", loaded), CommandStatus::Ok);
  EXPECT_EQ(loaded->m_ulMetadata & (kMetadataSids | kMetadataSecurity), kMetadataSids | kMetadataSecurity);
  std::vector<std::u16string> owners;
  // Visits every entry; returning true goes on. Each entry's ulUid indexes SidTable, which gives
  // back the owner text.
  WalkState(*loaded, [&](uint32_t, const Entry& p_entry) {
    EXPECT_NE(p_entry.meta.ulBits & kMetadataSids, 0u);
    owners.push_back(SidTable::At(p_entry.meta.ulUid));
    return true;
  });
  // Three entries: a.txt, d and d\b.txt.
  ASSERT_EQ(owners.size(), 3u);
  const auto descriptor = DescriptorOf(Long(PathOf(u"a.txt")), OWNER_SECURITY_INFORMATION);
  // This process created all three, so each owner must equal a.txt's owner.
  for (const auto& owner : owners) EXPECT_EQ(owner, OwnerSidOf(descriptor, false));
  QuilletTest::DifferenceCollector out;
  EXPECT_TRUE(CompareData(*state, *loaded, out, 0));
  EXPECT_TRUE(out.m_a.empty());

  // A new DACL on one file is a change of its security alone.
  ASSERT_TRUE(::DeleteFileW(Long(PathOf(u"snap.qcs")).c_str()));
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FR;;;WD)", SDDL_REVISION_1, &wanted,
                                                                     nullptr));
  ASSERT_TRUE(::SetFileSecurityW(Long(PathOf(u"a.txt")).c_str(),
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, wanted));
  ::LocalFree(wanted);
  std::unique_ptr<State> again;
  ASSERT_EQ(CalculateChecksum(host, paths, 1, u'm', false, false, again, options), CommandStatus::Ok);
  QuilletTest::DifferenceCollector changed;
  EXPECT_TRUE(CompareData(*loaded, *again, changed, 0));
  // Only a.txt differs, and its one change is kChangeSecurity, not its content or times.
  ASSERT_EQ(changed.m_a, (std::vector<std::u16string>{u"* " + PathOf(u"a.txt")}));
  EXPECT_EQ(changed.m_aChanges, (std::vector<uint32_t>{kChangeSecurity}));
}

TEST_F(WindowsPlatform, CreatesMissingDirectoriesBelowADriveInEveryForm) {
  struct Case {
    std::u16string strPath;
    int nFlag;
    std::u16string strCreated;  // relative to the folder
  } cases[] = {
      {PathOf(u"a\\b\\c"), 0, u"a\\b\\c"},
      {PathOf(u"d\\e\\file.txt"), 1, u"d\\e"},
      {u"\\\\?\\" + PathOf(u"f\\g"), 0, u"f\\g"},
      {u"\\\\?\\" + PathOf(u"h\\file.txt"), 1, u"h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.strPath.begin(), c.strPath.end()));
    EXPECT_EQ(Path::PathCreateDirectoryW(c.strPath.c_str(), c.nFlag), 1);
    EXPECT_NE(::GetFileAttributesW(Long(PathOf(c.strCreated)).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
  // The folder's first three units form a drive root such as "C:\". It already exists, and that
  // still counts as success.
  EXPECT_EQ(Path::PathCreateDirectoryW(m_strRoot.substr(0, 3).c_str(), 0), 1);  // a drive's root exists
}

TEST(WindowsDirectories, CurrentDirectoryAndKnownFoldersComeFromTheSystem) {
  wchar_t current[MAX_PATH + 1];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH + 1, current), 0u);
  // The engine's current directory must be the one the system reports.
  EXPECT_EQ(std::u16string(Path::_PathGetCurrentDirectoryW()), U16(current));

  wchar_t temp[MAX_PATH + 1];
  DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  std::u16string folder;
  ASSERT_EQ(GetKnownFolderPathW(KnownFolder::Temp, &folder), S_OK);
  // GetTempPathW ends in a backslash and the engine's Temp folder does not, so the test adds one
  // before comparing.
  EXPECT_EQ(folder + u"\\", U16(std::wstring(temp, length)));
  for (KnownFolder known : {KnownFolder::Profile, KnownFolder::LocalAppData, KnownFolder::RoamingAppData,
                            KnownFolder::ProgramData}) {
    ASSERT_EQ(GetKnownFolderPathW(known, &folder), S_OK);
    // Every other known folder must be a drive path ("X:\...") that exists as a folder.
    EXPECT_EQ(folder.substr(1, 2), u":\\");
    EXPECT_NE(::GetFileAttributesW(W(folder)) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
}

}  // namespace
}  // namespace Quillet

TEST(WindowsPaths, TakeSlashesAsBackslashesButNotInALiteralPath) {
  struct Case {
    const char16_t* strTyped;
    const char16_t* strResolved;
  } cases[] = {
      {u"b/../nix", u"C:\\w\\nix"},
      {u"C:/w/./x/y", u"C:\\w\\x\\y"},
      {u"sub/deeper\\f.txt", u"C:\\w\\sub\\deeper\\f.txt"},
      {u"a//../b", u"C:\\w\\b"},
      {u"a/\\x", u"C:\\w\\a\\x"},
      {u"//srv/share/x", u"\\\\srv\\share\\x"},
      {u"\\\\?\\C:\\a/b", u"\\\\?\\C:\\a/b"},
  };
  // Relative input resolves against the host's location, C:\w.
  QuilletTest::RecordingHost host(u"C:\\w");
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::u16string(Quillet::ResolvePath(host, cases[k].strTyped).GetString()), cases[k].strResolved);
  }
}
