// Store-Data and Load-Data through real files: a new file appears whole or not at all,
// never in place of another; failures become the error lines of the checksum file.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "ByteWriter.h"
#include "StoredBytes.h"
#include "RecordingHost.h"
#include "SnapshotBuilder.h"
#include "TempFolder.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/MemoryStreams.h"
#include "checksumfile/SignatureSection.h"
#include "commands/LoadData.h"
#include "commands/PrintData.h"
#include "commands/StoreData.h"
#include "platform/NewFile.h"
#include "platform/posix/SysCalls.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

std::unique_ptr<State> Sample() {
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"/data");
  b.File(root, u"a", 5, {1, 2, 3, 4});
  b.File(b.Dir(root, u"s"), u"b", 6, {5, 6, 7, 8});
  return b.Take();
}

std::string FileBytes(const State& p_state) {
  MemoryTarget target;
  WriteChecksumFile(p_state, target, SealMode::Sealed);
  return std::string(target.m_aBytes.begin(), target.m_aBytes.end());
}

// Every test runs with the unnamed temporary file and with the named one. Only the
// unnamed file is made with open(2): when every open fails as on a file system
// without unnamed files, Store-Data falls back to the named one.
class StoreLoad : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) m_noUnnamed.emplace(SysCall::Open, 1, EOPNOTSUPP, true);
  }
  void TearDown() override { m_noUnnamed.reset(); }
  std::optional<SysCallFailure> m_noUnnamed;
  TempFolder m_dir;
};

}  // namespace

TEST_P(StoreLoad, StoresAndLoadsARelativePathAgainstTheHostLocation) {
  RecordingHost host(m_dir.Wide());
  auto state = Sample();
  ASSERT_EQ(StoreData(host, *state, u"sub/../snap.qcs"), CommandStatus::Ok);
  if (m_noUnnamed) {
    EXPECT_EQ(m_noUnnamed->GetCalls(), 1u);  // the unnamed file was refused once
  }
  EXPECT_EQ(m_dir.Read("snap.qcs"), FileBytes(*state));
  EXPECT_EQ(m_dir.Count(), 1u);

  std::unique_ptr<State> loaded;
  ASSERT_EQ(LoadData(host, u"./snap.qcs", loaded), CommandStatus::Ok);
  StringCollector before, after;
  PrintData(*state, before);
  PrintData(*loaded, after);
  EXPECT_EQ(after.m_a, before.m_a);
  EXPECT_TRUE(host.m_aErrors.empty());
}

