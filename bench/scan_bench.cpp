// One scan of a tree through the engine, as Calculate-Checksum runs it, with a host
// that discards progress: scan_bench KIND ABSOLUTE-PATH [WORKERS [security]]. WORKERS
// defaults to one per usable processor, 1 reads on the walking thread; "security"
// records each entry's security digest. Prints the entries scanned; the time is taken
// from outside (bench/scan.sh runs it under hyperfine).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DiscardingHost.h"
#include "platform/Processors.h"
#include "platform/Utf.h"
#include "scan/Action.h"
#include "scan/ChecksumCalculator.h"
#include "scan/RunOptions.h"
#include "scan/State.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5 || std::strlen(argv[1]) != 1 || argv[2][0] != '/' ||
      (argc == 5 && std::strcmp(argv[4], "security") != 0)) {
    std::fprintf(stderr, "usage: scan_bench c|m|d|n ABSOLUTE-PATH [WORKERS [security]]\n");
    return 2;
  }
  const char16_t kind = static_cast<char16_t>(argv[1][0]);
  const uint32_t workers =
      argc >= 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : Quillet::GetUsableProcessorCount();
  QuilletBench::DiscardingHost host;
  Quillet::CalculateChecksumAction action(host);
  Quillet::ChecksumCalculator calculator(kind, workers);
  Quillet::State state;
  state.m_cType = kind;
  Quillet::RunOptions run;
  run.nWorkers = workers;
  run.bSecurity = argc == 5;
  state.Process(false, false, &action, &calculator, &run);
  const bool ok = state.AddDirectory(Quillet::Utf8ToUtf16(argv[2]).c_str());
  state.EndScan();
  if (!ok) return 1;
  state.Pack();
  std::fprintf(stderr, "%llu entries\n", static_cast<unsigned long long>(state.m_ullEntries));
  return 0;
}
