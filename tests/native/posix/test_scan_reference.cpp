// Calculate-Checksum with a reference snapshot and with excluded entries, on real
// trees: what is read (counted at the system-call table), what the snapshot holds,
// and the bytes it stores against a full scan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RecordingHost.h"
#include "ScanTestTree.h"
#include "SnapshotBuilder.h"
#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/MemoryStreams.h"
#include "commands/CalculateChecksum.h"
#include "platform/posix/SysCalls.h"
#include "scan/ReferenceLevel.h"
#include "scan/TreeWalk.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

// System calls made during one scan.
struct Calls {
  uint64_t nOpens = 0;  // files and directories
  uint64_t nReads = 0;  // content reads and link targets
};

struct ScanRun {
  std::unique_ptr<State> pState;
  CommandStatus status;
  RecordingHost host;
  Calls calls;
};

std::vector<uint8_t> Bytes(const State& p_state) {
  MemoryTarget target;
  EXPECT_EQ(WriteChecksumFile(p_state, target, SealMode::Unsealed), 0u);
  return target.m_aBytes;
}

// The progress of a scan without the source ids, which differ from scan to scan.
std::vector<std::u16string> Progress(const RecordingHost& p_host) {
  std::vector<std::u16string> lines;
  for (const ProgressRecord& r : p_host.m_aProgress) lines.push_back(r.strActivity + r.strStatus);
  return lines;
}

// The checksum words of the entry named p_strName.
std::vector<uint32_t> Words(const State& p_state, const std::u16string& p_strName) {
  std::vector<uint32_t> words;
  WalkState(p_state, [&](uint32_t, const Entry& p_entry, const EntryPath& p_path) {
    if (p_path.Get() == p_strName) words.assign(p_entry.aulWords, p_entry.aulWords + 4);
    return true;
  });
  return words;
}

std::vector<std::string> Names(const State& p_state) {
  std::vector<std::string> names;
  WalkState(p_state, [&](uint32_t, const Entry&, const EntryPath& p_path) {
    names.push_back(U8(p_path.Get()));
    return true;
  });
  return names;
}

