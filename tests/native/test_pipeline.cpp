// The read-ahead pipeline on its own, with workers whose result is a function of the
// entry: results come back in entry order over a depth-first sequence of levels,
// failures and exceptions at their own entry, a stop ends a wait at once, and nothing
// runs once the pipeline is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RecordingHost.h"
#include "ThreadCount.h"
#include "pipeline/ScanPipeline.h"
#include "scan/State.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

// The name of an entry is its number; a worker's checksum is that number in word 0
// and its square in word 1. Names ending in "f" fail, names ending in "x" throw.
uint32_t Number(const _WIN32_FIND_DATA_EXW* p_pData) {
  uint32_t n = 0;
  for (const char16_t* c = p_pData->cFileName; *c >= u'0' && *c <= u'9'; ++c) n = n * 10 + (*c - u'0');
  return n;
}

char16_t Suffix(const _WIN32_FIND_DATA_EXW* p_pData) {
  size_t length = 0;
  while (p_pData->cFileName[length] != 0) ++length;
  return length == 0 ? 0 : p_pData->cFileName[length - 1];
}

// Takes up to p_nAtOnce jobs, then hands them back in reverse order, as a worker with
// lanes may. A blocking worker waits for the cancel before it hands its jobs back.
class FakeWorker : public ScanPipeline::Worker {
 public:
  FakeWorker(std::atomic<uint32_t>* p_pRuns, bool p_bBlock, size_t p_nAtOnce)
      : m_pRuns(p_pRuns), m_bBlock(p_bBlock), m_nAtOnce(p_nAtOnce) {}
  void Work(ScanPipeline& p_pipeline) override {
    for (;;) {
      std::vector<ScanPipeline::stcJob> jobs(1);
      if (!p_pipeline.NextJob(&jobs[0], true)) return;
      while (jobs.size() < m_nAtOnce) {
        jobs.emplace_back();
        if (!p_pipeline.NextJob(&jobs.back(), false)) {
          jobs.pop_back();
          break;
        }
      }
      for (size_t k = jobs.size(); k-- > 0;) Run(p_pipeline, jobs[k]);
    }
  }

