// Scans with workers reading ahead against the same scan on one thread: the calls on
// the action, the progress records, the error lines and the stored snapshot are the
// same for every worker count, also where workers open and list the directories ahead
// of the walk; a failing file or directory ends the scan at the same place with the
// same partial tree; a stop returns with every worker gone; the bytes in flight and
// the directories held open stay within their bounds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ScanTestTree.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/MemoryStreams.h"
#include "ThreadCount.h"
#include "commands/StoreData.h"
#include "pipeline/ScanPipeline.h"
#include "platform/DescriptorLimit.h"
#include "platform/posix/SysCalls.h"
#include "scan/RunOptions.h"
#include "scan/State.h"
#include "scan/TreeWalk.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

// Everything a scan shows: the walk's calls, the host's records and lines, each
// entry's checksum words, and the checksum file it stores when it succeeded.
struct Outcome {
  bool bOk = false;
  std::vector<std::string> aCalls;
  std::vector<std::u16string> aProgress;
  std::vector<std::u16string> aErrors;
  std::vector<std::string> aEntries;
  std::string strStored;
  uint64_t ullPeakInFlight = 0;
};

void ExpectSame(const Outcome& p_actual, const Outcome& p_expected) {
  EXPECT_EQ(p_actual.bOk, p_expected.bOk);
  EXPECT_EQ(p_actual.aCalls, p_expected.aCalls);
  EXPECT_EQ(p_actual.aProgress, p_expected.aProgress);
  EXPECT_EQ(p_actual.aErrors, p_expected.aErrors);
  EXPECT_EQ(p_actual.aEntries, p_expected.aEntries);
  EXPECT_TRUE(p_actual.strStored == p_expected.strStored);

}

// Scans p_strRoot into p_state (hidden and system entries too) with p_action, of kind
// p_cKind with p_nWorkers, against p_pReference when given; whether it succeeded.
// *p_pullPeak: the most bytes the file pipeline had in flight.
bool ScanInto(State& p_state, Action& p_action, const std::string& p_strRoot, char16_t p_cKind, uint32_t p_nWorkers,
              const State* p_pReference, uint64_t* p_pullPeak = nullptr) {
  p_state.m_cType = p_cKind;
  ChecksumCalculator calculator(p_cKind, p_nWorkers);
  RunOptions run;
  run.nWorkers = p_nWorkers;
  run.pReference = p_pReference;
  p_state.Process(true, true, &p_action, &calculator, &run);
  const bool ok = p_state.AddDirectory(U16(p_strRoot).c_str());
  if (p_pullPeak != nullptr && calculator.GetPipeline() != nullptr)
    *p_pullPeak = calculator.GetPipeline()->GetPeakInFlightBytes();
  p_state.EndScan();
  return ok;
}

Outcome Scan(const std::string& p_strRoot, char16_t p_cKind, uint32_t p_nWorkers,
             const State* p_pReference = nullptr) {
  Outcome outcome;
  RecordingHost host;
  RecordingAction action(host);
  State state;
  outcome.bOk = ScanInto(state, action, p_strRoot, p_cKind, p_nWorkers, p_pReference, &outcome.ullPeakInFlight);
  outcome.aCalls = action.m_aCalls;
  for (const ProgressRecord& record : host.m_aProgress) outcome.aProgress.push_back(record.strActivity + record.strStatus);
  outcome.aErrors = host.m_aErrors;
  const uint32_t nWords = ChecksumKindOf(p_cKind).nWords;
  WalkState(state, [&](uint32_t, const Entry& p_entry, const EntryPath& p_path) {
    std::string entry = U8(p_path.Get());
    const uint32_t* pulWords = p_entry.aulWords;
    for (uint32_t k = 0; k < nWords; ++k) {
      char word[10];
      std::snprintf(word, sizeof(word), " %08x", pulWords[k]);
      entry += word;
    }
    outcome.aEntries.push_back(entry);
    return true;
  });
  if (outcome.bOk) {
    std::string file = p_strRoot + ".snapshot-" + std::to_string(p_nWorkers);
    RecordingHost storeHost;
    EXPECT_EQ(StoreData(storeHost, state, U16(file).c_str()), CommandStatus::Ok);
    std::ifstream in(file, std::ios::binary);
    outcome.strStored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(file.c_str());
  }
  return outcome;
}

