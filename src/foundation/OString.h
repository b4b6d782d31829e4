// OString<T>: an owned, length-counted, NUL-terminated string. The object is a single
// pointer to the characters of one heap block; the block starts 8 bytes earlier with
// the header {capacity, length}. Allocation is exact (capacity = length + 1) except
// where a caller asks for room (GetBuffer, OStringEx). OStringEx adds the operations
// for writing into the block directly.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/Formatter.h"
#include "foundation/Memory.h"
#include "foundation/OStringFunctions.h"

namespace Quillet {

template <typename T>
class OString {
 public:
  struct _stcStringData {
    uint32_t m_nCapacity;
    uint32_t m_nLength;
  };

  OString() : m_pszData(Allocate(1)) {}
  OString(const T* p_str) : OString(p_str, 0xFFFFFFFFu) {}
  OString(const T* p_str, uint32_t p_nMax) {
    uint32_t n = OStringFunctions::BoundedLength(p_str, p_nMax);
    m_pszData = Allocate(n + 1);
    SetText(p_str, n);
  }
  // Copies all GetLength() characters, a NUL inside the text included.
  OString(const OString& p_str) : m_pszData(Allocate(p_str.GetLength() + 1)) {
    SetText(p_str.m_pszData, p_str.GetLength());
  }
  OString(OString&& p_str) noexcept : m_pszData(p_str.m_pszData) { p_str.m_pszData = MovedFrom(); }
  ~OString() { Release(m_pszData); }

  uint32_t GetLength() const { return GetStringData(m_pszData)->m_nLength; }
  uint32_t GetCapacity() const { return GetStringData(m_pszData)->m_nCapacity; }
  operator const T*() const { return m_pszData; }
  const T* GetString() const { return m_pszData; }

  OString& operator=(const T* p_str) {
    Release(m_pszData);
    m_pszData = MovedFrom();
    uint32_t n = OStringFunctions::Length(p_str);
    m_pszData = Allocate(n + 1);
    SetText(p_str, n);
    return *this;
  }
  OString& operator=(const OString& p_str) {
    if (this != &p_str) {
      Release(m_pszData);
      m_pszData = MovedFrom();
      uint32_t n = p_str.GetLength();
      m_pszData = Allocate(n + 1);
      SetText(p_str.m_pszData, n);
    }
    return *this;
  }
  OString& operator=(OString&& p_str) noexcept {
    if (this != &p_str) {
      Release(m_pszData);
      m_pszData = p_str.m_pszData;
      p_str.m_pszData = MovedFrom();
    }
    return *this;
  }

  // Replaces the contents with the formatted text, in an exact block.
  void Format(const T* p_strFormat, ...) {
    va_list args;
    va_start(args, p_strFormat);
    FormatExact(p_strFormat, args);
    va_end(args);
  }

  static OString Build(const T* p_strFormat, ...) {
    OString str;
    va_list args;
    va_start(args, p_strFormat);
    str.FormatExact(p_strFormat, args);
    va_end(args);
    return str;
  }

  uint32_t FindLastDot() const {
    for (uint32_t i = GetLength() + 1; i-- > 0;) {
      if (m_pszData[i] == T('.')) return i;
    }
    return 0xFFFFFFFFu;
  }

  // Makes the capacity at least p_nCount slots, keeping text and length.
  T* GetBuffer(uint32_t p_nCount) {
    _stcStringData* header = GetStringData(m_pszData);
    if (header->m_nCapacity >= p_nCount) return m_pszData;
    T* data = Allocate(p_nCount);
    std::memcpy(data, m_pszData, static_cast<size_t>(header->m_nCapacity) * sizeof(T));
    GetStringData(data)->m_nLength = header->m_nLength;
    Release(m_pszData);
    m_pszData = data;
    return m_pszData;
  }

