// A host for the native tests: records every error line and progress record, serves
// a fixed current location, and can answer "stop" after a given number of writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ErrorKind.h"

namespace QuilletTest {

struct ErrorRecord {
  Quillet::ErrorKind kind;
  uint32_t ulCode;
  std::u16string strTarget;
};

struct ProgressRecord {
  uint64_t ullSourceId;
  int32_t lActivityId;
  std::u16string strActivity;
  std::u16string strStatus;
};

class RecordingHost : public Quillet::Host {
 public:
  explicit RecordingHost(std::u16string p_strLocation = u"/") : m_strLocation(std::move(p_strLocation)) {}

  bool WriteErrorLine(const char16_t* p_strText, uint32_t p_nLength, const Quillet::ErrorSubject& p_subject) override {
    m_aErrors.emplace_back(p_strText, p_nLength);
    m_aSubjects.push_back({static_cast<Quillet::ErrorKind>(p_subject.lKind), p_subject.ulCode,
                           p_subject.strTarget != nullptr ? std::u16string(p_subject.strTarget) : std::u16string()});
    return Count();
  }
  bool WriteProgress(uint64_t p_ullSourceId, int32_t p_lActivityId, const char16_t* p_strActivity,
                     uint32_t p_nActivityLength, const char16_t* p_strStatus, uint32_t p_nStatusLength) override {
    m_aProgress.push_back({p_ullSourceId, p_lActivityId, std::u16string(p_strActivity, p_nActivityLength),
                           std::u16string(p_strStatus, p_nStatusLength)});
    return Count();
  }
  const char16_t* CurrentLocation() override { return m_strLocation.c_str(); }
  bool IsStopping() override { return m_bStopping; }

  // Answer "stop" from the p_nWrites-th write on (1 = the first write).
  void StopAfter(uint64_t p_nWrites) { m_nStopAfter = p_nWrites; }
  void Stop() { m_bStopping = true; }

  std::u16string m_strLocation;
  std::vector<std::u16string> m_aErrors;
  std::vector<ErrorRecord> m_aSubjects;  // beside m_aErrors, one per line
  std::vector<ProgressRecord> m_aProgress;

 private:
  bool Count() {
    if (++m_nWrites >= m_nStopAfter) m_bStopping = true;
    return !m_bStopping;
  }
  uint64_t m_nWrites = 0;
  uint64_t m_nStopAfter = UINT64_MAX;
  bool m_bStopping = false;
};

}  // namespace QuilletTest