// A scan of kind p_cKind with p_nWorkers (the calculator's and the walk's) that reports
// to p_host; whether it succeeded.
bool ScanOn(RecordingHost& p_host, const std::string& p_strRoot, char16_t p_cKind, uint32_t p_nWorkers,
            State& p_state) {
  RecordingAction action(p_host);
  ChecksumCalculator calculator(p_cKind, p_nWorkers);
  p_state.m_cType = p_cKind;
  RunOptions run;
  run.nWorkers = p_nWorkers;
  p_state.Process(false, false, &action, &calculator, &run);
  const bool ok = p_state.AddDirectory(U16(p_strRoot).c_str());
  p_state.EndScan();
  return ok;
}

std::string RandomBytes(size_t p_nLength, uint32_t p_nSeed) {
  std::mt19937 random(p_nSeed);
  std::string bytes(p_nLength, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The descriptors the process holds now.
size_t OpenDescriptors() {
  size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
  return open;
}

// Lowers the process's open-file limit to p_nAbove descriptors more than it holds now,
// for as long as it lives. Descriptors are numbered from the lowest free one, so the
// gaps below the highest one held are filled first: exactly p_nAbove remain free.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t p_nAbove) {
    int highest = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    for (;;) {
      const int filler = open("/dev/null", O_RDONLY | O_CLOEXEC);
      EXPECT_GE(filler, 0);
      if (filler < 0 || filler > highest) {
        if (filler >= 0) close(filler);
        break;
      }
      m_aFillers.push_back(filler);
    }
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &m_saved), 0);
    rlimit lowered = m_saved;
    lowered.rlim_cur = static_cast<rlim_t>(highest + 1) + p_nAbove;
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~OpenFileLimit() {
    setrlimit(RLIMIT_NOFILE, &m_saved);
    for (int filler : m_aFillers) close(filler);
  }

 private:
  rlimit m_saved{};
  std::vector<int> m_aFillers;
};

class ScanParallel : public TempTree {
 protected:
  void MakeSparse(const std::string& p_strRelative, off_t p_llSize) const {
    int fd = open(PathOf(p_strRelative).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, p_llSize), 0);
    close(fd);
  }
};

}  // namespace

TEST_F(ScanParallel, EveryWorkerCountGivesTheSameCallsRecordsAndStoredBytes) {
  // MD5 block edges, empty files, links, a FIFO, names that are not UTF-8, hidden
  // entries, empty and deep directories, and a 20 MiB file among small ones.
  MakeDir("edges");
  uint32_t seed = 1;
  for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 128, 1000, 4096})
    WriteFile("edges/len-" + std::to_string(length), RandomBytes(length, seed++));
  MakeDir("mix");
  for (int k = 0; k < 10; ++k) WriteFile("mix/a" + std::to_string(k), RandomBytes(300 + k, seed++));
  WriteFile("mix/big.bin", RandomBytes(20 << 20, seed++));
  for (int k = 0; k < 10; ++k) WriteFile("mix/z" + std::to_string(k), RandomBytes(k * 7, seed++));
  MakeDir("links");
  MakeLink("../edges/len-1", "links/to-file");
  MakeLink("nowhere", "links/dangling");
  MakeLink("../edges", "links/to-dir");
  MakeDir("special");
  MakeFifo("special/fifo");
  WriteFile("special/after-fifo", "x");
  WriteFile("\xff\xfe-bytes", "not UTF-8");
  WriteFile("bad\x80name", "also not");
  WriteFile("caf\xc3\xa9", "UTF-8");
  WriteFile(".hidden", "h");
  WriteFile("B", "b");
  WriteFile("_x", "");
  MakeDir("empty");
  MakeDir("deep");
  MakeDir("deep/a");
  MakeDir("deep/a/b");
  MakeDir("deep/a/b/c");
  WriteFile("deep/a/b/c/file", "deep");
  WriteFile("deep/a/after", RandomBytes(70, seed++));
  // Reading a link's target sets its access time once (relatime); after a first scan
  // the times stay put, and the snapshots can be compared byte for byte.
  Scan(m_strRoot, u'm', 1);
  for (char16_t kind : {u'm', u'c', u's'}) {
    SCOPED_TRACE(static_cast<char>(kind));
    Outcome single = Scan(m_strRoot, kind, 1);
    ASSERT_TRUE(single.bOk);
    ASSERT_TRUE(single.aErrors.empty());
    for (uint32_t workers : {2u, 4u, 16u}) {
      SCOPED_TRACE(workers);
      ExpectSame(Scan(m_strRoot, kind, workers), single);
    }
  }
}

