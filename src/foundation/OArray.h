// OArray<T, ARG>: a growable array in one malloc block. Elements are relocated
// bitwise when the block grows (every element type of the system allows that); Add
// copy-constructs into the new slot; the destructor destroys the elements of types
// that have a destructor. Growth step: an eighth of the current length, at least 4
// and at most 1024 elements (or m_nGrowBy when larger), and never less than needed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/Memory.h"

namespace Quillet {

template <typename T, typename ARG = const T&>
class OArray {
 public:
  OArray() = default;
  OArray(const OArray&) = delete;
  OArray& operator=(const OArray&) = delete;
  ~OArray() {
    if (m_pData == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = 0; i < m_nLength; ++i) m_pData[i].~T();
    }
    std::free(m_pData);
  }

  uint32_t GetLength() const { return m_nLength; }
  uint32_t GetCapacity() const { return m_nCapacity; }
  T& operator[](uint32_t p_nIndex) { return m_pData[p_nIndex]; }
  const T& operator[](uint32_t p_nIndex) const { return m_pData[p_nIndex]; }
  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }

  uint32_t Add(ARG p_element) {
    if (m_nLength + 1 > m_nCapacity) {
      // The element may live inside this array: copy it before the block moves.
      if (&p_element >= m_pData && &p_element < m_pData + m_nLength) {
        T copy(p_element);
        EnsureCapacity(m_nLength + 1);
        new (static_cast<void*>(m_pData + m_nLength)) T(copy);
        return m_nLength++;
      }
      EnsureCapacity(m_nLength + 1);
    }
    new (static_cast<void*>(m_pData + m_nLength)) T(p_element);
    return m_nLength++;
  }

  // Pointer arrays only: new slots are not constructed.
  void SetLength(uint32_t p_n) {
    if (p_n != 0) EnsureCapacity(p_n);
    m_nLength = p_n;
  }

  void RemoveAll() { m_nLength = 0; }
  // Destroys the elements and gives their block back.
  void Release() {
    this->~OArray();
    m_pData = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
  }

  // Room for at least p_n elements, so that adding up to that many does not grow the
  // block again.
  void Reserve(uint32_t p_n) { EnsureCapacity(p_n); }

  void SetGrowBy(uint32_t p_n) { m_nGrowBy = p_n; }

 protected:
  void EnsureCapacity(uint32_t p_n) {
    if (p_n <= m_nCapacity) return;
    uint32_t step = m_nLength / 8;
    if (step < 4) step = 4;
    if (step > 1024) step = 1024;
    if (m_nGrowBy > step) step = m_nGrowBy;
    uint32_t capacity = m_nCapacity + step;
    if (p_n > capacity) capacity = p_n;
    T* data = static_cast<T*>(CheckedMalloc(static_cast<size_t>(capacity) * sizeof(T)));
    if (m_nLength != 0)
      std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_pData),
                  static_cast<size_t>(m_nLength) * sizeof(T));
    std::free(m_pData);
    m_pData = data;
    m_nCapacity = capacity;
  }

  T* m_pData = nullptr;
  uint32_t m_nLength = 0;
  uint32_t m_nCapacity = 0;
  uint32_t m_nGrowBy = 0;
};

}  // namespace Quillet
