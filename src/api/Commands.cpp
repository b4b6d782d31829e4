// The exported command cores except Calculate-Checksum: each checks its arguments,
// wraps the callbacks into a host and sinks, runs the core and returns its status.
#include <cstdint>
#include <memory>
#include <new>

#include "api/ApiSupport.h"
#include "checksumfile/MemoryStreams.h"
#include "commands/CompareData.h"
#include "commands/GetItems.h"
#include "commands/LoadData.h"
#include "commands/PrintData.h"
#include "commands/PrintDifferences.h"
#include "commands/PrintItems.h"
#include "commands/StoreData.h"
#include "scan/State.h"

using namespace Quillet;
using Quillet::Api::Guarded;
using Quillet::Api::IsText;
using Quillet::Api::StateOf;
using Quillet::Api::Text;

// Every exported command runs inside Guarded, which refuses null callbacks or a missing error
// callback before the body runs and turns any exception into a status.
extern "C" QUILLET_API int32_t quillet_print_data(const quillet_callbacks* callbacks,
                                                  const quillet_snapshot* snapshot) {
  return Guarded(callbacks, [&]() -> int32_t {
    // Only null is refused; a non-null handle is read as a State with no further check.
    if (snapshot == nullptr) return QUILLET_INVALID_ARGUMENT;
    CallbackHost host(*callbacks);
    // StatusOfWalk maps a walk that ran to the end to QUILLET_OK and one cut short by a callback
    // to QUILLET_STOPPED; these walks have no failure status.
    return Api::StatusOfWalk(PrintData(StateOf(snapshot), host));
  });
}

extern "C" QUILLET_API int32_t quillet_get_items(const quillet_callbacks* callbacks,
                                                 const quillet_snapshot* snapshot) {
  return Guarded(callbacks, [&]() -> int32_t {
    if (snapshot == nullptr) return QUILLET_INVALID_ARGUMENT;
    CallbackHost host(*callbacks);
    return Api::StatusOfWalk(GetItems(StateOf(snapshot), host));
  });
}

extern "C" QUILLET_API int32_t quillet_print_item(const quillet_callbacks* callbacks, const quillet_item* item) {
  return Guarded(callbacks, [&]() -> int32_t {
    // The path may be null only with length zero; the checksum length must be -1 or more, and a
    // null checksum is allowed only with a length of zero or -1.
    if (item == nullptr || item->path_length < 0 || (item->path == nullptr && item->path_length > 0) ||
        item->checksum_length < -1 || (item->checksum == nullptr && item->checksum_length > 0))
      return QUILLET_INVALID_ARGUMENT;
    ChecksumItem record;
    record.pPath = reinterpret_cast<const char16_t*>(item->path);
    record.nPathLength = static_cast<uint32_t>(item->path_length);
    record.cChecksumType = item->checksum_kind;
    record.ullSize = item->size;
    record.ullTimeCreated = item->time_created;
    record.ullTimeModified = item->time_modified;
    record.pChecksum = item->checksum;
    // A null checksum is always recorded as length -1, even when the caller passed 0, so PrintItem
    // sees a single form for no checksum.
    record.nChecksumLength = item->checksum == nullptr ? -1 : item->checksum_length;
    CallbackHost host(*callbacks);
    // The one host serves both as the host and as the output sink.
    return Api::StatusOfWalk(PrintItem(record, host, host));
  });
}

extern "C" QUILLET_API int32_t quillet_compare_data(const quillet_callbacks* callbacks,
                                                    const quillet_difference_callbacks* outputs,
                                                    const quillet_snapshot* first, const quillet_snapshot* second,
                                                    uint32_t flags) {
  // Pins the compare flags to the engine's bits, so flags pass to CompareData unchanged.
  static_assert(kCompareMoves == QUILLET_COMPARE_MOVES && kCompareIdentity == QUILLET_COMPARE_IDENTITY);
  return Guarded(callbacks, [&]() -> int32_t {
    // The difference table itself is required, but its members may be null; those records then go
    // nowhere.
    if (outputs == nullptr || first == nullptr || second == nullptr) return QUILLET_INVALID_ARGUMENT;
    // Any bit outside the two known compare flags is refused rather than ignored.
    if ((flags & ~(QUILLET_COMPARE_MOVES | QUILLET_COMPARE_IDENTITY)) != 0) return QUILLET_INVALID_ARGUMENT;
    CallbackHost host(*callbacks, std::u16string(), outputs);
    return Api::StatusOfWalk(CompareData(StateOf(first), StateOf(second), host, flags));
  });
}