TEST_F(ScanParallel, AFailingFileEndsTheScanAtTheSamePlaceWithTheSamePartialTree) {
  for (const char* level : {"a", "b", "c"}) {
    MakeDir(level);
    for (int k = 0; k < 30; ++k) WriteFile(std::string(level) + "/" + std::to_string(k), RandomBytes(k * 100, k));
  }
  MakeDir("b/inner");
  WriteFile("b/inner/x", "x");
  WriteFile("b/bad", "unreadable");
  for (auto [kind, error] : {std::pair{u'm', EIO}, {u'm', ENOENT}, {u'm', EACCES}, {u's', EIO}, {u's', ENOENT}}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(kind)) + " " + std::to_string(error));
    SysCallNameFailure failing(SysCall::OpenAt, "bad", error);
    Outcome single = Scan(m_strRoot, kind, 1);
    EXPECT_FALSE(single.bOk);
    EXPECT_EQ(single.aErrors, std::vector<std::u16string>{U16(m_strRoot + "/b/bad\n   -> da gab es einen Fehler")});
    ASSERT_FALSE(single.aCalls.empty());
    EXPECT_EQ(single.aCalls.back(), "Finalize " + m_strRoot + " 0");
    for (uint32_t workers : {2u, 4u, 16u}) {
      SCOPED_TRACE(workers);
      ExpectSame(Scan(m_strRoot, kind, workers), single);
    }
  }
}

TEST_F(ScanParallel, AStopReturnsPromptlyWithNoWorkerLeft) {
  for (int d = 0; d < 20; ++d) {
    MakeDir("d" + std::to_string(d));
    for (int k = 0; k < 100; ++k) WriteFile("d" + std::to_string(d) + "/" + std::to_string(k), RandomBytes(500, k));
  }
  MakeDir("long");
  MakeSparse("long/8g.bin", 8ll << 30);
  const size_t threadsBefore = ThreadCount();
  // Stopped by an answer to a write in the middle of the small files.
  {
    RecordingHost host;
    host.StopAfter(700);
    RecordingAction action(host);
    State state;
    state.m_cType = u'm';
    {
      ChecksumCalculator calculator(u'm', 4);
      state.Process(false, false, &action, &calculator);
      EXPECT_FALSE(state.AddDirectory(U16(m_strRoot).c_str()));
    }
    EXPECT_TRUE(host.m_aErrors.empty());
    EXPECT_LE(host.m_aProgress.size(), 700u);
  }
  EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);
  // Stopped from another thread while a worker hashes a file of 8 GiB.
  class LateStopHost : public RecordingHost {
   public:
    bool IsStopping() override { return m_bStop || RecordingHost::IsStopping(); }
    std::atomic<bool> m_bStop{false};
  };
  {
    LateStopHost host;
    RecordingAction action(host);
    State state;
    state.m_cType = u'm';
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stopped = std::chrono::steady_clock::now();
      host.m_bStop = true;
    });
    {
      ChecksumCalculator calculator(u'm', 4);
      state.Process(false, false, &action, &calculator);
      EXPECT_FALSE(state.AddDirectory(U16(PathOf("long")).c_str()));
    }
    auto returned = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_TRUE(host.m_aErrors.empty());
    // A generous bound: a stop that waited for the whole file would take many seconds.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped).count(), 2000);
  }
  EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);
}