class ScanReference : public TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    MakeDir("tree");
    WriteFile("tree/a.txt", "alpha");
    MakeDir("tree/sub");
    WriteFile("tree/sub/b.bin", std::string(70000, 'b'));
    MakeDir("tree/sub/deep");
    WriteFile("tree/sub/deep/c", "c");
    WriteFile("tree/empty");
    MakeLink("a.txt", "tree/link");
    MakeDir("other");
    WriteFile("other/o.txt", "other");
    WriteFile("solo.bin", "solo");
  }

  // Scans the paths (relative to the temporary root) with the core of Calculate-Checksum.
  std::unique_ptr<ScanRun> Scan(char16_t p_cKind, const State* p_pReference = nullptr,
                            const std::vector<std::string>& p_aPaths = {"solo.bin", "tree"},
                            const std::vector<std::u16string>& p_aExclude = {}) {
    auto run = std::make_unique<ScanRun>();
    run->host.m_strLocation = U16(m_strRoot);
    std::vector<std::u16string> paths;
    for (const auto& p : p_aPaths) paths.push_back(U16(p));
    std::vector<const char16_t*> pointers, excluded;
    for (const auto& p : paths) pointers.push_back(p.c_str());
    for (const auto& p : p_aExclude) excluded.push_back(p.c_str());
    ScanOptions options;
    options.pReference = p_pReference;
    options.aExclude = excluded.data();
    options.nExclude = static_cast<uint32_t>(excluded.size());
    options.nThrottleLimit = m_nWorkers;
    SysCallFailure open(SysCall::Open, 0, 0), openAt(SysCall::OpenAt, 0, 0), read(SysCall::Read, 0, 0),
        readLink(SysCall::ReadLinkAt, 0, 0);
    run->status = CalculateChecksum(run->host, pointers.data(), static_cast<uint32_t>(pointers.size()), p_cKind,
                                    false, false, run->pState, options);
    run->calls = {open.GetCalls() + openAt.GetCalls(), read.GetCalls() + readLink.GetCalls()};
    return run;
  }

  // The files a scan opened: its opens beyond those of a kind 'n' scan, which opens
  // directories only.
  uint64_t FilesOpened(const ScanRun& p_run, const std::vector<std::string>& p_aPaths = {"solo.bin", "tree"}) {
    return p_run.calls.nOpens - Scan(u'n', nullptr, p_aPaths)->calls.nOpens;
  }

  // Threads that read ahead in the scans.
  uint32_t m_nWorkers = 1;

  void SetWriteTime(const std::string& p_strRelative, const struct timespec& p_time) {
    struct timespec times[2] = {{0, UTIME_OMIT}, p_time};
    ASSERT_EQ(utimensat(AT_FDCWD, PathOf(p_strRelative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  struct timespec WriteTime(const std::string& p_strRelative) {
    struct stat s {};
    EXPECT_EQ(lstat(PathOf(p_strRelative).c_str(), &s), 0);
    return s.st_mtim;
  }
};

}  // namespace

TEST_F(ScanReference, ReadsNoFileOfAnUnchangedTreeAndStoresTheSameBytes) {
  // With workers too: a file whose checksum is taken over is never handed to one.
  for (auto [kind, workers] : {std::pair{u'm', 1u}, {u'c', 1u}, {u'm', 4u}, {u'c', 4u}}) {
    SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(workers));
    m_nWorkers = workers;
    auto full = Scan(kind);
    ASSERT_EQ(full->status, CommandStatus::Ok);
    EXPECT_GT(FilesOpened(*full), 0u);
    auto again = Scan(kind, full->pState.get());
    ASSERT_EQ(again->status, CommandStatus::Ok);
    EXPECT_EQ(FilesOpened(*again), 0u);
    EXPECT_EQ(again->calls.nReads, 0u);
    EXPECT_EQ(Bytes(*again->pState), Bytes(*Scan(kind)->pState));
    EXPECT_EQ(Progress(again->host), Progress(full->host));
    EXPECT_TRUE(again->host.m_aErrors.empty());
  }
}

TEST_F(ScanReference, EqualsAFullScanAfterChangesToSizeOrLastWriteTime) {
  auto before = Scan(u'm');
  // Same size, new content, a later write time; a grown file; a new and a removed
  // file; a file that became a directory; a link with another target.
  const struct timespec written = WriteTime("tree/a.txt");
  WriteFile("tree/a.txt", "ALPHA");
  SetWriteTime("tree/a.txt", {written.tv_sec + 10, written.tv_nsec});
  WriteFile("tree/sub/b.bin", std::string(70001, 'b'));
  WriteFile("tree/sub/new", "new");
  std::filesystem::remove(PathOf("tree/sub/deep/c"));
  std::filesystem::remove(PathOf("tree/empty"));
  MakeDir("tree/empty");
  WriteFile("tree/empty/inside", "i");
  std::filesystem::remove(PathOf("tree/link"));
  MakeLink("sub/b.bin", "tree/link");
  // Reading a new link's target counts as its first access (relatime), which the next
  // scan would see: one scan reads it first.
  Scan(u'c');
  m_nWorkers = 4;  // the changed files are read by workers, the others by none
  auto incremental = Scan(u'm', before->pState.get());
  m_nWorkers = 1;
  auto full = Scan(u'm');
  ASSERT_EQ(incremental->status, CommandStatus::Ok);
  EXPECT_EQ(Bytes(*incremental->pState), Bytes(*full->pState));
  // Opened: a.txt, b.bin, new and inside; solo.bin is taken over, and a link's target
  // is read without an open.
  EXPECT_EQ(FilesOpened(*incremental), 4u);
}

TEST_F(ScanReference, ReadsASameSizeEditBehindARestoredWriteTimeWhereTheChangeTimeIsKnown) {
  // What a tool that restores times leaves behind (touch -r): the change time tells it.
  // A reference without the recorded change time (a file stored by an earlier version
  // or without its seal) misses it, as only a scan without a reference sees it then.
  auto before = Scan(u'm');
  ASSERT_NE(before->pState->m_ulMetadata & kMetadataIdentity, 0u);
  std::unique_ptr<State> old;
  {
    const auto bytes = Bytes(*before->pState);
    MemorySource source(bytes.data(), bytes.size());
    ASSERT_EQ(ReadChecksumFile(source, old), S_OK);
    ASSERT_EQ(old->m_ulMetadata, 0u);
  }
  const struct timespec written = WriteTime("tree/a.txt");
  WriteFile("tree/a.txt", "ALPHA");
  SetWriteTime("tree/a.txt", written);
  auto incremental = Scan(u'm', before->pState.get());
  auto blind = Scan(u'm', old.get());
  auto full = Scan(u'm');
  EXPECT_NE(Words(*full->pState, u"a.txt"), Words(*before->pState, u"a.txt"));
  EXPECT_EQ(Words(*incremental->pState, u"a.txt"), Words(*full->pState, u"a.txt"));
  EXPECT_EQ(FilesOpened(*incremental), 1u);
  EXPECT_EQ(Words(*blind->pState, u"a.txt"), Words(*before->pState, u"a.txt"));
  // Only a.txt changed: the other files were taken over.
  EXPECT_EQ(Bytes(*incremental->pState), Bytes(*full->pState));
}

TEST_F(ScanReference, TakesChecksumsOnlyOfItsKindAndOfRootsAtTheSamePlace) {
  auto crc = Scan(u'c');
  auto md5 = Scan(u'm', crc->pState.get());
  EXPECT_EQ(FilesOpened(*md5), 5u);
  EXPECT_EQ(Bytes(*md5->pState), Bytes(*Scan(u'm')->pState));

  // Root 0 is other/ in both; root 1 (tree/) has no counterpart in the reference.
  auto one = Scan(u'm', nullptr, {"other"});
  auto two = Scan(u'm', one->pState.get(), {"other", "tree"});
  EXPECT_EQ(FilesOpened(*two, {"other", "tree"}), 4u);
  // Root 0 of the reference is tree/, of the new scan solo.bin's folder: nothing fits.
  auto tree = Scan(u'm', nullptr, {"tree"});
  auto moved = Scan(u'm', tree->pState.get(), {"solo.bin", "tree"});
  EXPECT_EQ(FilesOpened(*moved), 5u);
  EXPECT_EQ(Bytes(*moved->pState), Bytes(*Scan(u'm')->pState));
}

TEST_F(ScanReference, LeavesOutExcludedEntriesAndNeverEntersAnExcludedDirectory) {
  MakeDir("tree/build");
  WriteFile("tree/build/out.o", "o");
  WriteFile("tree/sub/main.O", "o");
  WriteFile("tree/[x].log", "x");
  WriteFile("tree/xy.log", "x");
  struct Case {
    std::vector<std::u16string> aPatterns;
    std::vector<std::string> aNames;
  } cases[] = {
      {{}, {"[x].log", "a.txt", "build", "build/out.o", "empty", "link", "sub", "sub/b.bin", "sub/deep", "sub/deep/c",
            "sub/main.O", "xy.log"}},
      {{u"BUILD", u"*.o"}, {"[x].log", "a.txt", "empty", "link", "sub", "sub/b.bin", "sub/deep", "sub/deep/c", "xy.log"}},
      {{u"sub/d*"}, {"[x].log", "a.txt", "build", "build/out.o", "empty", "link", "sub", "sub/b.bin", "sub/main.O",
                     "xy.log"}},
      {{u"`[x`].log", u"[ae]*"}, {"build", "build/out.o", "link", "sub", "sub/b.bin", "sub/deep", "sub/deep/c",
                                   "sub/main.O", "xy.log"}},
      {{u"*/*"}, {"[x].log", "a.txt", "build", "empty", "link", "sub", "xy.log"}},
      // The root itself is never left out.
      {{u"tree"}, {"[x].log", "a.txt", "build", "build/out.o", "empty", "link", "sub", "sub/b.bin", "sub/deep",
                   "sub/deep/c", "sub/main.O", "xy.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.aPatterns.empty() ? u"" : c.aPatterns[0]));
    auto run = Scan(u'n', nullptr, {"tree"}, c.aPatterns);
    ASSERT_EQ(run->status, CommandStatus::Ok);
    EXPECT_EQ(Names(*run->pState), c.aNames);
  }
  // An excluded directory is not even opened.
  auto run = Scan(u'n', nullptr, {"tree"}, {u"build"});
  for (const std::u16string& line : Progress(run->host)) EXPECT_EQ(line.find(u"/build"), std::u16string::npos);
  EXPECT_EQ(run->calls.nOpens, Scan(u'n', nullptr, {"tree"})->calls.nOpens - 1);
}

TEST_F(ScanReference, RefusesBadPatternsBeforeLookingAtAnyPath) {
  auto run = Scan(u'm', nullptr, {"missing", "tree"}, {u"ok*", u"[a", u"[z-a]", u"a`[b"});
  EXPECT_EQ(run->status, CommandStatus::Failed);
  EXPECT_EQ(run->pState, nullptr);
  EXPECT_EQ(run->host.m_aErrors, (std::vector<std::u16string>{u"ungültiges Platzhaltermuster '[a'",
                                                              u"ungültiges Platzhaltermuster '[z-a]'"}));
  EXPECT_TRUE(run->host.m_aProgress.empty());
  EXPECT_EQ(run->calls.nOpens, 0u);
}

TEST(ReferenceLevel, FindsExactNamesInEntryOrder) {
  // Names equal but for ASCII case sort together in either order; each is found by
  // its exact spelling, and asking for one does not skip the other.
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"/r");
  for (const char16_t* name : {u"a", u"A", u"B", u"c", u"d"}) b.File(root, name, 1);
  auto state = b.Take();
  ReferenceLevel level = ReferenceLevel::ForRoot(state.get(), 0, u"/r");
  for (const char16_t* name : {u"A", u"a", u"aa", u"b", u"B", u"d"}) {
    SCOPED_TRACE(U8(name));
    const Entry* found = level.Find(name);
    if (std::u16string(name) == u"aa" || std::u16string(name) == u"b") {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(std::u16string(found->pName), name);
    }
  }
  EXPECT_EQ(ReferenceLevel::ForRoot(state.get(), 0, u"/R").Find(u"a"), nullptr);
  EXPECT_EQ(ReferenceLevel::ForRoot(state.get(), 1, u"/r").Find(u"a"), nullptr);
  EXPECT_EQ(ReferenceLevel::ForRoot(nullptr, 0, u"/r").Find(u"a"), nullptr);
}
