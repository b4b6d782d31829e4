// Snapshots at scale: writes synthetic md5 checksum files straight to disk and times
// Load-Data, Compare-Data and Store-Data on them, with the memory a held snapshot
// costs per entry (bench/scale.sh drives it).
//
//   scale_bench write FILE ENTRIES [changed]  a tree of about ENTRIES entries in four
//       levels (100 x 100 x D directories, files in the deepest), names of 8 to 16
//       characters, random sizes, times and md5 words; with "changed", every 1,000th
//       file has other md5 words and the tree is the same otherwise
//   scale_bench run FIRST SECOND OUT           loads FIRST, loads SECOND, compares them,
//       stores FIRST to OUT (sealed); prints times and memory per entry
//   scale_bench load FILE                      loads FILE; prints time and memory per entry
//   scale_bench snapshot KIND PATH OUT         scans PATH and stores the snapshot to OUT
//   scale_bench scan KIND PATH                 scans PATH as Calculate-Checksum does (with
//       every processor, packed at the end); prints the time, the peak resident growth
//       and the held bytes per entry
//
// Memory is the process's resident size: before a load and its high-water mark after,
// read from /proc/self/status; the difference is what the held snapshot costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DiscardingHost.h"
#include "checksumfile/ByteStreams.h"
#include "checksumfile/Seal.h"
#include "commands/CompareData.h"
#include "commands/LoadData.h"
#include "commands/StoreData.h"
#include "platform/Processors.h"
#include "platform/Utf.h"
#include "scan/Action.h"
#include "scan/ChecksumCalculator.h"
#include "scan/RunOptions.h"
#include "scan/State.h"

using namespace Quillet;

