// The product's texts for the module, by number, from the one table of the engine.
#include "api/quillet.h"
#include "foundation/Messages.h"

extern "C" QUILLET_API int32_t quillet_message_text(int32_t id, const quillet_char** text, int32_t* length) {
  if (text == nullptr || length == nullptr || !Quillet::IsMessage(id)) return QUILLET_INVALID_ARGUMENT;
  const auto message = static_cast<Quillet::Message>(id);
  *text = reinterpret_cast<const quillet_char*>(Quillet::MessageText(message));
  *length = static_cast<int32_t>(Quillet::MessageLength(message));
  return QUILLET_OK;
}
