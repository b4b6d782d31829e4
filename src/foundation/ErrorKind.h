// The engine's error list: what an error line is about, so that a host can file it
// (the module turns each kind into its error id and category). The numbers are part
// of the library's interface (quillet_error_kind) and never change.
#pragma once

#include <cstdint>

#include "platform/Host.h"

namespace Quillet {

enum class ErrorKind : int32_t {
  Other = 0,
  PathNotFound = 1,
  ScanFailed = 2,
  ChecksumFailed = 3,
  LoadFailed = 4,
  StoreFailed = 5,
  ChecksumIncomplete = 6,
  OutOfMemory = 7,
  InvalidPattern = 8,
};

// The subject of a line of p_kind that shows p_ulCode (0: none) about p_strTarget.
constexpr ErrorSubject SubjectOf(ErrorKind p_kind, uint32_t p_ulCode, const char16_t* p_strTarget) {
  return {static_cast<int32_t>(p_kind), p_ulCode, p_strTarget};
}

}  // namespace Quillet