TEST_F(ScanParallel, BytesInFlightStayWithinTheirBoundOnLargeFiles) {
  MakeDir("large");
  for (int k = 0; k < 16; ++k) MakeSparse("large/f" + std::to_string(k), 16ll << 20);
  for (auto [kind, workers] : {std::pair{u'c', 2u}, {u'c', 16u}, {u'c', 300u}, {u'm', 2u}, {u'm', 300u}, {u's', 2u}, {u's', 300u}}) {
    SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(workers));
    Outcome outcome = Scan(m_strRoot, kind, workers);
    EXPECT_TRUE(outcome.bOk);
    EXPECT_GT(outcome.ullPeakInFlight, 0u);
    EXPECT_LE(outcome.ullPeakInFlight, ScanPipeline::kMaxInFlightBytes);
  }
}

TEST_F(ScanParallel, DirectoriesReadAheadGiveTheSameWalkAsOneWorker) {
  // Many directories, names that differ only in case, a hidden one, one whose name is
  // not UTF-8, a link to a directory, and a chain deeper than the levels that keep their
  // directory, with a sibling directory at every level.
  for (int d = 0; d < 12; ++d) {
    for (int e = 0; e < 6; ++e) {
      const std::string level = "d" + std::to_string(d) + "/e" + std::to_string(e);
      std::filesystem::create_directories(PathOf(level));
      WriteFile(level + "/f", std::to_string(d * e));
    }
  }
  for (const char* name : {"Same", "same", ".hidden", "\xff-bytes"}) {
    MakeDir(name);
    WriteFile(std::string(name) + "/x", name);
  }
  MakeLink("d1", "link-to-d1");
  std::string chain = "chain";
  MakeDir(chain);
  for (int k = 0; k < 80; ++k) {
    MakeDir(chain + "/side");
    WriteFile(chain + "/side/s");
    chain += "/c";
    MakeDir(chain);
  }
  MakeDir("d5/e3/locked");
  WriteFile("d7/e2/bad-entry");
  struct Case {
    const char* title;
    SysCall call;
    const char* name;
    int error;
  } cases[] = {
      {"every directory readable", SysCall::OpenAt, nullptr, 0},
      {"a directory that cannot be opened", SysCall::OpenAt, "locked", EACCES},
      {"an entry whose attributes cannot be read", SysCall::Statx, "bad-entry", EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::optional<SysCallNameFailure> failure;
    if (c.name != nullptr) failure.emplace(c.call, c.name, c.error);
    for (char16_t kind : {u'n', u'd'}) {
      SCOPED_TRACE(static_cast<char>(kind));
      Outcome single = Scan(m_strRoot, kind, 1);
      EXPECT_EQ(single.bOk, c.name == nullptr);
      EXPECT_EQ(single.aErrors.size(), c.name == nullptr ? 0u : 1u);
      for (uint32_t workers : {2u, 4u}) {
        SCOPED_TRACE(workers);
        ExpectSame(Scan(m_strRoot, kind, workers), single);
      }
    }
  }
}

TEST_F(ScanParallel, ADirectoryTooLargeToListAheadGivesTheSameScan) {
  // Folders whose listings of long names pass what one listing may hold ahead at four
  // workers (kMaxAheadBytes / 5): the read-ahead gives them up to the walk, which lists
  // them itself; folders below and beside them are read ahead as before.
  const std::string longName(240, 'n');
  for (const char* folder : {"big1", "big2"}) {
    MakeDir(folder);
    for (int k = 0; k < 6500; ++k) WriteFile(std::string(folder) + "/" + longName + std::to_string(k));
    MakeDir(std::string(folder) + "/below");
    WriteFile(std::string(folder) + "/below/f", folder);
  }
  for (int k = 0; k < 8; ++k) {
    MakeDir("side" + std::to_string(k));
    WriteFile("side" + std::to_string(k) + "/f", std::to_string(k));
  }
  for (char16_t kind : {u'n', u'm'}) {
    SCOPED_TRACE(static_cast<char>(kind));
    const Outcome single = Scan(m_strRoot, kind, 1);
    EXPECT_TRUE(single.bOk);
    for (uint32_t workers : {2u, 4u}) {
      SCOPED_TRACE(workers);
      ExpectSame(Scan(m_strRoot, kind, workers), single);
    }
  }
}

TEST_F(ScanParallel, AStopWhileDirectoriesAreReadAheadLeavesNoWorker) {
  for (int d = 0; d < 40; ++d) {
    for (int e = 0; e < 10; ++e) {
      const std::string level = "d" + std::to_string(d) + "/e" + std::to_string(e);
      std::filesystem::create_directories(PathOf(level));
      for (int f = 0; f < 3; ++f) WriteFile(level + "/" + std::to_string(f));
    }
  }
  const size_t threadsBefore = ThreadCount();
  for (uint64_t writes : {1u, 60u, 900u}) {
    SCOPED_TRACE(writes);
    RecordingHost host;
    host.StopAfter(writes);
    State state;
    EXPECT_FALSE(ScanOn(host, m_strRoot, u'n', 4, state));
    EXPECT_TRUE(host.m_aErrors.empty());
    EXPECT_EQ(host.m_aProgress.size(), writes);
    EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);
  }
}

