// What every exported function shares: argument checks for UTF-16 texts, the mapping
// of a core's outcome to a status, and the guard that keeps every C++ exception
// inside the library.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "api/CallbackHost.h"
#include "api/quillet.h"
#include "commands/CommandStatus.h"
#include "foundation/ErrorKind.h"
#include "foundation/Messages.h"
#include "scan/State.h"

namespace Quillet::Api {

// A text argument is sound when its length is not negative, its pointer is set
// whenever it has units, and it holds no NUL (which would cut the path short).
inline bool IsText(const quillet_char* p_str, int32_t p_nLength) {
  if (p_nLength < 0 || (p_str == nullptr && p_nLength > 0)) return false;
  for (int32_t k = 0; k < p_nLength; ++k)
    if (p_str[k] == 0) return false;
  return true;
}

inline std::u16string Text(const quillet_char* p_str, int32_t p_nLength) {
  if (p_nLength == 0) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(p_str), static_cast<size_t>(p_nLength));
}

inline int32_t StatusOf(CommandStatus p_status) {
  switch (p_status) {
    case CommandStatus::Ok: return QUILLET_OK;
    case CommandStatus::Stopped: return QUILLET_STOPPED;
    default: return QUILLET_FAILED;
  }
}

// Hands one error line to the error callback with its subject.
inline int32_t ReportErrorLine(const quillet_callbacks& p_callbacks, const char16_t* p_strText, uint32_t p_nLength,
                               const ErrorSubject& p_subject) {
  size_t targetLength = 0;
  if (p_subject.strTarget != nullptr)
    while (p_subject.strTarget[targetLength] != 0) ++targetLength;
  return p_callbacks.error(p_callbacks.context, reinterpret_cast<const quillet_char*>(p_strText),
                           p_nLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p_nLength), p_subject.lKind,
                           p_subject.ulCode, reinterpret_cast<const quillet_char*>(p_subject.strTarget),
                           targetLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(targetLength));
}

// A snapshot handle is a State.
inline const State& StateOf(const quillet_snapshot* p_snapshot) { return *reinterpret_cast<const State*>(p_snapshot); }

// The status of a core that makes a snapshot; on success hands p_pState over to *p_pResult.
inline int32_t Hand(CommandStatus p_status, std::unique_ptr<State>& p_pState, quillet_snapshot** p_pResult) {
  if (p_status == CommandStatus::Ok) *p_pResult = reinterpret_cast<quillet_snapshot*>(p_pState.release());
  return StatusOf(p_status);
}

inline int32_t StatusOfWalk(bool p_bCompleted) { return p_bCompleted ? QUILLET_OK : QUILLET_STOPPED; }

// Runs p_body(host) and turns any exception into a status: out of memory is reported
// as an error line first. p_body returns a status. Callbacks without their error
// callback are refused, so every error line has a place to go.
template <typename Body>
int32_t Guarded(const quillet_callbacks* p_pCallbacks, Body&& p_body) {
  if (p_pCallbacks == nullptr || p_pCallbacks->error == nullptr) return QUILLET_INVALID_ARGUMENT;
  try {
    return p_body();
  } catch (const std::bad_alloc&) {
    ReportErrorLine(*p_pCallbacks, MessageText(Message::OutOfMemory), MessageLength(Message::OutOfMemory), SubjectOf(ErrorKind::OutOfMemory, 0, nullptr));
    return QUILLET_OUT_OF_MEMORY;
  } catch (...) {
    return QUILLET_INTERNAL_ERROR;
  }
}

}  // namespace Quillet::Api