TEST_P(StoreLoad, NeverReplacesWhatIsThere) {
  m_dir.Write("file", "keep me");
  std::filesystem::create_directory(m_dir / "folder");
  std::filesystem::create_symlink(m_dir / "nowhere", m_dir / "dangling");
  for (const char* name : {"file", "folder", "dangling"}) {
    SCOPED_TRACE(name);
    RecordingHost host(m_dir.Wide());
    EXPECT_EQ(StoreData(host, *Sample(), Utf8ToUtf16(name).c_str()), CommandStatus::Failed);
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{u"konnte die Prüfsummendatei nicht anlegen (0x50)"});
  }
  EXPECT_EQ(m_dir.Read("file"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere"));
  EXPECT_EQ(m_dir.Count(), 3u);
}

TEST_P(StoreLoad, LeavesNothingBehindWhenItCannotCreateOrWrite) {
  struct Case {
    const char* strName;
    std::string strTarget;
    int nWriteErrno, nSyncErrno;
    std::u16string strError;
  } cases[] = {
      {"missing folder", "no/such/snap", 0, 0, u"konnte die Prüfsummendatei nicht anlegen (0x3)"},
      {"disk full", "snap", ENOSPC, 0, u"konnte die Prüfsummendatei nicht schreiben (0x70)"},
      {"sync fails", "snap", 0, EIO, u"konnte die Prüfsummendatei nicht schreiben (0x45d)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    SysCallFailure writes(SysCall::Write, 1, c.nWriteErrno, true);
    SysCallFailure syncs(SysCall::FSync, 1, c.nSyncErrno, true);
    RecordingHost host(m_dir.Wide());
    EXPECT_EQ(StoreData(host, *Sample(), Utf8ToUtf16(c.strTarget).c_str()), CommandStatus::Failed);
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{c.strError});
    EXPECT_EQ(m_dir.Count(), 0u);
  }
}

namespace {

// Signs with the SHA-256 of the message and counts its calls.
class CountingSigner : public Signer {
 public:
  CountingSigner() {
    ulAlgorithm = static_cast<uint32_t>(SignatureAlgorithm::EcdsaSha256);
    aCertificate = {0x30, 0x03, 0x02, 0x01, 0x01};
  }
  bool Sign(const uint8_t* p_pbMessage, size_t p_nBytes, std::vector<uint8_t>& p_aSignature) override {
    ++nCalls;
    p_aSignature = Sha256(p_pbMessage, p_nBytes);
    return true;
  }
  int nCalls = 0;
};

// Some megabytes of entries: the file is read back for its digest while it is written.
std::unique_ptr<State> LargeSample() {
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"/data");
  for (uint32_t d = 0; d < 30; ++d) {
    Level folder = b.Dir(root, u"d" + Utf8ToUtf16(std::to_string(d)));
    for (uint32_t k = 0; k < 1000; ++k)
      b.File(folder, u"file-" + Utf8ToUtf16(std::to_string(k)) + u"-with-a-longer-name", k, {k, d, 3, 4});
  }
  return b.Take();
}

}  // namespace

// The signature covers exactly the bytes in the file before its section, though the
// digest is taken from the file as it is written; a read back or a sync that fails on
// the way fails the store before anything is signed, and leaves nothing behind.
TEST_P(StoreLoad, ASignedStoreSignsTheBytesItWroteOrLeavesNoFile) {
  std::unique_ptr<State> state = LargeSample();
  {
    CountingSigner signer;
    RecordingHost host(m_dir.Wide());
    ASSERT_EQ(StoreData(host, *state, u"signed", false, SealMode::Sealed, &signer), CommandStatus::Ok);
    const std::string file = m_dir.Read("signed");
    ASSERT_GT(file.size(), 3u * kStreamChunk);
    const size_t start = file.find("QSIGNATR");
    ASSERT_NE(start, std::string::npos);
    std::unique_ptr<State> loaded;
    ASSERT_EQ(LoadData(host, u"signed", loaded), CommandStatus::Ok);
    const FileOrigin& origin = *loaded->m_pOrigin;
    ASSERT_TRUE(origin.bSigned);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_EQ(std::vector<uint8_t>(origin.abSignedDigest, origin.abSignedDigest + 32), Sha256(bytes, start));
    EXPECT_EQ(origin.aSignature, Sha256(origin.aSignedMessage.data(), origin.aSignedMessage.size()));
    EXPECT_EQ(signer.nCalls, 1);
    std::filesystem::remove(m_dir / "signed");
  }
  struct Case {
    const char* strName;
    SysCall kind;
    std::u16string strError;
  } cases[] = {
      {"read back fails", SysCall::PRead, u"konnte die Prüfsummendatei nicht schreiben (0x45d)"},
      {"sync fails", SysCall::FSync, u"konnte die Prüfsummendatei nicht schreiben (0x45d)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    SysCallFailure failure(c.kind, 1, EIO, true);
    CountingSigner signer;
    RecordingHost host(m_dir.Wide());
    EXPECT_EQ(StoreData(host, *state, u"signed", false, SealMode::Sealed, &signer), CommandStatus::Failed);
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{c.strError});
    if (c.kind == SysCall::PRead) {
      EXPECT_EQ(signer.nCalls, 0);
    }
    EXPECT_EQ(m_dir.Count(), 0u);
  }
}

