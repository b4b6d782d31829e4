/*
 * One walk over the format either writes or only counts. Output stores each character when a
 * buffer is given and advances its count either way, so a null buffer measures and a real one
 * fills. FormatV copies plain text and, after each percent, parses a zero flag, a width and an I64
 * prefix. It then inserts a string or hands the number to PutNumber.
 */
#include "foundation/Formatter.h"

namespace Quillet {

namespace {

template <typename T>
class Output {
 public:
  explicit Output(T* p_pBuffer) : m_pBuffer(p_pBuffer) {}
  void Put(T p_c) {
    if (m_pBuffer != nullptr) m_pBuffer[m_nCount] = p_c;
    ++m_nCount;
  }
  uint32_t Count() const { return m_nCount; }
  void Terminate() {
    if (m_pBuffer != nullptr) m_pBuffer[m_nCount] = 0;
  }

 private:
  T* m_pBuffer;
  uint32_t m_nCount = 0;
};

// Writes the digits of p_ullValue in the given base, padded to p_nWidth with zeros
// or blanks, with a leading minus when p_bNegative.
template <typename T>
void PutNumber(Output<T>& p_out, uint64_t p_ullValue, unsigned p_nBase, bool p_bNegative,
               unsigned p_nWidth, bool p_bZero) {
  // A 64-bit value has at most 20 decimal digits, so 24 slots are enough for base 10 or 16.
  char digits[24];
  unsigned n = 0;
  do {
    unsigned d = static_cast<unsigned>(p_ullValue % p_nBase);
    // Digits are produced least significant first and emitted in reverse by the final loop; base
    // 16 uses lowercase a to f.
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    p_ullValue /= p_nBase;
  } while (p_ullValue != 0);
  unsigned total = n + (p_bNegative ? 1 : 0);
  // Blanks pad before the sign and zeros after it. For -5 at width 4, total is 2, giving "  -5"
  // with blanks and "-005" with zeros.
  if (!p_bZero) {
    for (unsigned i = total; i < p_nWidth; ++i) p_out.Put(T(' '));
  }
  if (p_bNegative) p_out.Put(T('-'));
  if (p_bZero) {
    for (unsigned i = total; i < p_nWidth; ++i) p_out.Put(T('0'));
  }
  while (n > 0) p_out.Put(T(digits[--n]));
}

}  // namespace

template <typename T>
uint32_t FormatV(T* p_pBuffer, const T* p_strFormat, va_list p_args) {
  Output<T> out(p_pBuffer);
  for (const T* p = p_strFormat; *p != 0; ++p) {
    if (*p != T('%')) {
      out.Put(*p);
      continue;
    }
    const T* start = p;
    ++p;
    bool zero = false;
    unsigned width = 0;
    bool wide64 = false;
    if (*p == T('0')) {
      zero = true;
      ++p;
    }
    while (*p >= T('0') && *p <= T('9')) width = width * 10 + static_cast<unsigned>(*p++ - T('0'));
    if (p[0] == T('I') && p[1] == T('6') && p[2] == T('4')) {
      wide64 = true;
      p += 3;
    }
    switch (*p) {
      case T('%'):
        out.Put(T('%'));
        break;
      case T('s'): {
        const T* s = va_arg(p_args, const T*);
        if (s == nullptr) break;
        while (*s != 0) out.Put(*s++);
        break;
      }
      case T('i'):
      case T('d'): {
        int64_t v = wide64 ? va_arg(p_args, int64_t) : va_arg(p_args, int32_t);
        // Negating in unsigned arithmetic gives INT64_MIN the magnitude 2^63 without signed
        // overflow.
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        PutNumber(out, magnitude, 10, v < 0, width, zero);
        break;
      }
      case T('x'): {
        uint64_t v = wide64 ? va_arg(p_args, uint64_t) : va_arg(p_args, uint32_t);
        PutNumber(out, v, 16, false, width, zero);
        break;
      }
      default:
        // Not a conversion of the system's formats: copy it as it stands.
        for (const T* q = start; q <= p && *q != 0; ++q) out.Put(*q);
        // A percent at the very end of the format lands on its terminator here. Returning keeps
        // the loop's ++p from stepping past it.
        if (*p == 0) {
          out.Terminate();
          return out.Count();
        }
        break;
    }
  }
  out.Terminate();
  return out.Count();
}

template <typename T>
uint32_t FormatCount(const T* p_strFormat, ...) {
  va_list args;
  va_start(args, p_strFormat);
  uint32_t n = FormatV<T>(nullptr, p_strFormat, args);
  va_end(args);
  return n;
}

template uint32_t FormatV<char>(char*, const char*, va_list);
template uint32_t FormatV<char16_t>(char16_t*, const char16_t*, va_list);
template uint32_t FormatCount<char>(const char*, ...);
template uint32_t FormatCount<char16_t>(const char16_t*, ...);

}  // namespace Quillet