namespace {

uint64_t SplitMix(uint64_t& p_ullState) {
  uint64_t z = (p_ullState += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A byte target on a plain file.
class FileTarget : public ByteTarget {
 public:
  explicit FileTarget(const char* p_strPath) : m_pFile(std::fopen(p_strPath, "wb")) {}
  ~FileTarget() override {
    if (m_pFile != nullptr) std::fclose(m_pFile);
  }
  bool IsOpen() const { return m_pFile != nullptr; }
  HRESULT Write(const void* p_pData, size_t p_nBytes) override {
    return std::fwrite(p_pData, 1, p_nBytes, m_pFile) == p_nBytes ? S_OK : E_FAIL;
  }

 private:
  std::FILE* m_pFile;
};

// The names of one level: 8 to 16 characters of [0-9a-z], in the entry order (no
// upper case, so _wcsicmp's order is the plain one), without repeats.
std::vector<std::u16string> LevelNames(uint64_t p_ullSeed, uint32_t p_nCount) {
  static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t state = p_ullSeed;
  std::vector<std::u16string> names(p_nCount);
  for (std::u16string& name : names) {
    const uint32_t length = 8 + static_cast<uint32_t>(SplitMix(state) % 9);
    uint64_t bits = SplitMix(state);
    for (uint32_t k = 0; k < length; ++k) {
      if (k == 10) bits = SplitMix(state);
      name.push_back(static_cast<char16_t>(kAlphabet[bits % 36]));
      bits /= 36;
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

class SyntheticWriter {
 public:
  SyntheticWriter(OutputBuffer& p_out, bool p_bChanged) : m_out(p_out), m_bChanged(p_bChanged) {}

  // Writes the tree below the root: p_aFanout[d] entries per level at depth d; the
  // last level holds files, the others directories.
  void Tree(const std::vector<uint32_t>& p_aFanout) {
    std::u16string path;
    Level(p_aFanout, 0, 1, path);
  }

  uint64_t GetEntries() const { return m_ullEntries; }

 private:
  void Level(const std::vector<uint32_t>& p_aFanout, size_t p_nDepth, uint64_t p_ullSeed, std::u16string& p_strPath) {
    const bool files = p_nDepth + 1 == p_aFanout.size();
    const std::vector<std::u16string> names = LevelNames(p_ullSeed * 0x100000001b3ull + p_nDepth, p_aFanout[p_nDepth]);
    m_out.PutUInt32(static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t mark = p_strPath.size();
      if (!p_strPath.empty()) p_strPath.push_back(u'\\');
      p_strPath += names[i];
      const uint64_t seed = p_ullSeed * 1000003u + i + 1;
      Entry(p_strPath, files, seed);
      if (!files) Level(p_aFanout, p_nDepth + 1, seed, p_strPath);
      p_strPath.resize(mark);
    }
  }

  void Entry(const std::u16string& p_strPath, bool p_bFile, uint64_t p_ullSeed) {
    uint64_t state = p_ullSeed;
    WIN32_FILE_ATTRIBUTE_DATA head{};
    head.dwFileAttributes = p_bFile ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_DIRECTORY;
    // Times between 2001 and 2033, creation before last write before last access.
    const uint64_t created = 126000000000000000ull + SplitMix(state) % 10000000000000000ull;
    const uint64_t written = created + SplitMix(state) % 100000000000000ull;
    head.ftCreationTime = UInt64ToFileTime(created);
    head.ftLastWriteTime = UInt64ToFileTime(written);
    head.ftLastAccessTime = UInt64ToFileTime(written + SplitMix(state) % 100000000000ull);
    const uint64_t size = p_bFile ? SplitMix(state) >> (20 + SplitMix(state) % 40) : 0;
    head.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
    head.nFileSizeLow = static_cast<uint32_t>(size);
    m_out.Put(&head, sizeof(head));
    m_out.PutUInt32(static_cast<uint32_t>(p_strPath.size() + 1));
    m_out.Put(p_strPath.c_str(), (p_strPath.size() + 1) * sizeof(char16_t));
    ++m_ullEntries;
    if (!p_bFile) return;
    uint32_t words[4];
    for (uint32_t& word : words) word = static_cast<uint32_t>(SplitMix(state));
    if (m_bChanged && ++m_ullFiles % 1000 == 0) words[1] ^= 0x5a5a5a5a;
    m_out.Put(words, sizeof(words));
  }

  OutputBuffer& m_out;
  bool m_bChanged;
  uint64_t m_ullEntries = 0;
  uint64_t m_ullFiles = 0;
};

int Write(const char* p_strPath, uint64_t p_ullEntries, bool p_bChanged) {
  // 100 x 100 x D directories and about 98 files in each of the deepest: D is one per
  // million entries.
  const uint32_t deepest = static_cast<uint32_t>(std::max<uint64_t>(1, p_ullEntries / 1000000));
  const uint64_t directories = 100 + 100 * 100 + 100 * 100 * static_cast<uint64_t>(deepest);
  const uint32_t files =
      static_cast<uint32_t>(std::max<uint64_t>(1, (p_ullEntries - std::min(p_ullEntries, directories)) /
                                                      (100 * 100 * static_cast<uint64_t>(deepest))));
  FileTarget target(p_strPath);
  if (!target.IsOpen()) return 1;
  OutputBuffer out(target, true);
  const char16_t kind = u'm';
  // Paths as the file holds them on every system: a backslash between components.
  const std::u16string root = u"\\srv\\scale";
  out.Put(&kind, 2);
  out.PutUInt32(1);
  out.PutUInt32(static_cast<uint32_t>(root.size() + 1));
  out.Put(root.c_str(), (root.size() + 1) * sizeof(char16_t));
  SyntheticWriter writer(out, p_bChanged);
  writer.Tree({100, 100, deepest, files});
  uint8_t head[kSealCoveredBytes];
  PutSealHead(out.GetPosition(), head);
  out.Put(head, sizeof(head));
  if (out.Flush() == S_OK) out.PutUInt32(out.GetCrc());
  if (out.Flush() != S_OK) return 1;
  std::printf("%s: %llu entries\n", p_strPath, static_cast<unsigned long long>(writer.GetEntries()));
  return 0;
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
uint64_t StatusBytes(const char* p_strField) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(p_strField);
  while (std::getline(status, line))
    if (line.compare(0, length, p_strField) == 0 && line[length] == ':')
      return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024;
  return 0;
}

// Lowers the high-water mark to the current size, where the kernel allows it.
void ResetHighWater() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double Seconds(std::chrono::steady_clock::time_point p_start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - p_start).count();
}

std::unique_ptr<State> Load(QuilletBench::DiscardingHost& p_host, const char* p_strPath, const char* p_strLabel) {
  ResetHighWater();
  const uint64_t before = StatusBytes("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<State> state;
  if (LoadData(p_host, Utf8ToUtf16(p_strPath).c_str(), state) != CommandStatus::Ok) return nullptr;
  const double seconds = Seconds(start);
  const uint64_t peak = StatusBytes("VmHWM");
  const uint64_t held = StatusBytes("VmRSS");
  const double entries = static_cast<double>(state->m_ullEntries);
  std::printf("%s: %llu entries, load %.2f s, held %.1f bytes/entry, peak %.1f bytes/entry, engine count %.1f bytes/entry\n",
              p_strLabel, static_cast<unsigned long long>(state->m_ullEntries), seconds,
              static_cast<double>(held - before) / entries, static_cast<double>(peak - before) / entries,
              static_cast<double>(state->GetMemoryUsage()) / entries);
  return state;
}

int Run(const char* p_strFirst, const char* p_strSecond, const char* p_strOut) {
  QuilletBench::DiscardingHost host;
  const uint64_t base = StatusBytes("VmRSS");
  std::unique_ptr<State> first = Load(host, p_strFirst, "first");
  std::unique_ptr<State> second = first ? Load(host, p_strSecond, "second") : nullptr;
  if (!second) return 1;
  struct Count : DifferenceSink {
    bool Write(const char16_t*, uint32_t, char16_t, uint32_t) override { return ++n > 0; }
    uint64_t n = 0;
  } count;
  auto start = std::chrono::steady_clock::now();
  CompareData(*first, *second, count);
  std::printf("compare: %llu differences, %.2f s\n", static_cast<unsigned long long>(count.n), Seconds(start));
  start = std::chrono::steady_clock::now();
  if (StoreData(host, *first, Utf8ToUtf16(p_strOut).c_str(), true) != CommandStatus::Ok) return 1;
  std::printf("store: %.2f s\n", Seconds(start));
  const double entries = static_cast<double>(first->m_ullEntries + second->m_ullEntries);
  std::printf("two snapshots: peak %.1f bytes/entry over the process's start\n",
              static_cast<double>(StatusBytes("VmHWM") - base) / entries);
  return 0;
}

int LoadOnly(const char* p_strPath) {
  QuilletBench::DiscardingHost host;
  return Load(host, p_strPath, p_strPath) ? 0 : 1;
}

int Snapshot(char16_t p_cKind, const char* p_strPath, const char* p_strOut) {
  QuilletBench::DiscardingHost host;
  CalculateChecksumAction action(host);
  const uint32_t workers = GetUsableProcessorCount();
  ChecksumCalculator calculator(p_cKind, workers);
  State state;
  state.m_cType = p_cKind;
  RunOptions run;
  run.nWorkers = workers;
  state.Process(false, false, &action, &calculator, &run);
  state.AddDirectory(Utf8ToUtf16(p_strPath).c_str());
  state.EndScan();
  std::printf("%s: %llu entries\n", p_strPath, static_cast<unsigned long long>(state.m_ullEntries));
  return StoreData(host, state, Utf8ToUtf16(p_strOut).c_str(), true) == CommandStatus::Ok ? 0 : 1;
}

int ScanOnly(char16_t p_cKind, const char* p_strPath) {
  QuilletBench::DiscardingHost host;
  ResetHighWater();
  const uint64_t before = StatusBytes("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  auto state = std::make_unique<State>();
  {
    CalculateChecksumAction action(host);
    const uint32_t workers = GetUsableProcessorCount();
    ChecksumCalculator calculator(p_cKind, workers);
    state->m_cType = p_cKind;
    RunOptions run;
    run.nWorkers = workers;
    state->Process(false, false, &action, &calculator, &run);
    if (!state->AddDirectory(Utf8ToUtf16(p_strPath).c_str())) return 1;
    state->EndScan();
  }
  state->Pack();
  const double seconds = Seconds(start);
  const double entries = static_cast<double>(state->m_ullEntries);
  std::printf("native %c: %llu entries, %.2f s, peak growth %.1f bytes/entry, held %.1f bytes/entry\n",
              static_cast<char>(p_cKind), static_cast<unsigned long long>(state->m_ullEntries), seconds,
              static_cast<double>(StatusBytes("VmHWM") - before) / entries,
              static_cast<double>(StatusBytes("VmRSS") - before) / entries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && (argc == 4 || argc == 5))
    return Write(argv[2], std::strtoull(argv[3], nullptr, 10), argc == 5 && std::strcmp(argv[4], "changed") == 0);
  if (mode == "run" && argc == 5) return Run(argv[2], argv[3], argv[4]);
  if (mode == "load" && argc == 3) return LoadOnly(argv[2]);
  if (mode == "snapshot" && argc == 5 && std::strlen(argv[2]) == 1)
    return Snapshot(static_cast<char16_t>(argv[2][0]), argv[3], argv[4]);
  if (mode == "scan" && argc == 4 && std::strlen(argv[2]) == 1) return ScanOnly(static_cast<char16_t>(argv[2][0]), argv[3]);
  std::fprintf(stderr,
               "usage: scale_bench write FILE ENTRIES [changed] | run FIRST SECOND OUT | load FILE |"
               " snapshot KIND PATH OUT | scan KIND PATH\n");
  return 2;
}