// A large file is synced in stretches while it is written. A stretch whose sync fails
// fails the file's closing sync, though the system reports a lost write only once, and
// the file never gets its name.
TEST_P(StoreLoad, ALargeFileIsSyncedWhileWrittenAndALostStretchFailsIt) {
  std::vector<uint8_t> chunk(1u << 20);
  for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<uint8_t>(k * 131 + k / 4093);
  constexpr int kChunks = 40;
  for (int failing : {0, EIO}) {
    SCOPED_TRACE(failing);
    SysCallFailure syncs(SysCall::FDataSync, 1, failing, true);
    {
      NewFile file;
      ASSERT_EQ(file.Create(m_dir.Wide("large").c_str()), S_OK);
      for (int k = 0; k < kChunks; ++k) ASSERT_EQ(file.Write(chunk.data(), chunk.size()), S_OK);
      const HRESULT status = file.Sync();
      EXPECT_GT(syncs.GetCalls(), 0u);
      if (failing != 0) {
        EXPECT_EQ(status, HRESULT_FROM_WIN32(ERROR_IO_DEVICE));
        continue;
      }
      ASSERT_EQ(status, S_OK);
      ASSERT_EQ(file.Publish(), S_OK);
    }
    const std::string stored = m_dir.Read("large");
    ASSERT_EQ(stored.size(), kChunks * chunk.size());
    for (int k = 0; k < kChunks; ++k)
      ASSERT_EQ(std::memcmp(stored.data() + k * chunk.size(), chunk.data(), chunk.size()), 0) << k;
    std::filesystem::remove(m_dir / "large");
  }
  EXPECT_EQ(m_dir.Count(), 0u);
}

// Replacing: the new file takes the old one's place whole, and a failure at any step
// leaves the old file as it was and nothing beside it.
TEST_P(StoreLoad, ReplacesInOneStepOrNotAtAll) {
  struct Case {
    const char* strName;
    SysCall kind;
    int nErrno;
    std::u16string strError;
  } failures[] = {
      {"disk full", SysCall::Write, ENOSPC, u"konnte die Prüfsummendatei nicht schreiben (0x70)"},
      {"sync fails", SysCall::FSync, EIO, u"konnte die Prüfsummendatei nicht schreiben (0x45d)"},
      {"rename fails", SysCall::RenameAt2, EACCES, u"konnte die Prüfsummendatei nicht anlegen (0x5)"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.strName);
    m_dir.Write("snap", "old content");
    SysCallFailure failure(c.kind, 1, c.nErrno, true);
    RecordingHost host(m_dir.Wide());
    EXPECT_EQ(StoreData(host, *Sample(), u"snap", true), CommandStatus::Failed);
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{c.strError});
    EXPECT_EQ(m_dir.Read("snap"), "old content");
    EXPECT_EQ(m_dir.Count(), 1u);
  }
  RecordingHost host(m_dir.Wide());
  auto state = Sample();
  ASSERT_EQ(StoreData(host, *state, u"snap", true), CommandStatus::Ok);
  ASSERT_EQ(StoreData(host, *state, u"new", true), CommandStatus::Ok);
  EXPECT_EQ(m_dir.Read("snap"), FileBytes(*state));
  EXPECT_EQ(m_dir.Read("new"), FileBytes(*state));
  EXPECT_EQ(m_dir.Count(), 2u);
  EXPECT_TRUE(host.m_aErrors.empty());
}

