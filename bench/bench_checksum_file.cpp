// Store-Data, Load-Data and Compare-Data on a snapshot of 1,000,000 entries built in
// memory: 1,000 directories of 999 files each, MD5 kind, names as a scan makes them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "RecordingHost.h"
#include "SnapshotBuilder.h"
#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/MemoryStreams.h"
#include "checksumfile/SignatureSection.h"
#include "commands/CompareData.h"
#include "commands/LoadData.h"
#include "commands/StoreData.h"
#include "platform/Utf.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 999;

// With p_bMoved, one directory has another name and every 100th file is renamed: the
// comparison then holds 2 x 10,989 records of moved files. With p_bChanged, one
// checksum word of every 1,000th file differs. The snapshot is packed, as a complete
// one is held, unless p_bOpen asks for the form a scan builds it in.
std::unique_ptr<State> Snapshot(uint32_t p_ulSalt, bool p_bMoved = false, bool p_bChanged = false,
                                bool p_bOpen = false) {
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"/srv/data/snapshot");
  for (int d = 0; d < kDirectories; ++d) {
    std::u16string dir = (p_bMoved && d == 500 ? u"moved" : u"dir") + Utf8ToUtf16(std::to_string(10000 + d));
    Level level = b.Dir(root, dir);
    for (int f = 0; f < kFilesPerDirectory; ++f) {
      uint32_t n = static_cast<uint32_t>(d * kFilesPerDirectory + f);
      std::u16string name = (p_bMoved && f % 100 == 0 ? u"renamed-" : u"file-") + Utf8ToUtf16(std::to_string(100000 + f));
      const uint32_t changed = p_bChanged && f == d % kFilesPerDirectory ? 1 : 0;
      b.File(level, name + u".dat", 1000 + n, {n * 2654435761u, (n ^ p_ulSalt) ^ changed, n + 7, ~n});
    }
  }
  std::unique_ptr<State> state = b.Take();
  if (!p_bOpen) state->Pack();
  return state;
}

const State& First() {
  static std::unique_ptr<State> state = Snapshot(0);
  return *state;
}

std::string Folder() {
  static std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  return folder;
}