extern "C" QUILLET_API int32_t quillet_print_difference(const quillet_callbacks* callbacks, const quillet_char* path,
                                                        int32_t path_length, quillet_char type) {
  return Guarded(callbacks, [&]() -> int32_t {
    // Only the path is checked; the type is handed to PrintDifference as given.
    if (path_length < 0 || (path == nullptr && path_length > 0)) return QUILLET_INVALID_ARGUMENT;
    CallbackHost host(*callbacks);
    return Api::StatusOfWalk(PrintDifference(reinterpret_cast<const char16_t*>(path),
                                             static_cast<uint32_t>(path_length), type, host));
  });
}

extern "C" QUILLET_API int32_t quillet_store_data(const quillet_callbacks* callbacks, const quillet_snapshot* snapshot,
                                                  const quillet_char* location, int32_t location_length,
                                                  const quillet_char* path, int32_t path_length, uint32_t flags) {
  return Guarded(callbacks, [&]() -> int32_t {
    if (snapshot == nullptr || !IsText(location, location_length) || !IsText(path, path_length) ||
        (flags & ~(QUILLET_STORE_REPLACE | QUILLET_STORE_NO_SEAL)) != 0)
      return QUILLET_INVALID_ARGUMENT;
    CallbackHost host(*callbacks, Text(location, location_length));
    const bool replace = (flags & QUILLET_STORE_REPLACE) != 0;
    // Sealed is the default; only QUILLET_STORE_NO_SEAL asks for an unsealed file.
    const SealMode seal = (flags & QUILLET_STORE_NO_SEAL) != 0 ? SealMode::Unsealed : SealMode::Sealed;
    // StatusOf maps Ok and Stopped and turns any other outcome into QUILLET_FAILED. The temporary
    // path string lives until the full expression ends, so it outlasts the call.
    return Api::StatusOf(StoreData(host, StateOf(snapshot), Text(path, path_length).c_str(), replace, seal));
  });
}

extern "C" QUILLET_API int32_t quillet_load_data(const quillet_callbacks* callbacks, const quillet_char* location,
                                                 int32_t location_length, const quillet_char* path,
                                                 int32_t path_length, quillet_snapshot** result) {
  // Cleared before any check, as in the other calls that produce a snapshot.
  if (result != nullptr) *result = nullptr;
  return Guarded(callbacks, [&]() -> int32_t {
    if (result == nullptr || !IsText(location, location_length) || !IsText(path, path_length))
      return QUILLET_INVALID_ARGUMENT;
    CallbackHost host(*callbacks, Text(location, location_length));
    std::unique_ptr<State> state;
    CommandStatus status = LoadData(host, Text(path, path_length).c_str(), state);
    return Api::Hand(status, state, result);
  });
}

// Runs without Guarded because it takes no callbacks: exceptions are caught here, and out of
// memory becomes only a status with no error line. The snapshot is serialised twice, first to
// count the bytes and then into the buffer; a null buffer reports only the size, so a caller can
// ask, allocate and call again.
extern "C" QUILLET_API int32_t quillet_snapshot_to_bytes(const quillet_snapshot* snapshot, uint8_t* buffer,
                                                         uint64_t capacity, uint64_t* size) {
  if (snapshot == nullptr || size == nullptr) return QUILLET_INVALID_ARGUMENT;
  try {
    CountingTarget counter;
    if (WriteStoredBytes(StateOf(snapshot), counter) != S_OK) return QUILLET_INTERNAL_ERROR;
    *size = counter.m_ullBytes;
    if (buffer == nullptr) return QUILLET_OK;
    // The capacity may exceed the count, but never fall below it; with 1000 bytes counted and a
    // capacity of 4096, FixedTarget gets exactly 1000 bytes. The SIZE_MAX check keeps the cast to
    // size_t from cutting the count.
    if (capacity < counter.m_ullBytes || counter.m_ullBytes > SIZE_MAX) return QUILLET_INVALID_ARGUMENT;
    FixedTarget target(buffer, static_cast<size_t>(counter.m_ullBytes));
    return WriteStoredBytes(StateOf(snapshot), target) == S_OK ? QUILLET_OK : QUILLET_INTERNAL_ERROR;
  } catch (const std::bad_alloc&) {
    return QUILLET_OUT_OF_MEMORY;
  } catch (...) {
    return QUILLET_INTERNAL_ERROR;
  }
}

extern "C" QUILLET_API int32_t quillet_snapshot_from_bytes(const quillet_callbacks* callbacks, const uint8_t* bytes,
                                                           uint64_t length, quillet_snapshot** result) {
  if (result != nullptr) *result = nullptr;
  return Guarded(callbacks, [&]() -> int32_t {
    // Lengths above SIZE_MAX are refused so the cast to size_t cannot truncate.
    if (result == nullptr || (bytes == nullptr && length > 0) || length > SIZE_MAX) return QUILLET_INVALID_ARGUMENT;
    CallbackHost host(*callbacks);
    std::unique_ptr<State> state;
    CommandStatus status = LoadDataFromMemory(host, bytes, static_cast<size_t>(length), state);
    return Api::Hand(status, state, result);
  });
}