// -Force replaces a regular file and nothing else: a device, a FIFO or a socket in
// the target's place is refused and stays as it was.
TEST_P(StoreLoad, ReplacingRefusesEverythingButAFile) {
  ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (m_dir / "socket").string();
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  std::vector<std::pair<const char*, mode_t>> nodes = {{"fifo", S_IFIFO}, {"socket", S_IFSOCK}};
  // A device node of its own (the system's null device) where the process may make one.
  if (::mknod((m_dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    nodes.push_back({"null", S_IFCHR});
  } else {
    std::printf("no device node: making one needs CAP_MKNOD\n");
  }
  const size_t count = m_dir.Count();
  for (const auto& [name, type] : nodes) {
    SCOPED_TRACE(name);
    RecordingHost host(m_dir.Wide());
    EXPECT_EQ(StoreData(host, *Sample(), Utf8ToUtf16(name).c_str(), true), CommandStatus::Failed);
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{u"konnte die Prüfsummendatei nicht anlegen (0x5)"});
    struct stat st;
    ASSERT_EQ(::lstat((m_dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, type);
    EXPECT_EQ(m_dir.Count(), count);
  }
  ::close(listener);
}

// Through a chain of links, the file the last one names is replaced beside itself and
// keeps its mode and owner; the links stay. A dangling link gets the file it names.
TEST_P(StoreLoad, ReplacingThroughALinkReplacesTheFileItNames) {
  std::filesystem::create_directory(m_dir / "real");
  m_dir.Write("real/snap", "old content");
  ASSERT_EQ(::chmod((m_dir / "real/snap").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((m_dir / "real/snap").c_str(), 1234, 5678), 0);
  }
  std::filesystem::create_symlink("real/snap", m_dir / "link");
  std::filesystem::create_symlink(m_dir / "link", m_dir / "chain");
  std::filesystem::create_symlink("real/new", m_dir / "dangling");

  auto state = Sample();
  for (const char* name : {"chain", "dangling"}) {
    RecordingHost host(m_dir.Wide());
    EXPECT_EQ(StoreData(host, *state, Utf8ToUtf16(name).c_str(), true), CommandStatus::Ok) << name;
    EXPECT_TRUE(host.m_aErrors.empty());
  }
  for (const char* name : {"link", "chain", "dangling"}) EXPECT_TRUE(std::filesystem::is_symlink(m_dir / name)) << name;
  EXPECT_EQ(std::filesystem::read_symlink(m_dir / "link"), "real/snap");
  EXPECT_EQ(m_dir.Read("real/snap"), FileBytes(*state));
  EXPECT_EQ(m_dir.Read("real/new"), FileBytes(*state));
  struct stat st;
  ASSERT_EQ(::stat((m_dir / "real/snap").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  EXPECT_EQ(m_dir.Count(), 4u);  // real and the three links: no temporary file beside them
  size_t inReal = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir / "real")) ++inReal;
  EXPECT_EQ(inReal, 2u);
}

// Every extended attribute of a file with its value, and its mode: what a replacement
// must keep.
struct AccessOf {
  std::map<std::string, std::string> mAttributes;
  mode_t nMode = 0;
  bool operator==(const AccessOf&) const = default;
};

AccessOf ReadAccess(const std::filesystem::path& p_path) {
  AccessOf access;
  char names[4096], value[4096];
  const ssize_t size = ::llistxattr(p_path.c_str(), names, sizeof(names));
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const ssize_t n = ::lgetxattr(p_path.c_str(), names + at, value, sizeof(value));
    access.mAttributes[names + at] = n < 0 ? "?" : std::string(value, static_cast<size_t>(n));
  }
  struct stat st;
  if (::lstat(p_path.c_str(), &st) == 0) access.nMode = st.st_mode & 07777;
  return access;
}

// A POSIX ACL as the kernel keeps it in system.posix_acl_access: a version word, then
// (tag, permissions, id) per entry. This one: owner rw-, user 1000 rw-, group r--,
// mask rw-, others ---.
std::string SampleAcl() {
  std::string bytes;
  auto put = [&](uint32_t p_value, int p_nBytes) {
    for (int k = 0; k < p_nBytes; ++k) bytes += static_cast<char>(p_value >> (8 * k));
  };
  put(2, 4);
  const uint32_t anyone = 0xFFFFFFFFu;
  for (auto [tag, perm, id] : {std::tuple{0x01u, 6u, anyone}, {0x02u, 6u, 1000u}, {0x04u, 4u, anyone}, {0x10u, 6u, anyone},
                               {0x20u, 0u, anyone}}) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return bytes;
}

// The replacement gets the old file's ACL, extended attributes and mode before it takes
// the name; one that cannot be carried over fails the store and the old file stays as
// it was. A folder's default ACL does not reach the replacement of a file without one.
TEST_P(StoreLoad, ReplacingKeepsTheAclAndAttributesOrLeavesTheOldFile) {
  const std::filesystem::path snap = m_dir / "snap";
  m_dir.Write("snap", "old content");
  ASSERT_EQ(::chmod(snap.c_str(), 0640), 0);
  const std::string acl = SampleAcl();
  if (::setxattr(snap.c_str(), "user.tag", "v1", 2, 0) != 0 ||
      ::setxattr(snap.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
  const AccessOf before = ReadAccess(snap);
  ASSERT_EQ(before.mAttributes.size(), 2u);
  ASSERT_EQ(before.nMode, 0660u);  // the ACL's mask gave the group bits

  struct Case {
    const char* strName;
    SysCall kind;
    const char* strFailName;  // a fault on this name, else on the first call
    int nErrno;
    std::u16string strError;
  } failures[] = {
      {"attribute refused", SysCall::FSetXattr, "user.tag", EPERM, u"konnte die Prüfsummendatei nicht anlegen (0x5)"},
      {"ACL refused", SysCall::FSetXattr, "system.posix_acl_access", EOPNOTSUPP,
       u"konnte die Prüfsummendatei nicht anlegen (0x1f)"},
      {"attribute unreadable", SysCall::LGetXattr, nullptr, EACCES, u"konnte die Prüfsummendatei nicht anlegen (0x5)"},
      {"list fails", SysCall::LListXattr, nullptr, EIO, u"konnte die Prüfsummendatei nicht anlegen (0x45d)"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.strName);
    std::optional<SysCallNameFailure> byName;
    std::optional<SysCallFailure> byCall;
    if (c.strFailName != nullptr) {
      byName.emplace(c.kind, c.strFailName, c.nErrno);
    } else {
      byCall.emplace(c.kind, 1, c.nErrno, true);
    }
    RecordingHost host(m_dir.Wide());
    EXPECT_EQ(StoreData(host, *Sample(), u"snap", true), CommandStatus::Failed);
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{c.strError});
    EXPECT_EQ(m_dir.Read("snap"), "old content");
    EXPECT_EQ(ReadAccess(snap), before);
    EXPECT_EQ(m_dir.Count(), 1u);
  }

  RecordingHost host(m_dir.Wide());
  auto state = Sample();
  ASSERT_EQ(StoreData(host, *state, u"snap", true), CommandStatus::Ok);
  EXPECT_EQ(m_dir.Read("snap"), FileBytes(*state));
  EXPECT_EQ(ReadAccess(snap), before);

  std::filesystem::create_directory(m_dir / "inherits");
  ASSERT_EQ(::setxattr((m_dir / "inherits").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  m_dir.Write("inherits/snap", "old content");
  ASSERT_EQ(::chmod((m_dir / "inherits/snap").c_str(), 0600), 0);
  ::removexattr((m_dir / "inherits/snap").c_str(), "system.posix_acl_access");
  const AccessOf plain = ReadAccess(m_dir / "inherits/snap");
  ASSERT_EQ(plain.mAttributes.size(), 0u);
  ASSERT_EQ(StoreData(host, *state, u"inherits/snap", true), CommandStatus::Ok);
  EXPECT_EQ(ReadAccess(m_dir / "inherits/snap"), plain);
  EXPECT_TRUE(host.m_aErrors.empty());
}

// A store killed at its first write, replacing or not, leaves the folder as it was: the
// content goes into an unnamed file. (A file system without unnamed files needs a
// named one, which a kill leaves behind.)
TEST_P(StoreLoad, AStoreKilledWhileWritingLeavesNothingBehind) {
  if (GetParam()) GTEST_SKIP() << "a named temporary file outlives a killed process";
  m_dir.Write("snap", "old content");
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SysCallFailure kill(SysCall::Write, 1, kSysCallKills);
      RecordingHost host(m_dir.Wide());
      StoreData(host, *Sample(), replace ? u"snap" : u"new", replace);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(m_dir.Read("snap"), "old content");
    EXPECT_EQ(m_dir.Count(), 1u);
  }
}

TEST_P(StoreLoad, StopsWithoutAFileWhenTheHostStops) {
  RecordingHost host(m_dir.Wide());
  host.Stop();
  EXPECT_EQ(StoreData(host, *Sample(), u"snap"), CommandStatus::Stopped);
  EXPECT_EQ(m_dir.Count(), 0u);
  std::unique_ptr<State> loaded;
  m_dir.Write("snap", FileBytes(*Sample()));
  EXPECT_EQ(LoadData(host, u"snap", loaded), CommandStatus::Stopped);
  EXPECT_EQ(loaded, nullptr);
}

TEST_P(StoreLoad, ReportsFilesItCannotOpenOrRead) {
  m_dir.Write("short", FileBytes(*Sample()).substr(0, 30));
  m_dir.Write("trailing", FileBytes(*Sample()) + "x");
  std::filesystem::create_directory(m_dir / "folder");
  ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* strName;
    std::u16string strError;
  } cases[] = {
      {"missing", u"konnte die Prüfsummendatei nicht öffnen (0x2)"},
      {"missing-folder/x", u"konnte die Prüfsummendatei nicht öffnen (0x3)"},
      {"folder", u"konnte die Prüfsummendatei nicht öffnen (0x5)"},
      {"fifo", u"konnte die Prüfsummendatei nicht öffnen (0x5)"},
      {"short", u"konnte die Prüfsummendatei nicht lesen (0x26)"},
      {"trailing", u"konnte die Prüfsummendatei nicht lesen (0xd)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    RecordingHost host(m_dir.Wide());
    std::unique_ptr<State> loaded;
    EXPECT_EQ(LoadData(host, Utf8ToUtf16(c.strName).c_str(), loaded), CommandStatus::Failed);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{c.strError});
  }
}

TEST_P(StoreLoad, ReportsMemoryThatRunsOut) {
  // 2,200 names of 32767 units take 72 MB packed, in one level: more than any block
  // the allocator keeps free could hold. A child process whose address space allows
  // what it has and 64 MB more cannot hold them; with 256 MB more it can, so the
  // failure is the load's own.
  QuilletTest::Bytes file;
  file.U16(u'n').U32(1).Str(u"/r").U32(2200);
  for (int k = 0; k < 2200; ++k)
    file.Entry(0x20, 1, std::u16string(32765, u'a') + char16_t(u'A' + k / 50) + char16_t(u'A' + k % 50));
  m_dir.Write("big", std::string(file.a.begin(), file.a.end()));
  RecordingHost host(m_dir.Wide());
  std::unique_ptr<State> loaded;
  // Runs the load first here, so the child needs no memory the first load set up.
  ASSERT_EQ(LoadData(host, u"big", loaded), CommandStatus::Ok);
  loaded.reset();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Memory the process freed but kept would let the load use more than the limit.
    ::malloc_trim(0);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages == 0) ::_exit(2);
    const rlim_t base = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (64u << 20) + (256u << 10);
    auto load = [&](rlim_t p_limit, std::vector<std::u16string>& p_aErrors) {
      const rlimit rl{p_limit, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(2);
      RecordingHost limited(m_dir.Wide());
      std::unique_ptr<State> state;
      const CommandStatus status = LoadData(limited, u"big", state);
      p_aErrors = limited.m_aErrors;
      return status == CommandStatus::Ok && state != nullptr;
    };
    std::vector<std::u16string> errors;
    const bool tight = !load(base, errors) &&
                       errors == std::vector<std::u16string>{u"konnte die Prüfsummendatei nicht lesen (0x8)"};
    const bool roomy = load(base + (256u << 20), errors) && errors.empty();
    ::_exit(tight && roomy ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(TemporaryFile, StoreLoad, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p_info) { return p_info.param ? "Named" : "Unnamed"; });
