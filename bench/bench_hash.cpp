// Throughput of the CRC and MD5 engines over a 4 MiB buffer, the chunk size the
// checksum calculator reads; OpenSSL's MD5 on the same buffer where it is available.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "hash/CRC.h"
#include "hash/MD5.h"

#ifdef QUILLET_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#endif

namespace {

constexpr size_t kBufferSize = 4u << 20;

const std::vector<unsigned char>& Buffer() {
  static const std::vector<unsigned char> buffer = [] {
    std::vector<unsigned char> v(kBufferSize);
    std::mt19937 rng(42);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
  }();
  return buffer;
}

void BM_Crc32(benchmark::State& state) {
  const auto& buffer = Buffer();
  Quillet::CCRC<unsigned int> crc(0x04C11DB7, nullptr);
  crc.BuildTable();
  for (auto _ : state) {
    crc.BeginData(0);
    crc.ProcessData(buffer.data(), static_cast<uint32_t>(buffer.size()));
    crc.EndData();
    benchmark::DoNotOptimize(crc.m_CRC);
  }
  crc.DestroyTable();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_Crc32);

void BM_Md5(benchmark::State& state) {
  const auto& buffer = Buffer();
  for (auto _ : state) {
    Quillet::CHashMD5 md5;
    md5.BeginData();
    md5.ProcessData(buffer.data(), static_cast<uint32_t>(buffer.size()));
    md5.EndData();
    benchmark::DoNotOptimize(md5.m_aulState);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_Md5);

#ifdef QUILLET_BENCH_OPENSSL
void BM_OpenSslMd5(benchmark::State& state) {
  const auto& buffer = Buffer();
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, buffer.data(), buffer.size());
    MD5_Final(digest, &ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_OpenSslMd5);
#endif

}  // namespace
