// Where the command cores send their output: strings for the pipeline, flattened
// entries, and differences. Every Write returns false when the caller must stop; the
// core then unwinds at once.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Quillet {

// One flattened entry (a ChecksumItem). nChecksumLength is -1 when Checksum is absent;
// pMeta (null when none) and pSecurity point at what the scan recorded of the entry.
struct ChecksumItem {
  const char16_t* pPath = nullptr;
  uint32_t nPathLength = 0;
  char16_t cChecksumType = 0;
  uint64_t ullSize = 0;
  uint64_t ullTimeCreated = 0;
  uint64_t ullTimeModified = 0;
  const uint32_t* pChecksum = nullptr;
  int32_t nChecksumLength = -1;
  const ENTRY_METADATA* pMeta = nullptr;
  const uint8_t* pSecurity = nullptr;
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

// What a difference record says changed, as bits. A '*' record carries the compared
// properties that differ; the '-' and '+' records of one name whose entry turned from
// a file into a directory or back carry kChangeKind; every other record carries none.
// A file that either snapshot holds as not read has no content to compare: its '*'
// record carries kChangeNotCompared, with the size and time bits that differ.
constexpr uint32_t kChangeNone = 0;
constexpr uint32_t kChangeSize = 0x1;
constexpr uint32_t kChangeChecksum = 0x2;
constexpr uint32_t kChangeCreationTime = 0x4;
constexpr uint32_t kChangeLastWriteTime = 0x8;
constexpr uint32_t kChangeKind = 0x10;
constexpr uint32_t kChangeMode = 0x20;
constexpr uint32_t kChangeOwner = 0x40;
constexpr uint32_t kChangeGroup = 0x80;
constexpr uint32_t kChangeSecurity = 0x100;
constexpr uint32_t kChangeInode = 0x200;
constexpr uint32_t kChangeLinkCount = 0x400;
constexpr uint32_t kChangeChangeTime = 0x800;
constexpr uint32_t kChangeNotCompared = 0x1000;

class DifferenceSink {
 public:
  virtual ~DifferenceSink() = default;
  virtual bool Write(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType, uint32_t p_ulChanges) = 0;
  // The same record with the values of the file it is about in each snapshot (FileItem,
  // no path): p_pFirst on '-' and '*' records, p_pSecond on '+' and '*' records; null
  // for a directory and for a side the record has no entry in. A sink that keeps no
  // values takes the record alone.
  virtual bool WriteWithValues(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType, uint32_t p_ulChanges,
                               const ChecksumItem* p_pFirst, const ChecksumItem* p_pSecond) {
    (void)p_pFirst;
    (void)p_pSecond;
    return Write(p_strPath, p_nLength, p_cType, p_ulChanges);
  }
  // After the last record: the file of record p_ullFrom ('-') is the file of record
  // p_ullTo ('+'), moved; records count from 0 in the order written.
  virtual bool WriteMove(uint64_t p_ullFrom, uint64_t p_ullTo) {
    (void)p_ullFrom;
    (void)p_ullTo;
    return true;
  }
};

}  // namespace Quillet