// What a scan adds at its end: packing its 1,000,000 entries.
void BM_PackScan(benchmark::State& p_state) {
  for (auto _ : p_state) {
    p_state.PauseTiming();
    std::unique_ptr<State> open = Snapshot(0, false, false, true);
    p_state.ResumeTiming();
    open->Pack();
    p_state.PauseTiming();
    open.reset();
    p_state.ResumeTiming();
  }
}
BENCHMARK(BM_PackScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Stands in for the module's signer: the engine's share of signing is the SHA-256 of the
// file and the section's framing; the module's RSA or ECDSA signature of the 88-byte
// message takes a millisecond or two whatever the snapshot's size.
class StandInSigner : public Signer {
 public:
  StandInSigner() {
    ulAlgorithm = static_cast<uint32_t>(SignatureAlgorithm::RsaPkcs1Sha256);
    aCertificate.assign(900, 0x30);
  }
  bool Sign(const uint8_t*, size_t, std::vector<uint8_t>& p_aSignature) override {
    p_aSignature.assign(256, 0x5A);
    return true;
  }
};

// Unsigned (0) and signed (1).
void BM_StoreData(benchmark::State& p_state) {
  const State& snapshot = First();
  RecordingHost host(Utf8ToUtf16(Folder()));
  StandInSigner signer;
  Signer* pSigner = p_state.range(0) != 0 ? &signer : nullptr;
  int64_t bytes = 0;
  int k = 0;
  for (auto _ : p_state) {
    std::string name = "store-" + std::to_string(k++);
    if (StoreData(host, snapshot, Utf8ToUtf16(name).c_str(), false, SealMode::Sealed, pSigner) != CommandStatus::Ok)
      p_state.SkipWithError("store failed");
    p_state.PauseTiming();
    bytes += static_cast<int64_t>(std::filesystem::file_size(Folder() + "/" + name));
    std::filesystem::remove(Folder() + "/" + name);
    p_state.ResumeTiming();
  }
  p_state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StoreData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An unsigned (0) and a signed (1) file; loading takes the file's SHA-256 either way,
// and of a signed file that of the bytes before its signature as well.
void BM_LoadData(benchmark::State& p_state) {
  RecordingHost host(Utf8ToUtf16(Folder()));
  const bool sign = p_state.range(0) != 0;
  const char16_t* file = sign ? u"load-signed" : u"load";
  StandInSigner signer;
  if (!std::filesystem::exists(Folder() + "/" + Utf16ToUtf8(file)))
    StoreData(host, First(), file, false, SealMode::Sealed, sign ? &signer : nullptr);
  int64_t size = static_cast<int64_t>(std::filesystem::file_size(Folder() + "/" + Utf16ToUtf8(file)));
  for (auto _ : p_state) {
    std::unique_ptr<State> loaded;
    if (LoadData(host, file, loaded) != CommandStatus::Ok) p_state.SkipWithError("load failed");
    p_state.PauseTiming();
    loaded.reset();
    p_state.ResumeTiming();
  }
  p_state.SetBytesProcessed(size * static_cast<int64_t>(p_state.iterations()));
}
BENCHMARK(BM_LoadData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader alone, over the file's bytes in memory: no file system in the way; the
// file without (0) and with (1) its seal, whose CRC the reader checks.
void BM_ReadFromMemory(benchmark::State& p_state) {
  static MemoryTarget files[2];
  MemoryTarget& bytes = files[p_state.range(0)];
  if (bytes.m_aBytes.empty()) WriteChecksumFile(First(), bytes, p_state.range(0) != 0 ? SealMode::Sealed : SealMode::Unsealed);
  for (auto _ : p_state) {
    MemorySource source(bytes.m_aBytes.data(), bytes.m_aBytes.size());
    std::unique_ptr<State> loaded;
    if (ReadChecksumFile(source, loaded) != 0) p_state.SkipWithError("read failed");
    p_state.PauseTiming();
    loaded.reset();
    p_state.ResumeTiming();
  }
  p_state.SetBytesProcessed(static_cast<int64_t>(bytes.m_aBytes.size()) * static_cast<int64_t>(p_state.iterations()));
}
BENCHMARK(BM_ReadFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two snapshots that differ in one checksum word of every 1,000th file.
void BM_CompareData(benchmark::State& p_state) {
  static std::unique_ptr<State> second = Snapshot(0, false, true);
  struct Count : DifferenceSink {
    bool Write(const char16_t*, uint32_t, char16_t, uint32_t) override { return ++n > 0; }
    size_t n = 0;
  };
  for (auto _ : p_state) {
    Count count;
    CompareData(First(), *second, count);
    benchmark::DoNotOptimize(count.n);
    p_state.counters["differences"] = static_cast<double>(count.n);
  }
}
BENCHMARK(BM_CompareData)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same comparison of two 1,000,000-entry snapshots without (0) and with (1) move
// detection; the second snapshot has a renamed directory and renamed files.
void BM_CompareDataMoves(benchmark::State& p_state) {
  static std::unique_ptr<State> second = Snapshot(0, true);
  struct Count : DifferenceSink {
    bool Write(const char16_t*, uint32_t, char16_t, uint32_t) override { return ++n > 0; }
    bool WriteMove(uint64_t, uint64_t) override { return ++nMoves > 0; }
    size_t n = 0, nMoves = 0;
  };
  for (auto _ : p_state) {
    Count count;
    CompareData(First(), *second, count, p_state.range(0) != 0);
    benchmark::DoNotOptimize(count.n);
    p_state.counters["differences"] = static_cast<double>(count.n);
    p_state.counters["moves"] = static_cast<double>(count.nMoves);
  }
}
BENCHMARK(BM_CompareDataMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
