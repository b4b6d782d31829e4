// Turns the module's callbacks into the engine's host and output sinks. A callback
// that answers non-zero makes every later write and stop query answer "stop", so the
// engine unwinds at once. A missing output callback is a write that goes nowhere; the
// error callback is always there (the exported calls refuse callbacks without it).
#pragma once

#include <cstdint>
#include <string>

#include "api/quillet.h"
#include "commands/Sinks.h"
#include "platform/Host.h"

namespace Quillet {

class CallbackHost final : public Host, public StringSink, public ItemSink, public DifferenceSink {
 public:
  // p_pDifferences takes the records of a comparison; without it they go nowhere.
  CallbackHost(const quillet_callbacks& p_callbacks, std::u16string p_strLocation = std::u16string(),
               const quillet_difference_callbacks* p_pDifferences = nullptr)
      : m_callbacks(p_callbacks), m_pDifferences(p_pDifferences), m_strLocation(std::move(p_strLocation)) {}

  bool WriteErrorLine(const char16_t* p_strText, uint32_t p_nLength, const ErrorSubject& p_subject) override;
  bool WriteProgress(uint64_t p_ullSourceId, int32_t p_lActivityId, const char16_t* p_strActivity,
                     uint32_t p_nActivityLength, const char16_t* p_strStatus, uint32_t p_nStatusLength) override;
  const char16_t* CurrentLocation() override { return m_strLocation.c_str(); }
  bool IsStopping() override;

  bool Write(const char16_t* p_strText, uint32_t p_nLength) override;
  bool Write(const ChecksumItem& p_item) override;
  bool Write(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType, uint32_t p_ulChanges) override;
  bool WriteWithValues(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType, uint32_t p_ulChanges,
                       const ChecksumItem* p_pFirst, const ChecksumItem* p_pSecond) override;
  bool WriteMove(uint64_t p_ullFrom, uint64_t p_ullTo) override;

  bool WasStopped() const { return m_bStopped; }

 private:
  bool Answer(int32_t p_lResult) {
    if (p_lResult != 0) m_bStopped = true;
    return !m_bStopped;
  }

  const quillet_callbacks& m_callbacks;
  const quillet_difference_callbacks* m_pDifferences;
  std::u16string m_strLocation;
  bool m_bStopped = false;
};

}  // namespace Quillet
