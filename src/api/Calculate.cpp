// The exported Calculate-Checksum: checks the path list and the kind, then runs the
// scan with the callbacks as its host.
#include <memory>
#include <string>
#include <vector>

#include "api/ApiSupport.h"
#include "commands/CalculateChecksum.h"

using namespace Quillet;

extern "C" QUILLET_API int32_t quillet_calculate_checksum(const quillet_callbacks* callbacks,
                                                          const quillet_char* location, int32_t location_length,
                                                          const quillet_char* const* paths,
                                                          const int32_t* path_lengths, int32_t path_count,
                                                          quillet_char type, int32_t hidden, int32_t system,
                                                          quillet_state** result) {
  if (result != nullptr) *result = nullptr;
  return Api::Guarded(callbacks, [&]() -> int32_t {
    if (result == nullptr || !Api::IsText(location, location_length) || path_count < 0 ||
        (path_count > 0 && (paths == nullptr || path_lengths == nullptr)))
      return QUILLET_INVALID_ARGUMENT;
    if (type != u'c' && type != u'm' && type != u'd' && type != u'n') return QUILLET_INVALID_ARGUMENT;
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<size_t>(path_count));
    for (int32_t k = 0; k < path_count; ++k) {
      if (!Api::IsText(paths[k], path_lengths[k])) return QUILLET_INVALID_ARGUMENT;
      texts.push_back(Api::Text(paths[k], path_lengths[k]));
    }
    std::vector<const char16_t*> pointers;
    for (const auto& text : texts) pointers.push_back(text.c_str());
    CallbackHost host(*callbacks, Api::Text(location, location_length));
    std::unique_ptr<State> state;
    CommandStatus status = CalculateChecksum(host, pointers.data(), static_cast<uint32_t>(pointers.size()),
                                             static_cast<char16_t>(type), hidden != 0, system != 0, state);
    if (status == CommandStatus::Ok) *result = reinterpret_cast<quillet_state*>(state.release());
    return Api::StatusOf(status);
  });
}
