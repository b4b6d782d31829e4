// The host the engine talks to: error lines, progress records, the current
// file-system location and whether the user stopped the pipeline. The engine writes
// text nowhere else. The module implements it over the PowerShell host; the tests
// use a recording implementation.
#pragma once

#include <cstdint>

namespace Quillet {

// What an error line is about, so that a host can file it: its kind (a value of the
// engine's error list, foundation/ErrorKind.h, that the host passes on; 0 when it is
// none of them), the number the line shows (a Win32 code or a status; 0 when it shows
// none) and the path the line concerns (NUL-terminated; null when there is none).
struct ErrorSubject {
  int32_t lKind = 0;
  uint32_t ulCode = 0;
  const char16_t* strTarget = nullptr;
};

class Host {
 public:
  virtual ~Host() = default;

  // Each write returns false when the engine must stop: the user stopped the
  // pipeline or the host failed. Once a write returned false, IsStopping() is true.
  virtual bool WriteErrorLine(const char16_t* p_strText, uint32_t p_nLength, const ErrorSubject& p_subject) = 0;
  virtual bool WriteProgress(uint64_t p_ullSourceId, int32_t p_lActivityId,
                             const char16_t* p_strActivity, uint32_t p_nActivityLength,
                             const char16_t* p_strStatus, uint32_t p_nStatusLength) = 0;

  // The host's current file-system location, NUL-terminated; the base of relative paths.
  virtual const char16_t* CurrentLocation() = 0;

  // Polled between entries and between chunks of a file; true once the pipeline was
  // stopped or any write above answered stop.
  virtual bool IsStopping() = 0;
};

}  // namespace Quillet