TEST_F(ScanParallel, DirectoriesReadAheadHoldFewOpenAtOnce) {
  // Far more directories than the lowered open-file limit admits at once, each with a
  // file to read, and a walk that pauses at its first entry while the workers read
  // ahead as far as they may; the files still find descriptors to be read with.
  for (int k = 0; k < 900; ++k) {
    MakeDir("w" + std::to_string(k));
    WriteFile("w" + std::to_string(k) + "/f", std::to_string(k));
  }
  class PausingHost : public RecordingHost {
   public:
    bool WriteProgress(uint64_t p_ullSourceId, int32_t p_lActivityId, const char16_t* p_strActivity,
                       uint32_t p_nActivityLength, const char16_t* p_strStatus, uint32_t p_nStatusLength) override {
      if (m_aProgress.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return RecordingHost::WriteProgress(p_ullSourceId, p_lActivityId, p_strActivity, p_nActivityLength,
                                          p_strStatus, p_nStatusLength);
    }
  };
  // Descriptors are numbered from the lowest free one: about 450 remain free.
  PausingHost host;
  State state;
  {
    OpenFileLimit limit(450);
    EXPECT_TRUE(ScanOn(host, m_strRoot, u'm', 4, state));
  }
  EXPECT_TRUE(host.m_aErrors.empty());
  EXPECT_EQ(state.m_ullEntries, 1800u);
}

TEST_F(ScanParallel, AFewDescriptorsAboveWhatTheProcessHoldsGiveTheSameScanAtEveryWorkerCount) {
  // Many small files that batches open together, and files too long for a batch that
  // the lanes keep open beside each other, under a limit 30 above the process at rest.
  uint32_t seed = 100;
  for (int d = 0; d < 6; ++d) {
    const std::string dir = "d" + std::to_string(d);
    MakeDir(dir);
    for (int k = 0; k < 120; ++k) WriteFile(dir + "/s" + std::to_string(k), RandomBytes(k * 37 % 5000, seed++));
    for (int k = 0; k < 12; ++k) WriteFile(dir + "/l" + std::to_string(k), RandomBytes((300 << 10) + k * 4099, seed++));
  }
  Outcome single = Scan(m_strRoot, u'm', 1);
  ASSERT_TRUE(single.bOk);
  std::vector<Outcome> outcomes;
  {
    OpenFileLimit limit(30);
    for (uint32_t workers : {2u, 16u, 64u}) outcomes.push_back(Scan(m_strRoot, u'm', workers));
  }
  for (const Outcome& outcome : outcomes) ExpectSame(outcome, single);
}

TEST_F(ScanParallel, JustAboveWhatOneWorkerNeedsEveryWorkerCountGivesTheSameScanAndNoDescriptorStaysOpen) {
  // Many small folders, as a file server has them: every level is a directory the
  // read-ahead wants to open and a run of small files the batches want to open at once.
  for (int d = 0; d < 120; ++d) {
    const std::string dir = "d" + std::to_string(1000 + d).substr(1);
    MakeDir(dir);
    MakeDir(dir + "/s0");
    for (int k = 0; k < 25; ++k) WriteFile(dir + "/s0/f" + std::to_string(k) + ".txt", RandomBytes(20 + k * 7, d * 25 + k));
  }
  // Nothing else in this process releases descriptors while a scan runs, so an open
  // that finds none free waits for no release: a scan at the limit succeeds only if
  // its helpers have let go of all they hold before the walk tries again, and one
  // below it fails at once.
  struct NoDescriptorWait {
    const uint32_t ulSaved = SetDescriptorWait(0);
    ~NoDescriptorWait() { SetDescriptorWait(ulSaved); }
  } noWait;
  for (char16_t kind : {u'c', u'm', u's', u'd', u'n'}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(kind)));
    // A reference taken before every fourth folder's files changed size: the walk
    // reads those and takes the rest from the reference.
    State reference;
    {
      RecordingHost host;
      ASSERT_TRUE(ScanOn(host, m_strRoot, kind, 1, reference));
    }
    for (int d = 0; d < 120; d += 4)
      for (int k = 0; k < 25; k += 2)
        WriteFile("d" + std::to_string(1000 + d).substr(1) + "/s0/f" + std::to_string(k) + ".txt", RandomBytes(400, k));
    for (const State* pReference : std::vector<const State*>{nullptr, &reference}) {
      SCOPED_TRACE(pReference != nullptr ? "with a reference" : "without a reference");
      const Outcome expected = Scan(m_strRoot, kind, 1, pReference);
      ASSERT_TRUE(expected.bOk);
      // The lowest limit at which one worker succeeds, found from above; just below it
      // the scan fails, and a failed scan, like any other, leaves the descriptors as it
      // found them.
      const size_t before = OpenDescriptors();
      rlim_t need = 12;
      for (;; --need) {
        ASSERT_GT(need, 0u);
        Outcome outcome;
        {
          OpenFileLimit limit(need - 1);
          outcome = Scan(m_strRoot, kind, 1, pReference);
        }
        EXPECT_EQ(OpenDescriptors(), before) << need;
        if (!outcome.bOk) break;
      }
      if (pReference == nullptr) {
        // Failing with workers too: they end with the walk, holding nothing.
        {
          OpenFileLimit limit(need - 1);
          EXPECT_FALSE(Scan(m_strRoot, kind, 16).bOk);
        }
        EXPECT_EQ(OpenDescriptors(), before);
      }
      ASSERT_LT(need, 12u);
      OpenFileLimit limit(need);
      const size_t held = OpenDescriptors();
      for (uint32_t workers : {2u, 16u, 64u}) {
        SCOPED_TRACE(workers);
        ExpectSame(Scan(m_strRoot, kind, workers, pReference), expected);
        EXPECT_EQ(OpenDescriptors(), held);
      }
    }
  }
}