  // Sets the length after a direct write: 0xFFFFFFFF counts up to the first NUL
  // (within the capacity); any other value must lie below the capacity.
  void ReleaseBuffer(uint32_t p_nLength = 0xFFFFFFFFu) {
    _stcStringData* header = GetStringData(m_pszData);
    if (p_nLength == 0xFFFFFFFFu) {
      p_nLength = OStringFunctions::BoundedLength(m_pszData, header->m_nCapacity - 1);
    } else if (p_nLength >= header->m_nCapacity) {
      p_nLength = header->m_nCapacity - 1;
    }
    header->m_nLength = p_nLength;
    m_pszData[p_nLength] = 0;
  }

  // Sets the length to p_nLength (not above the current length).
  void Truncate(uint32_t p_nLength) {
    if (p_nLength < GetLength()) {
      GetStringData(m_pszData)->m_nLength = p_nLength;
      m_pszData[p_nLength] = 0;
    }
  }

  // Removes the character at p_nIndex; returns the new length.
  uint32_t Delete(uint32_t p_nIndex) {
    _stcStringData* header = GetStringData(m_pszData);
    if (p_nIndex >= header->m_nLength) return header->m_nLength;
    std::memmove(m_pszData + p_nIndex, m_pszData + p_nIndex + 1,
                 static_cast<size_t>(header->m_nLength - p_nIndex) * sizeof(T));
    return --header->m_nLength;
  }

  static _stcStringData* GetStringData(const T* p_psz) {
    return reinterpret_cast<_stcStringData*>(reinterpret_cast<uintptr_t>(p_psz) - sizeof(_stcStringData));
  }

 protected:
  explicit OString(uint32_t p_nCapacity, int) : m_pszData(Allocate(p_nCapacity)) {}

  void FormatExact(const T* p_strFormat, va_list p_args) {
    T* data = nullptr;
    const uint32_t n = FormatMeasured<T>(
        [&data](uint32_t p_n) {
          data = Allocate(p_n + 1);
          return data;
        },
        p_strFormat, p_args);
    GetStringData(data)->m_nLength = n;
    Release(m_pszData);
    m_pszData = data;
  }

  // Formats into the current block when it is large enough, else into an exact one.
  void FormatKeep(const T* p_strFormat, va_list p_args) {
    const uint32_t n = FormatMeasured<T>(
        [this](uint32_t p_n) {
          if (GetCapacity() <= p_n) {
            T* data = Allocate(p_n + 1);
            Release(m_pszData);
            m_pszData = data;
          }
          return m_pszData;
        },
        p_strFormat, p_args);
    GetStringData(m_pszData)->m_nLength = n;
  }

  static T* Allocate(uint32_t p_nCapacity) {
    // Capacity 0 only arises from a length that wrapped around 32 bits.
    if (p_nCapacity == 0) throw std::bad_alloc();
    auto* header = static_cast<_stcStringData*>(
        CheckedMalloc(sizeof(_stcStringData) + static_cast<size_t>(p_nCapacity) * sizeof(T)));
    header->m_nCapacity = p_nCapacity;
    header->m_nLength = 0;
    T* data = reinterpret_cast<T*>(header + 1);
    data[0] = 0;
    return data;
  }

  static void Release(T* p_psz) { std::free(GetStringData(p_psz)); }

  // The moved-from pointer: its header would lie at address 0, so releasing it frees null.
  static T* MovedFrom() { return reinterpret_cast<T*>(static_cast<uintptr_t>(sizeof(_stcStringData))); }

  void SetText(const T* p_str, uint32_t p_nLength) {
    if (p_nLength != 0) std::memcpy(m_pszData, p_str, static_cast<size_t>(p_nLength) * sizeof(T));
    m_pszData[p_nLength] = 0;
    GetStringData(m_pszData)->m_nLength = p_nLength;
  }

  T* m_pszData;
};

template <typename T>
class OStringEx : public OString<T> {
 public:
  OStringEx() : OString<T>(260, 0) {}
  using OString<T>::operator=;

  // Like OString::Format, but keeps the block when it is large enough.
  void Format(const T* p_strFormat, ...) {
    va_list args;
    va_start(args, p_strFormat);
    this->FormatKeep(p_strFormat, args);
    va_end(args);
  }
};

using OStringW = OString<char16_t>;
using OStringA = OString<char>;

}  // namespace Quillet
