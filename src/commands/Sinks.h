// Where the command cores send their output: strings for the pipeline, flattened
// entries, and differences. Every Write returns false when the caller must stop; the
// core then unwinds at once.
#pragma once

#include <cstdint>

namespace Quillet {

// One flattened entry (a ChecksumItem). nChecksumLength is -1 when Checksum is absent.
struct ChecksumItem {
  const char16_t* pPath = nullptr;
  uint32_t nPathLength = 0;
  char16_t cChecksumType = 0;
  uint64_t ullSize = 0;
  uint64_t ullTimeCreated = 0;
  uint64_t ullTimeModified = 0;
  const uint32_t* pChecksum = nullptr;
  int32_t nChecksumLength = -1;
};

class StringSink {
 public:
  virtual ~StringSink() = default;
  virtual bool Write(const char16_t* p_strText, uint32_t p_nLength) = 0;
};

class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // The item's pointers are valid during the call only.
  virtual bool Write(const ChecksumItem& p_item) = 0;
};

// Difference codes.
constexpr char16_t kDifferenceNew = u'+';
constexpr char16_t kDifferenceMissing = u'-';
constexpr char16_t kDifferenceChanged = u'*';

class DifferenceSink {
 public:
  virtual ~DifferenceSink() = default;
  virtual bool Write(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType) = 0;
};

}  // namespace Quillet
