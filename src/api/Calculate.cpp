// The exported Calculate-Checksum: checks the path list, the kind and the patterns,
// then runs the scan with the callbacks as its host.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/ApiSupport.h"
#include "commands/CalculateChecksum.h"
#include "scan/ChecksumKind.h"

using namespace Quillet;

namespace {

// Copies p_nCount texts into p_aOut; false when the list or one of them is unsound.
bool TakeTexts(const quillet_char* const* p_aTexts, const int32_t* p_aLengths, int32_t p_nCount,
               std::vector<std::u16string>& p_aOut) {
  // A negative count is refused, while a zero count may come with null arrays because nothing is
  // read from them. If a later text fails, texts already pushed stay in p_aOut, but every caller
  // here returns at once on false.
  if (p_nCount < 0 || (p_nCount > 0 && (p_aTexts == nullptr || p_aLengths == nullptr))) return false;
  p_aOut.reserve(static_cast<size_t>(p_nCount));
  for (int32_t k = 0; k < p_nCount; ++k) {
    // Each text goes through IsText, so one entry with a negative length, a null pointer with
    // units, or an embedded NUL fails the whole list.
    if (!Api::IsText(p_aTexts[k], p_aLengths[k])) return false;
    p_aOut.push_back(Api::Text(p_aTexts[k], p_aLengths[k]));
  }
  return true;
}

// The pointers point into p_aTexts' own strings, so they stay valid only while that vector lives
// unchanged; the caller keeps texts and patterns alive until the scan has returned.
std::vector<const char16_t*> Pointers(const std::vector<std::u16string>& p_aTexts) {
  std::vector<const char16_t*> pointers;
  for (const auto& text : p_aTexts) pointers.push_back(text.c_str());
  return pointers;
}

}  // namespace

extern "C" QUILLET_API int32_t quillet_calculate_checksum(
    const quillet_callbacks* callbacks, const quillet_char* location, int32_t location_length,
    const quillet_char* const* paths, const int32_t* path_lengths, int32_t path_count, quillet_char kind,
    int32_t hidden, int32_t system, const quillet_scan_options* options, quillet_snapshot** result) {
  // The result is cleared before any check, so every failure path, including one where Guarded
  // refuses the callbacks, leaves the caller with null instead of an old value.
  if (result != nullptr) *result = nullptr;
  return Api::Guarded(callbacks, [&]() -> int32_t {
    if (result == nullptr || !Api::IsText(location, location_length)) return QUILLET_INVALID_ARGUMENT;
    if (!IsChecksumKind(static_cast<char16_t>(kind))) return QUILLET_INVALID_ARGUMENT;
    // Fields past the size the caller knows keep their defaults.
    quillet_scan_options given{};
    if (options != nullptr) {
      // The caller's size must cover at least the leading int32_t. Only the smaller of that size
      // and this library's struct is copied, so a shorter struct fills a prefix and the rest keeps
      // the zero defaults.
      if (options->size < static_cast<int32_t>(sizeof(int32_t))) return QUILLET_INVALID_ARGUMENT;
      const size_t known = std::min(static_cast<size_t>(options->size), sizeof given);
      std::memcpy(&given, options, known);
    }
    // Checked after the copy, so a caller whose struct ends before throttle_limit gets zero and
    // passes.
    if (given.throttle_limit < 0) return QUILLET_INVALID_ARGUMENT;
    // Bits no option stands for are refused.
    constexpr uint32_t kKnownFlags = QUILLET_SCAN_SECURITY | QUILLET_SCAN_SKIP_UNREADABLE | QUILLET_SCAN_ONE_FILE_SYSTEM;
    if ((given.flags & ~kKnownFlags) != 0) return QUILLET_INVALID_ARGUMENT;
    std::vector<std::u16string> texts, patterns;
    // Exclude fields a short struct does not reach stay zero: count 0 with null arrays, which
    // TakeTexts accepts as an empty list.
    if (!TakeTexts(paths, path_lengths, path_count, texts) ||
        !TakeTexts(given.excludes, given.exclude_lengths, given.exclude_count, patterns))
      return QUILLET_INVALID_ARGUMENT;
    std::vector<const char16_t*> pointers = Pointers(texts);
    std::vector<const char16_t*> excluded = Pointers(patterns);
    ScanOptions scan;
    // The reference handle is read directly as a State, so the caller's snapshot must stay alive
    // for the whole scan.
    scan.pReference = given.reference != nullptr ? &Api::StateOf(given.reference) : nullptr;
    scan.aExclude = excluded.data();
    scan.nExclude = static_cast<uint32_t>(excluded.size());
    scan.nThrottleLimit = static_cast<uint32_t>(given.throttle_limit);
    scan.bSecurity = (given.flags & QUILLET_SCAN_SECURITY) != 0;
    scan.bSkipUnreadable = (given.flags & QUILLET_SCAN_SKIP_UNREADABLE) != 0;
    scan.bOneFileSystem = (given.flags & QUILLET_SCAN_ONE_FILE_SYSTEM) != 0;
    CallbackHost host(*callbacks, Api::Text(location, location_length));
    std::unique_ptr<State> state;
    CommandStatus status = CalculateChecksum(host, pointers.data(), static_cast<uint32_t>(pointers.size()),
                                             static_cast<char16_t>(kind), hidden != 0, system != 0, state, scan);
    // Hand releases the State to the caller only on Ok; on Stopped or failure the unique_ptr
    // destroys it here.
    return Api::Hand(status, state, result);
  });
}
