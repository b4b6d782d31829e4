// Throughput of the CRC, MD5 and SHA-256 engines. Single buffer: 4 MiB, the chunk size
// the checksum calculator reads, for every CRC kernel the processor runs, the scalar
// MD5 engine, each one-stream SHA-256 transform, and OpenSSL's MD5 and SHA-256 where
// it is available. File sets: a tree-like mix of 1,000 small buffers of 0 to 16 KiB
// and 16 large ones of 2 MiB fed in 512 KiB chunks, hashed by the multi-buffer
// managers with every kernel the processor runs, beside the scalar engine and OpenSSL
// hashing the same buffers one after another.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "hash/CRC.h"
#include "hash/HashKernels.h"
#include "hash/MD5.h"
#include "hash/MD5Manager.h"
#include "hash/SHA256.h"
#include "hash/SHA256Manager.h"

#ifdef QUILLET_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>
#endif

namespace {

using Quillet::CMD5Manager;
using Quillet::CrcKernel;
using Quillet::CSHA256Manager;
using Quillet::Md5Kernel;
using Quillet::Sha256Kernel;

// The two overloads let the BM_Kernel and BM_Manager templates look up a kernel from whichever
// enum they are given; the callers treat a null result as "this processor cannot run the kernel".
const Quillet::stcMd5Kernel* FindKernel(Md5Kernel p_eKernel) { return Quillet::FindMd5Kernel(p_eKernel); }
const Quillet::stcSha256Kernel* FindKernel(Sha256Kernel p_eKernel) { return Quillet::FindSha256Kernel(p_eKernel); }

// 4u << 20 is 4,194,304 bytes per single-buffer pass. The 40 MiB pool must hold every file set
// that MakeFiles lays out.
constexpr size_t kBufferSize = 4u << 20;
constexpr size_t kPoolSize = 40u << 20;

const std::vector<unsigned char>& Pool() {
  // The pool is filled once, from a fixed seed, so every run and every benchmark hashes the same
  // bytes. Each byte is the low 8 bits of one generator output.
  static const std::vector<unsigned char> pool = [] {
    std::vector<unsigned char> v(kPoolSize);
    std::mt19937 rng(42);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
  }();
  return pool;
}

struct stcFile {
  const unsigned char* pbData;
  size_t nSize;
};

// Disjoint buffers from the pool, as files read into memory one by one would be.
std::vector<stcFile> MakeFiles(size_t p_nCount, size_t p_nMin, size_t p_nMax, unsigned p_uSeed) {
  // File positions restart at the pool's start on each call, so the small and large sets overlap
  // the same bytes; only buffers within one set are disjoint.
  std::mt19937 rng(p_uSeed);
  std::vector<stcFile> files;
  size_t nPos = 0;
  for (size_t i = 0; i < p_nCount; i++) {
    // The size falls in [p_nMin, p_nMax]. When the two are equal the modulus is 1, so every file
    // has exactly p_nMin bytes.
    const size_t n = p_nMin + rng() % (p_nMax - p_nMin + 1);
    files.push_back({Pool().data() + nPos, n});
    // The next file starts at n + 64 rounded up to a multiple of 64. For n = 100 that is 227 & ~63
    // = 192, a gap of 92 bytes. Gaps stay between 64 and 127 bytes, and starts stay 64-aligned
    // relative to the pool. The large set needs 16 x (2 MiB + 64) bytes, just over 32 MiB, which
    // stays within kPoolSize.
    nPos += (n + 64 + 63) & ~size_t{63};
  }
  return files;
}

const std::vector<stcFile>& SmallFiles() {
  // Seed 1 and sizes from 0 bytes, so empty files are part of the mix.
  static const std::vector<stcFile> files = MakeFiles(1000, 0, 16384, 1);
  return files;
}

const std::vector<stcFile>& LargeFiles() {
  // Minimum equals maximum, so all 16 files are 2 MiB.
  static const std::vector<stcFile> files = MakeFiles(16, 2u << 20, 2u << 20, 2);
  return files;
}

int64_t TotalBytes(const std::vector<stcFile>& p_Files) {
  int64_t n = 0;
  for (const stcFile& f : p_Files) n += static_cast<int64_t>(f.nSize);
  return n;
}

void BM_Crc32(benchmark::State& state, CrcKernel p_eKernel) {
  const auto& pool = Pool();
  // 0x04C11DB7 is the CRC-32 polynomial. The table is built before a kernel is chosen and
  // destroyed on both the skip path and the normal path.
  Quillet::CCRC<unsigned int> crc(0x04C11DB7, nullptr);
  crc.BuildTable();
  if (!crc.SelectKernel(p_eKernel)) {
    state.SkipWithError("this processor cannot run the kernel");
    crc.DestroyTable();
    return;
  }
  for (auto _ : state) {
    // Each iteration is a complete begin, process, end over the 4 MiB buffer. m_CRC is passed to
    // DoNotOptimize so the work is not discarded.
    crc.BeginData(0);
    crc.ProcessData(pool.data(), static_cast<uint32_t>(kBufferSize));
    crc.EndData();
    benchmark::DoNotOptimize(crc.m_CRC);
  }
  crc.DestroyTable();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK_CAPTURE(BM_Crc32, table, CrcKernel::Table);
BENCHMARK_CAPTURE(BM_Crc32, pclmul, CrcKernel::Pclmul);
BENCHMARK_CAPTURE(BM_Crc32, vpclmul, CrcKernel::Vpclmul);

void ScalarMd5(const stcFile& p_File) {
  Quillet::CHashMD5 md5;
  md5.BeginData();
  // The 32-bit length cast holds because no file here exceeds 4 MiB.
  md5.ProcessData(p_File.pbData, static_cast<uint32_t>(p_File.nSize));
  md5.EndData();
  benchmark::DoNotOptimize(md5.m_aulState);
}

void BM_Md5(benchmark::State& state) {
  const stcFile file = {Pool().data(), kBufferSize};
  for (auto _ : state) ScalarMd5(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_Md5);

// One file after another through a one-buffer engine.
void BM_OneByOne(benchmark::State& state, void (*p_pfnHash)(const stcFile&),
                 const std::vector<stcFile>& (*p_pfnFiles)()) {
  // The counted bytes are iterations times the whole set's size, so the figure compares directly
  // with BM_Manager on the same set.
  const auto& files = p_pfnFiles();
  for (auto _ : state)
    for (const stcFile& f : files) p_pfnHash(f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TotalBytes(files));
}
BENCHMARK_CAPTURE(BM_OneByOne, small_md5, ScalarMd5, SmallFiles);
BENCHMARK_CAPTURE(BM_OneByOne, large_md5, ScalarMd5, LargeFiles);

// The kernel alone: 64 blocks in every lane per call, from buffers that stay in the
// cache, so the figure is the block rate of all lanes together.
template <class Manager, class E>
void BM_Kernel(benchmark::State& state, E p_eKernel) {
  const auto* pKernel = FindKernel(p_eKernel);
  if (pKernel == nullptr) {
    state.SkipWithError("this processor cannot run the kernel");
    return;
  }
  constexpr size_t kBlocks = 64;
  // The lane state starts at zero rather than at a hash's initial values; only the block rate is
  // measured. The arrays are sized for kMaxLanes, so a kernel's uLanes must not exceed it.
  uint32_t aulState[Manager::kWords * Manager::kMaxLanes] = {};
  const unsigned char* apbData[Manager::kMaxLanes];
  // Each lane reads its own 4 KiB region: 64 blocks of 64 bytes.
  for (unsigned i = 0; i < pKernel->uLanes; i++) apbData[i] = Pool().data() + i * 64 * kBlocks;
  for (auto _ : state) {
    pKernel->pfnBlocks(aulState, apbData, kBlocks, pKernel->uLanes);
    benchmark::DoNotOptimize(aulState);
  }
  // Throughput counts every lane: iterations x lanes x 4,096 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pKernel->uLanes * 64 * kBlocks);
}
void BM_Md5Kernel(benchmark::State& state, Md5Kernel p_eKernel) { BM_Kernel<CMD5Manager>(state, p_eKernel); }
void BM_Sha256Kernel(benchmark::State& state, Sha256Kernel p_eKernel) { BM_Kernel<CSHA256Manager>(state, p_eKernel); }
BENCHMARK_CAPTURE(BM_Md5Kernel, scalar, Md5Kernel::Scalar);
BENCHMARK_CAPTURE(BM_Md5Kernel, sse2, Md5Kernel::Sse2);
BENCHMARK_CAPTURE(BM_Md5Kernel, avx2, Md5Kernel::Avx2);
BENCHMARK_CAPTURE(BM_Md5Kernel, avx512, Md5Kernel::Avx512);
BENCHMARK_CAPTURE(BM_Sha256Kernel, scalar, Sha256Kernel::Scalar);
BENCHMARK_CAPTURE(BM_Sha256Kernel, shani, Sha256Kernel::ShaNi);
BENCHMARK_CAPTURE(BM_Sha256Kernel, avx2, Sha256Kernel::Avx2);
BENCHMARK_CAPTURE(BM_Sha256Kernel, avx512, Sha256Kernel::Avx512);

// Whole small files are submitted final at once; large ones in chunks, the next chunk
// submitted whenever the job comes back unfinished, as a scan's worker does.
template <class Manager, class E>
void BM_Manager(benchmark::State& state, const std::vector<stcFile>& (*p_pfnFiles)(), E p_eKernel) {
  using stcJob = typename Manager::stcJob;
  const auto* pKernel = FindKernel(p_eKernel);
  if (pKernel == nullptr) {
    state.SkipWithError("this processor cannot run the kernel");
    return;
  }
  // Each 2 MiB file is submitted as four 512 KiB chunks, the last one marked final.
  constexpr size_t kChunk = 512u << 10;
  const auto& files = p_pfnFiles();
  Manager manager(*pKernel);
  struct stcFeed {
    const stcFile* pFile;
    size_t nPos;
  };
  // Both vectors are sized once and never resized, so job and feed addresses stay stable while the
  // manager holds them.
  std::vector<stcFeed> feeds(files.size());
  std::vector<stcJob> jobs(files.size());
  // The feed is found through pUser, set by Begin. The chunk is the remaining bytes capped at
  // kChunk. Final is set once the position reaches the file's size, so an empty file is submitted
  // final with zero bytes. What Submit returns may be a different job from the one passed in, or
  // null.
  auto submitNext = [&](stcJob* p_pJob) {
    stcFeed& feed = *static_cast<stcFeed*>(p_pJob->pUser);
    const size_t n = std::min(kChunk, feed.pFile->nSize - feed.nPos);
    const unsigned char* pb = feed.pFile->pbData + feed.nPos;
    feed.nPos += n;
    return manager.Submit(p_pJob, pb, n, feed.nPos == feed.pFile->nSize);
  };
  auto handle = [&](stcJob* p_pJob) {
    while (p_pJob != nullptr && !p_pJob->bFinished) p_pJob = submitNext(p_pJob);
    if (p_pJob != nullptr) benchmark::DoNotOptimize(p_pJob->aulDigest);
  };
  for (auto _ : state) {
    for (size_t i = 0; i < files.size(); i++) {
      feeds[i] = {&files[i], 0};
      // Begin resets the job for the new iteration and attaches its feed.
      jobs[i].Begin(&feeds[i]);
      handle(submitNext(&jobs[i]));
    }
    while (stcJob* pJob = manager.Flush()) handle(pJob);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TotalBytes(files));
}
void BM_Md5Manager(benchmark::State& state, const std::vector<stcFile>& (*p_pfnFiles)(), Md5Kernel p_eKernel) {
  BM_Manager<CMD5Manager>(state, p_pfnFiles, p_eKernel);
}
void BM_Sha256Manager(benchmark::State& state, const std::vector<stcFile>& (*p_pfnFiles)(), Sha256Kernel p_eKernel) {
  BM_Manager<CSHA256Manager>(state, p_pfnFiles, p_eKernel);
}
BENCHMARK_CAPTURE(BM_Md5Manager, small_scalar, SmallFiles, Md5Kernel::Scalar);
BENCHMARK_CAPTURE(BM_Md5Manager, small_sse2, SmallFiles, Md5Kernel::Sse2);
BENCHMARK_CAPTURE(BM_Md5Manager, small_avx2, SmallFiles, Md5Kernel::Avx2);
BENCHMARK_CAPTURE(BM_Md5Manager, small_avx512, SmallFiles, Md5Kernel::Avx512);
BENCHMARK_CAPTURE(BM_Md5Manager, large_scalar, LargeFiles, Md5Kernel::Scalar);
BENCHMARK_CAPTURE(BM_Md5Manager, large_sse2, LargeFiles, Md5Kernel::Sse2);
BENCHMARK_CAPTURE(BM_Md5Manager, large_avx2, LargeFiles, Md5Kernel::Avx2);
BENCHMARK_CAPTURE(BM_Md5Manager, large_avx512, LargeFiles, Md5Kernel::Avx512);
BENCHMARK_CAPTURE(BM_Sha256Manager, small_scalar, SmallFiles, Sha256Kernel::Scalar);
BENCHMARK_CAPTURE(BM_Sha256Manager, small_shani, SmallFiles, Sha256Kernel::ShaNi);
BENCHMARK_CAPTURE(BM_Sha256Manager, small_avx2, SmallFiles, Sha256Kernel::Avx2);
BENCHMARK_CAPTURE(BM_Sha256Manager, small_avx512, SmallFiles, Sha256Kernel::Avx512);
BENCHMARK_CAPTURE(BM_Sha256Manager, large_shani, LargeFiles, Sha256Kernel::ShaNi);
BENCHMARK_CAPTURE(BM_Sha256Manager, large_avx2, LargeFiles, Sha256Kernel::Avx2);
BENCHMARK_CAPTURE(BM_Sha256Manager, large_avx512, LargeFiles, Sha256Kernel::Avx512);

// One stream of SHA-256, as a single long file is hashed.
void BM_Sha256(benchmark::State& state, Sha256Kernel p_eKernel) {
  // The availability check comes first, so Sha256Blocks is only asked for a kernel the processor
  // runs.
  if (Quillet::FindSha256Kernel(p_eKernel) == nullptr) {
    state.SkipWithError("this processor cannot run the kernel");
    return;
  }
  Quillet::CHashSHA256 sha(Quillet::Sha256Blocks(p_eKernel));
  for (auto _ : state) {
    sha.BeginData();
    sha.ProcessData(Pool().data(), kBufferSize);
    sha.EndData();
    benchmark::DoNotOptimize(sha.m_aulState);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK_CAPTURE(BM_Sha256, scalar, Sha256Kernel::Scalar);
BENCHMARK_CAPTURE(BM_Sha256, shani, Sha256Kernel::ShaNi);

#ifdef QUILLET_BENCH_OPENSSL
// The low-level MD5 context API is deprecated in newer OpenSSL, hence OPENSSL_SUPPRESS_DEPRECATED
// at the include.
void OpenSslMd5(const stcFile& p_File) {
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5_CTX ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, p_File.pbData, p_File.nSize);
  MD5_Final(digest, &ctx);
  benchmark::DoNotOptimize(digest);
}

void BM_OpenSslMd5(benchmark::State& state) {
  const stcFile file = {Pool().data(), kBufferSize};
  for (auto _ : state) OpenSslMd5(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_OpenSslMd5);

// These use the same file sets as the scalar one-by-one runs, so the figures can be set side by
// side.
BENCHMARK_CAPTURE(BM_OneByOne, small_openssl, OpenSslMd5, SmallFiles);
BENCHMARK_CAPTURE(BM_OneByOne, large_openssl, OpenSslMd5, LargeFiles);

void OpenSslSha256(const stcFile& p_File) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The one-shot SHA256 call covers init, update and final over the whole buffer.
  SHA256(p_File.pbData, p_File.nSize, digest);
  benchmark::DoNotOptimize(digest);
}

void BM_OpenSslSha256(benchmark::State& state) {
  const stcFile file = {Pool().data(), kBufferSize};
  for (auto _ : state) OpenSslSha256(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_OpenSslSha256);
BENCHMARK_CAPTURE(BM_OneByOne, small_openssl_sha256, OpenSslSha256, SmallFiles);
#endif

}  // namespace