 private:
  void Run(ScanPipeline& p_pipeline, ScanPipeline::stcJob& p_job) {
    ++*m_pRuns;
    const _WIN32_FIND_DATA_EXW* data = p_job.pData;
    if (m_bBlock) {
      while (!p_pipeline.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      p_pipeline.FinishJob(p_job, false, nullptr);
      return;
    }
    if (Number(data) % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (Suffix(data) == u'x') {
      p_pipeline.FinishJob(p_job, false, nullptr, std::make_exception_ptr(std::runtime_error("worker failed")));
      return;
    }
    uint32_t hash[kMaxDigestWords] = {Number(data), Number(data) * Number(data), 0, 0};
    p_pipeline.FinishJob(p_job, Suffix(data) != u'f', hash);
  }

  std::atomic<uint32_t>* m_pRuns;
  bool m_bBlock;
  size_t m_nAtOnce;
};

// Levels built in a State's arena: each entry's name is its number, directories get "d".
class Levels {
 public:
  Directory* Make(std::vector<std::string> p_aNames) {
    auto directory = std::make_unique<Directory>();
    for (const std::string& name : p_aNames) {
      _WIN32_FIND_DATA_EXW* record = m_state.m_Memory.GetCurrent();
      std::memset(record, 0, offsetof(_WIN32_FIND_DATA_EXW, cFileName));
      bool isDirectory = name.back() == 'd';
      record->dwFileAttributes = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
      for (size_t k = 0; k <= name.size(); ++k) record->cFileName[k] = k < name.size() ? name[k] : 0;
      m_state.m_Memory.GetNext();
      directory->m_aItems.Add(Directory::stcItem(record, nullptr));
    }
    m_aOwned.push_back(std::move(directory));
    return m_aOwned.back().get();
  }

 private:
  State m_state;
  std::vector<std::unique_ptr<Directory>> m_aOwned;
};

// The read flags of a level: every entry that is not a directory.
std::vector<uint8_t> Files(const Directory* p_pDirectory) {
  std::vector<uint8_t> read;
  for (uint32_t k = 0; k < p_pDirectory->m_aItems.GetLength(); ++k)
    read.push_back(!FindDataIsDirectory(p_pDirectory->m_aItems[k].pFindData));
  return read;
}

// Any open directory serves: the fake workers never open an entry.
DirectoryHandle AnyDirectory() {
  DirectoryHandle directory;
  EXPECT_GE(directory.Open(u"/"), 0);
  return directory;
}

ScanPipeline::WorkerFactory Factory(std::atomic<uint32_t>* p_pRuns, bool p_bBlock = false, size_t p_nAtOnce = 1) {
  return [p_pRuns, p_bBlock, p_nAtOnce](size_t) { return std::make_unique<FakeWorker>(p_pRuns, p_bBlock, p_nAtOnce); };
}

}  // namespace

TEST(ScanPipeline, HandsBackEveryResultInEntryOrderOverADepthFirstWalk) {
  for (auto [workers, atOnce] : {std::pair{1u, 1u}, {2u, 1u}, {4u, 1u}, {16u, 1u}, {2u, 16u}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(atOnce) + " jobs at once");
    std::mt19937 random(workers * atOnce);
    std::atomic<uint32_t> runs{0};
    Levels levels;
    ScanPipeline pipeline(workers, 0, Factory(&runs, false, atOnce));
    DirectoryHandle source = AnyDirectory();
    uint32_t next = 0;
    // A root of 50 entries with a subdirectory after every tenth, each subdirectory
    // holding 0 to 30 files and one deeper level of 5.
    std::vector<std::string> top;
    for (int k = 0; k < 50; ++k) top.push_back(k % 10 == 9 ? "d" : std::to_string(next++));
    Directory* root = levels.Make(top);
    pipeline.AddLevel(source, LevelEntries::Of(*root), Files(root));
    uint32_t taken = 0;
    RecordingHost host;
    auto take = [&](const Directory::stcItem& p_item) {
      uint32_t hash[kMaxDigestWords] = {};
      bool ok = false;
      if (!pipeline.Take(p_item.pFindData, hash, &host, &ok)) {
        // the walk runs it itself
        hash[0] = Number(p_item.pFindData);
        hash[1] = hash[0] * hash[0];
        ok = true;
      }
      EXPECT_TRUE(ok);
      EXPECT_EQ(hash[0], Number(p_item.pFindData));
      EXPECT_EQ(hash[1], Number(p_item.pFindData) * Number(p_item.pFindData));
      ++taken;
    };
    for (uint32_t i = 0; i < root->m_aItems.GetLength(); ++i) {
      if (!FindDataIsDirectory(root->m_aItems[i].pFindData)) {
        take(root->m_aItems[i]);
        continue;
      }
      std::vector<std::string> names;
      for (uint32_t n = random() % 31; n > 0; --n) names.push_back(std::to_string(next++));
      names.insert(names.begin() + static_cast<long>(names.size() / 2), "d");
      Directory* child = levels.Make(names);
      pipeline.AddLevel(source, LevelEntries::Of(*child), Files(child));
      for (uint32_t j = 0; j < child->m_aItems.GetLength(); ++j) {
        if (!FindDataIsDirectory(child->m_aItems[j].pFindData)) {
          take(child->m_aItems[j]);
          continue;
        }
        Directory* deeper = levels.Make({std::to_string(next), std::to_string(next + 1), std::to_string(next + 2),
                                         std::to_string(next + 3), std::to_string(next + 4)});
        next += 5;
        pipeline.AddLevel(source, LevelEntries::Of(*deeper), Files(deeper));
        for (uint32_t m = 0; m < deeper->m_aItems.GetLength(); ++m) take(deeper->m_aItems[m]);
      }
    }
    EXPECT_EQ(taken, next);
    EXPECT_LE(runs.load(), next);
    pipeline.Clear();
  }
}

TEST(ScanPipeline, LevelsThatGaveUpTheirDirectoryAreLeftToTheWalk) {
  // A chain far deeper than the levels that keep their directory, each level with a
  // file before its subdirectory and one after it, taken on the way back up.
  std::atomic<uint32_t> runs{0};
  Levels levels;
  ScanPipeline pipeline(2, 0, Factory(&runs));
  const uint32_t depth = kOpenLevels * 2 + 5;
  std::vector<Directory*> chain;
  uint32_t inline_ = 0;
  auto take = [&](const Directory::stcItem& p_item) {
    uint32_t hash[kMaxDigestWords] = {};
    bool ok = false;
    if (!pipeline.Take(p_item.pFindData, hash, nullptr, &ok)) {
      ++inline_;
      return;
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(hash[0], Number(p_item.pFindData));
  };
  for (uint32_t k = 0; k < depth; ++k) {
    chain.push_back(levels.Make({std::to_string(2 * k), "d", std::to_string(2 * k + 1)}));
    pipeline.AddLevel(AnyDirectory(), LevelEntries::Of(*chain.back()), Files(chain.back()));
    take(chain.back()->m_aItems[0]);
  }
  for (uint32_t k = depth; k-- > 0;) take(chain[k]->m_aItems[2]);
  EXPECT_LE(runs.load() + inline_, 2 * depth);
}

TEST(ScanPipeline, CarriesFailuresAndExceptionsToTheirEntry) {
  std::atomic<uint32_t> runs{0};
  Levels levels;
  ScanPipeline pipeline(4, 0, Factory(&runs));
  Directory* level = levels.Make({"1", "2", "3f", "4", "5x", "6"});
  pipeline.AddLevel(AnyDirectory(), LevelEntries::Of(*level), Files(level));
  // Give the workers time to run all of them, so the results wait in the pipeline.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::string> outcomes;
  for (uint32_t i = 0; i < level->m_aItems.GetLength(); ++i) {
    uint32_t hash[kMaxDigestWords] = {};
    bool ok = false;
    try {
      if (!pipeline.Take(level->m_aItems[i].pFindData, hash, nullptr, &ok)) {
        outcomes.push_back("inline");
        continue;
      }
      outcomes.push_back(ok ? std::to_string(hash[0]) : "failed");
    } catch (const std::runtime_error& e) {
      outcomes.push_back(e.what());
    }
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"1", "2", "failed", "4", "worker failed", "6"}));
}

TEST(ScanPipeline, AStopEndsTheWaitAndTheWorkersLetGo) {
  const size_t threadsBefore = ThreadCount();
  {
    std::atomic<uint32_t> runs{0};
    Levels levels;
    ScanPipeline pipeline(3, 0, Factory(&runs, true));
    Directory* level = levels.Make({"1", "2", "3", "4", "5"});
    pipeline.AddLevel(AnyDirectory(), LevelEntries::Of(*level), Files(level));
    while (runs < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RecordingHost host;
    host.Stop();
    uint32_t hash[kMaxDigestWords];
    bool ok = true;
    ASSERT_TRUE(pipeline.Take(level->m_aItems[0].pFindData, hash, &host, &ok));
    EXPECT_FALSE(ok);
    pipeline.Clear();  // returns only once the blocked workers have let go
    EXPECT_EQ(pipeline.GetRunningWorkers(), 3u);
  }
  EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);
}
