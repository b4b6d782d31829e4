// Fills a template with the product's texts: every {{Name}} becomes the text of the
// message Name of foundation/Messages.h, in UTF-8 and escaped for XML, so files such as
// the module's format views take their words from the one message table. The template
// itself must be plain ASCII, so that no text of the product lives in it.
//   quillet_fill_messages <template> <output>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/Messages.h"
#include "platform/Utf.h"

using namespace Quillet;

namespace {

struct NamedMessage {
  std::string_view strName;
  Message id;
};

constexpr NamedMessage kNames[] = {
#define QUILLET_MESSAGE_NAME(name, number, text) {#name, Message::name},
    QUILLET_MESSAGES(QUILLET_MESSAGE_NAME)
#undef QUILLET_MESSAGE_NAME
};

std::string XmlText(const std::string& p_str) {
  std::string out;
  for (char c : p_str) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The template with its placeholders filled; false with a reason when it is unsound.
bool Fill(const std::string& p_strTemplate, std::string& p_strOut, std::string& p_strWhy) {
  for (size_t k = 0; k < p_strTemplate.size(); ++k) {
    if (static_cast<unsigned char>(p_strTemplate[k]) >= 0x80) {
      p_strWhy = "a character outside ASCII at byte " + std::to_string(k) + "; texts belong in the message table";
      return false;
    }
  }
  size_t at = 0;
  while (true) {
    const size_t open = p_strTemplate.find("{{", at);
    if (open == std::string::npos) break;
    const size_t close = p_strTemplate.find("}}", open + 2);
    if (close == std::string::npos) {
      p_strWhy = "a {{ without its }} at byte " + std::to_string(open);
      return false;
    }
    const std::string_view name(p_strTemplate.data() + open + 2, close - open - 2);
    const NamedMessage* found = nullptr;
    for (const auto& entry : kNames)
      if (entry.strName == name) found = &entry;
    if (found == nullptr) {
      p_strWhy = "no message named '" + std::string(name) + "'";
      return false;
    }
    p_strOut.append(p_strTemplate, at, open - at);
    p_strOut += XmlText(Utf16ToUtf8(MessageText(found->id), MessageLength(found->id)));
    at = close + 2;
  }
  p_strOut.append(p_strTemplate, at, std::string::npos);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillet_fill_messages <template> <output>\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "quillet_fill_messages: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << input.rdbuf();
  std::string out, why;
  if (!Fill(text.str(), out, why)) {
    std::fprintf(stderr, "quillet_fill_messages: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  // A complete file renamed into place: a reader never sees half of it.
  const std::string partial = std::string(argv[2]) + ".partial";
  {
    std::ofstream output(partial, std::ios::binary | std::ios::trunc);
    output << out;
    if (!output.flush()) {
      std::fprintf(stderr, "quillet_fill_messages: cannot write %s\n", partial.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "quillet_fill_messages: cannot rename %s to %s\n", partial.c_str(), argv[2]);
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
