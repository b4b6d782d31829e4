// A host for the scan benchmarks: progress goes nowhere, error lines to stderr.
#pragma once

#include <cstdio>

#include "platform/Host.h"
#include "platform/Utf.h"

namespace QuilletBench {

class DiscardingHost : public Quillet::Host {
 public:
  bool WriteErrorLine(const char16_t* p_strText, uint32_t p_nLength, const Quillet::ErrorSubject&) override {
    std::fprintf(stderr, "%s\n", Quillet::Utf16ToUtf8(p_strText, p_nLength).c_str());
    return true;
  }
  bool WriteProgress(uint64_t, int32_t, const char16_t*, uint32_t, const char16_t*, uint32_t) override { return true; }
  const char16_t* CurrentLocation() override { return u"/"; }
  bool IsStopping() override { return false; }
};

}  // namespace QuilletBench
