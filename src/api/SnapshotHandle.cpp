// Creation, release, size and description of the opaque snapshot handle: a
// quillet_snapshot* is a Quillet::State*.
#include <new>

#include "api/ApiSupport.h"
#include "scan/State.h"

using Quillet::State;
using Quillet::Api::StateOf;

// Allocates a State of the given kind with no roots. Any exception from allocation or construction
// is turned into a null return, so none crosses the C boundary.
extern "C" QUILLET_API quillet_snapshot* quillet_snapshot_create(quillet_char kind) {
  try {
    State* state = new State();
    state->m_cType = static_cast<char16_t>(kind);
    return reinterpret_cast<quillet_snapshot*>(state);
  } catch (...) {
    return nullptr;
  }
}

// Deleting a null pointer does nothing, so a null handle is accepted. A handle must be freed
// exactly once.
extern "C" QUILLET_API void quillet_snapshot_free(quillet_snapshot* snapshot) {
  delete reinterpret_cast<State*>(snapshot);
}

extern "C" QUILLET_API uint64_t quillet_snapshot_memory(const quillet_snapshot* snapshot) {
  // A null handle reports 0 bytes instead of failing.
  return snapshot == nullptr ? 0 : StateOf(snapshot).GetMemoryUsage();
}

extern "C" QUILLET_API int32_t quillet_snapshot_info(const quillet_snapshot* snapshot,
                                                     quillet_snapshot_summary* summary) {
  if (snapshot == nullptr || summary == nullptr) return QUILLET_INVALID_ARGUMENT;
  const State& state = StateOf(snapshot);
  summary->kind = state.m_cType;
  // One check item is held per root, so the root count is the number of check items.
  summary->root_count = static_cast<int32_t>(state.m_aCheckItems.GetLength());
  summary->entry_count = state.m_ullEntries;
  summary->metadata = state.m_ulMetadata;
  return QUILLET_OK;
}

extern "C" QUILLET_API int32_t quillet_snapshot_root(const quillet_snapshot* snapshot, int32_t index,
                                                     const quillet_char** path, int32_t* length) {
  if (snapshot == nullptr || path == nullptr || length == nullptr) return QUILLET_INVALID_ARGUMENT;
  const State& state = StateOf(snapshot);
  // A negative index is rejected before the unsigned comparison, so -1 cannot wrap round to a
  // large index that passes the bound.
  if (index < 0 || static_cast<uint32_t>(index) >= state.m_aCheckItems.GetLength()) return QUILLET_INVALID_ARGUMENT;
  // The path handed out points into the root's own string storage and is not copied.
  const auto& root = state.m_aCheckItems[static_cast<uint32_t>(index)].strRootPath;
  *path = reinterpret_cast<const quillet_char*>(root.GetString());
  *length = static_cast<int32_t>(root.GetLength());
  return QUILLET_OK;
}