namespace {

// Copies every entry the walk hands the action, with its checksum words as the action
// leaves them, into a snapshot of its own in the open form, which is packed whole at
// the end: the snapshot a scan would give were no level packed while it walks.
class MirroringAction : public CalculateChecksumAction {
 public:
  MirroringAction(Host& p_host, char16_t p_cKind, const std::string& p_strRoot)
      : CalculateChecksumAction(p_host), m_nWords(ChecksumKindOf(p_cKind).nWords) {
    m_mirror.m_cType = p_cKind;
    auto* root = new Directory();
    m_mirror.AppendRoot(1, OString<char16_t>(U16(p_strRoot).c_str()), root);
    m_aLevels[U16(p_strRoot)] = root;
  }
  bool ProcessDirectory(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId) override {
    Directory::stcItem& item = Copy(p_strPath, p_pData);
    m_aLevels[std::u16string(p_strPath) + u"/" + p_pData->cFileName] = item.pDirectory;
    return CalculateChecksumAction::ProcessDirectory(p_strPath, p_pData, p_ulRootId);
  }
  bool ProcessFile(const char16_t* p_strPath, ChecksumCalculator* p_pccCalculator, uint32_t* p_aulHash,
                   const _WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId,
                   const DirectoryHandle* p_pDirectory) override {
    const bool ok = CalculateChecksumAction::ProcessFile(p_strPath, p_pccCalculator, p_aulHash, p_pData, p_ulRootId,
                                                         p_pDirectory);
    Directory::stcItem& item = Copy(p_strPath, p_pData);
    m_aLevels.at(p_strPath)->SetHashWords(item, p_aulHash, m_nWords);
    return ok;
  }
  State& Mirror() { return m_mirror; }

