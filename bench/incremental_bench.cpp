// Repeat scans of unchanged trees through the core of Calculate-Checksum, timed in one
// process so the ratios come from one run: kind n (sizes and times only), a full md5
// scan, and an md5 scan with the full one as its reference, which reads no file.
// incremental_bench ROUNDS ABSOLUTE-PATH... prints each timing's median and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DiscardingHost.h"
#include "commands/CalculateChecksum.h"
#include "platform/Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Quillet::State> Scan(const std::u16string& p_strPath, char16_t p_cKind,
                                     const Quillet::State* p_pReference, double* p_pSeconds) {
  QuilletBench::DiscardingHost host;
  const char16_t* paths[] = {p_strPath.c_str()};
  Quillet::ScanOptions options;
  options.pReference = p_pReference;
  std::unique_ptr<Quillet::State> state;
  const Clock::time_point start = Clock::now();
  if (Quillet::CalculateChecksum(host, paths, 1, p_cKind, false, false, state, options) != Quillet::CommandStatus::Ok) {
    std::fprintf(stderr, "the scan of %s failed\n", Quillet::Utf16ToUtf8(p_strPath.c_str()).c_str());
    std::exit(1);
  }
  *p_pSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  return state;
}

double Median(std::vector<double> p_aValues) {
  std::sort(p_aValues.begin(), p_aValues.end());
  const size_t n = p_aValues.size();
  return n % 2 == 1 ? p_aValues[n / 2] : (p_aValues[n / 2 - 1] + p_aValues[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc >= 3 ? std::atoi(argv[1]) : 0;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: incremental_bench ROUNDS ABSOLUTE-PATH...\n");
    return 2;
  }
  for (int a = 2; a < argc; ++a) {
    const std::u16string path = Quillet::Utf8ToUtf16(argv[a]);
    double seconds = 0;
    // Warm the caches, and take the reference every incremental scan starts from.
    Scan(path, u'n', nullptr, &seconds);
    std::unique_ptr<Quillet::State> reference = Scan(path, u'm', nullptr, &seconds);
    std::vector<double> none, full, incremental;
    // Kind n and the incremental scan take turns, each first in every other round, so a
    // slow moment of the machine falls on both; the full scans, which sweep the caches,
    // come after them.
    for (int r = 0; r < rounds; ++r) {
      for (int k = 0; k < 2; ++k) {
        if ((k == 0) == (r % 2 == 0)) {
          Scan(path, u'n', nullptr, &seconds);
          none.push_back(seconds);
        } else {
          Scan(path, u'm', reference.get(), &seconds);
          incremental.push_back(seconds);
        }
      }
    }
    for (int r = 0; r < rounds; ++r) {
      Scan(path, u'm', nullptr, &seconds);
      full.push_back(seconds);
    }
    const double n = Median(none), m = Median(full), i = Median(incremental);
    std::printf("%s: median of %d rounds\n", argv[a], rounds);
    std::printf("  kind none                  %10.3f ms\n", n * 1e3);
    std::printf("  md5, full                  %10.3f ms\n", m * 1e3);
    std::printf("  md5 with its reference     %10.3f ms   %.2fx kind none, %.4fx full md5\n", i * 1e3, i / n, i / m);
  }
  return 0;
}
