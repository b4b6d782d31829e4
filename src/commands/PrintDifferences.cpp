/*
 * Builds one difference line, the path followed by the code's text. An unknown code writes nothing
 * and still returns true, so the caller goes on.
 */
#include "commands/PrintDifferences.h"

#include "commands/DetailTexts.h"
#include "commands/TextBuffer.h"
#include "foundation/OStringFunctions.h"

namespace Quillet {

bool PrintDifference(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType, StringSink& p_sink) {
  const char16_t* tail = DifferenceText(p_cType);
  if (tail == nullptr) return true;
  TextBuffer text;
  text.Append(p_strPath, p_nLength);
  text.Append(tail, OStringFunctions::Length(tail));
  return p_sink.Write(text.GetText(), text.GetLength());
}

}  // namespace Quillet
