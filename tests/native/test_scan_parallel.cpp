// Scans with workers reading ahead against the same scan on one thread: the calls on
// the action, the progress records, the error lines and the stored snapshot are the
// same for every worker count; a failing file ends the scan at the same place with the
// same partial tree; a stop returns with every worker gone; the bytes in flight stay
// within their bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ScanTestTree.h"
#include "ThreadCount.h"
#include "commands/StoreData.h"
#include "platform/posix/SysCalls.h"
#include "scan/ScanPipeline.h"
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

Outcome Scan(const std::string& p_strRoot, char16_t p_cKind, uint32_t p_nWorkers) {
  Outcome outcome;
  RecordingHost host;
  RecordingAction action(host);
  State state;
  state.m_cType = p_cKind;
  {
    ChecksumCalculator calculator(p_cKind, p_nWorkers);
    state.Process(true, true, &action, &calculator);
    outcome.bOk = state.AddDirectory(U16(p_strRoot).c_str());
    if (calculator.GetPipeline() != nullptr) outcome.ullPeakInFlight = calculator.GetPipeline()->GetPeakInFlightBytes();
    state.m_pAction = nullptr;
    state.m_pccCalculator = nullptr;
  }
  outcome.aCalls = action.m_aCalls;
  for (const ProgressRecord& record : host.m_aProgress) outcome.aProgress.push_back(record.strActivity + record.strStatus);
  outcome.aErrors = host.m_aErrors;
  WalkState(state, [&](uint32_t, const Directory::stcItem& p_item) {
    char words[48];
    std::snprintf(words, sizeof(words), " %08x %08x %08x %08x", p_item.aulHash[0], p_item.aulHash[1],
                  p_item.aulHash[2], p_item.aulHash[3]);
    outcome.aEntries.push_back(U8(p_item.pFindData->cFileName) + words);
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

std::string RandomBytes(size_t p_nLength, uint32_t p_nSeed) {
  std::mt19937 random(p_nSeed);
  std::string bytes(p_nLength, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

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
  for (char16_t kind : {u'm', u'c'}) {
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
  for (int error : {EIO, ENOENT, EACCES}) {
    SCOPED_TRACE(error);
    SysCallNameFailure failing(SysCall::OpenAt, "bad", error);
    Outcome single = Scan(m_strRoot, u'm', 1);
    EXPECT_FALSE(single.bOk);
    EXPECT_EQ(single.aErrors, std::vector<std::u16string>{U16(m_strRoot + "/b/bad\n   -> da gab es einen Fehler")});
    ASSERT_FALSE(single.aCalls.empty());
    EXPECT_EQ(single.aCalls.back(), "Finalize " + m_strRoot + " 0");
    for (uint32_t workers : {2u, 4u, 16u}) {
      SCOPED_TRACE(workers);
      ExpectSame(Scan(m_strRoot, u'm', workers), single);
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
  for (auto [kind, workers] : {std::pair{u'c', 2u}, {u'c', 16u}, {u'c', 300u}, {u'm', 2u}, {u'm', 300u}}) {
    SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(workers));
    Outcome outcome = Scan(m_strRoot, kind, workers);
    EXPECT_TRUE(outcome.bOk);
    EXPECT_GT(outcome.ullPeakInFlight, 0u);
    EXPECT_LE(outcome.ullPeakInFlight, ScanPipeline::kMaxInFlightBytes);
  }
}