 private:
  Directory::stcItem& Copy(const char16_t* p_strLevel, const _WIN32_FIND_DATA_EXW* p_pData) {
    Directory* level = m_aLevels.at(p_strLevel);
    _WIN32_FIND_DATA_EXW* record = m_mirror.NextRecord();
    std::memcpy(record, p_pData, offsetof(_WIN32_FIND_DATA_EXW, cFileName));
    std::u16string name(p_pData->cFileName);
    std::memcpy(record->cFileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    return *m_mirror.AppendRecord(level);
  }

  const uint32_t m_nWords;
  State m_mirror;
  std::map<std::u16string, Directory*> m_aLevels;
};

std::vector<uint8_t> StoredBytes(const State& p_state) {
  MemoryTarget target;
  EXPECT_EQ(WriteChecksumFile(p_state, target, SealMode::Sealed), 0u);
  return target.m_aBytes;
}

}  // namespace

TEST_F(ScanParallel, PackingAsTheWalkGoesStoresTheBytesOfASnapshotPackedAtTheEnd) {
  // An awkward tree: links, a FIFO, names that are not UTF-8, names that differ only in
  // case, empty and deep directories, a file too long for a batch; and a random one.
  MakeDir("awkward");
  MakeDir("awkward/edges");
  uint32_t seed = 7;
  for (size_t length : {0, 1, 55, 56, 64, 65, 4096, 300000})
    WriteFile("awkward/edges/len-" + std::to_string(length), RandomBytes(length, seed++));
  MakeLink("../edges/len-1", "awkward/edges/to-file");
  MakeLink("nowhere", "awkward/dangling");
  MakeLink("edges", "awkward/to-dir");
  MakeFifo("awkward/fifo");
  WriteFile("awkward/\xff\xfe-bytes", "not UTF-8");
  WriteFile("awkward/Same", "1");
  WriteFile("awkward/same", "2");
  WriteFile("awkward/.hidden", "h");
  MakeDir("awkward/empty");
  std::string deep = "awkward/deep";
  for (int k = 0; k < 70; ++k, deep += "/d") {
    MakeDir(deep);
    WriteFile(deep + "/f", std::to_string(k));
  }
  std::mt19937 random(20261213);
  std::vector<std::string> folders{"random"};
  MakeDir("random");
  for (int k = 0; k < 400; ++k) {
    const std::string& parent = folders[random() % folders.size()];
    std::string name;
    for (uint32_t n = 1 + random() % 8; n > 0; --n) name.push_back("aAbB_.0z"[random() % 8]);
    const std::string path = parent + "/" + name;
    if (std::filesystem::exists(PathOf(path))) continue;
    if (random() % 4 == 0) {
      MakeDir(path);
      folders.push_back(path);
    } else {
      WriteFile(path, RandomBytes(random() % 3000, k));
    }
  }
  // A first scan sets the access times that reading links sets once.
  Scan(m_strRoot, u'm', 1);
  for (const char* tree : {"awkward", "random"}) {
    const std::string root = PathOf(tree);
    for (char16_t kind : {u'c', u'm', u's', u'd', u'n'}) {
      State reference;
      {
        RecordingHost host;
        ASSERT_TRUE(ScanOn(host, root, kind, 1, reference));
      }
      for (const State* pReference : std::vector<const State*>{nullptr, &reference}) {
        for (uint32_t workers : {1u, 4u}) {
          SCOPED_TRACE(std::string(tree) + " " + static_cast<char>(kind) + (pReference ? " reference " : " ") +
                       std::to_string(workers));
          RecordingHost host;
          MirroringAction action(host, kind, root);
          State state;
          ASSERT_TRUE(ScanInto(state, action, root, kind, workers, pReference));
          state.Pack();
          action.Mirror().Pack();
          EXPECT_TRUE(StoredBytes(state) == StoredBytes(action.Mirror()));
        }
      }
    }
  }
}
