/*
 * Implements the callback host: each write turns an engine record into the module's C struct,
 * calls the matching callback and passes its answer through Answer, which latches the stop flag on
 * any non-zero return. A write whose callback is missing just reports whether a stop is already
 * latched, so an earlier stop still halts the engine. The static_asserts pin every engine change
 * bit, metadata bit and error kind to the public header's number, so these values pass through
 * without translation. Pointers in the built structs point into the engine's records and
 * SidTable's strings rather than copies.
 */
#include "api/CallbackHost.h"

#include "api/ApiSupport.h"
#include "scan/SidTable.h"

namespace Quillet {

static_assert(kChangeSize == QUILLET_CHANGE_SIZE && kChangeChecksum == QUILLET_CHANGE_CHECKSUM &&
              kChangeCreationTime == QUILLET_CHANGE_CREATION_TIME &&
              kChangeLastWriteTime == QUILLET_CHANGE_LAST_WRITE_TIME && kChangeKind == QUILLET_CHANGE_KIND &&
              kChangeMode == QUILLET_CHANGE_MODE && kChangeOwner == QUILLET_CHANGE_OWNER &&
              kChangeGroup == QUILLET_CHANGE_GROUP && kChangeSecurity == QUILLET_CHANGE_SECURITY &&
              kChangeInode == QUILLET_CHANGE_INODE && kChangeLinkCount == QUILLET_CHANGE_LINK_COUNT &&
              kChangeChangeTime == QUILLET_CHANGE_CHANGE_TIME && kChangeNotCompared == QUILLET_CHANGE_NOT_COMPARED);
static_assert(kMetadataPosix == QUILLET_METADATA_POSIX && kMetadataIdentity == QUILLET_METADATA_IDENTITY &&
              kMetadataSecurity == QUILLET_METADATA_SECURITY && kMetadataSids == QUILLET_METADATA_SIDS &&
              kMetadataNotRead == QUILLET_METADATA_NOT_READ);
static_assert(static_cast<int32_t>(ErrorKind::PathNotFound) == QUILLET_ERROR_PATH_NOT_FOUND &&
              static_cast<int32_t>(ErrorKind::ScanFailed) == QUILLET_ERROR_SCAN_FAILED &&
              static_cast<int32_t>(ErrorKind::ChecksumFailed) == QUILLET_ERROR_CHECKSUM_FAILED &&
              static_cast<int32_t>(ErrorKind::LoadFailed) == QUILLET_ERROR_LOAD_FAILED &&
              static_cast<int32_t>(ErrorKind::StoreFailed) == QUILLET_ERROR_STORE_FAILED &&
              static_cast<int32_t>(ErrorKind::ChecksumIncomplete) == QUILLET_ERROR_CHECKSUM_INCOMPLETE &&
              static_cast<int32_t>(ErrorKind::OutOfMemory) == QUILLET_ERROR_OUT_OF_MEMORY &&
              static_cast<int32_t>(ErrorKind::InvalidPattern) == QUILLET_ERROR_INVALID_PATTERN);

namespace {

const quillet_char* Units(const char16_t* p_str) { return reinterpret_cast<const quillet_char*>(p_str); }
// A length above INT32_MAX is clipped to INT32_MAX, so the cast never hands a callback a negative
// length.
int32_t Length(uint32_t p_n) { return p_n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p_n); }

quillet_item ItemOf(const ChecksumItem& p_item) {
  // Zero-initialised, so when the item carries no metadata every metadata, security and SID field
  // reaches the callback as zero or null.
  quillet_item item{};
  item.path = Units(p_item.pPath);
  item.path_length = Length(p_item.nPathLength);
  item.checksum_kind = p_item.cChecksumType;
  item.size = p_item.ullSize;
  item.time_created = p_item.ullTimeCreated;
  item.time_modified = p_item.ullTimeModified;
  item.checksum = p_item.pChecksum;
  // The checksum length passes through unchanged, including -1, which quillet_print_item uses to
  // mark no checksum.
  item.checksum_length = p_item.nChecksumLength;
  if (const ENTRY_METADATA* meta = p_item.pMeta) {
    item.metadata = meta->ulBits;
    item.mode = meta->ulMode;
    item.uid = meta->ulUid;
    item.gid = meta->ulGid;
    item.inode = meta->ullInode;
    item.device = meta->ullDevice;
    item.link_count = meta->ullLinks;
    item.change_time = meta->ullChange;
    item.security = p_item.pSecurity;
    // With the SIDs bit set, ulUid and ulGid are keys for SidTable::At rather than ids: the
    // numeric fields are cleared and the owner and group go out as SID text with clipped lengths.
    if ((meta->ulBits & kMetadataSids) != 0) {
      // Owner and group are SIDs: no uid and gid.
      item.uid = 0;
      item.gid = 0;
      const std::u16string& owner = SidTable::At(meta->ulUid);
      const std::u16string& group = SidTable::At(meta->ulGid);
      item.owner_sid = Units(owner.c_str());
      item.owner_sid_length = Length(static_cast<uint32_t>(owner.size()));
      item.group_sid = Units(group.c_str());
      item.group_sid_length = Length(static_cast<uint32_t>(group.size()));
    }
  }
  return item;
}

}  // namespace

bool CallbackHost::WriteErrorLine(const char16_t* p_strText, uint32_t p_nLength, const ErrorSubject& p_subject) {
  // Error lines use the same ReportErrorLine as Guarded's out-of-memory path, and a non-zero
  // answer from the error callback also stops the engine.
  return Answer(Api::ReportErrorLine(m_callbacks, p_strText, p_nLength, p_subject));
}

bool CallbackHost::WriteProgress(uint64_t p_ullSourceId, int32_t p_lActivityId, const char16_t* p_strActivity,
                                 uint32_t p_nActivityLength, const char16_t* p_strStatus,
                                 uint32_t p_nStatusLength) {
  if (m_callbacks.progress == nullptr) return !m_bStopped;
  return Answer(m_callbacks.progress(m_callbacks.context, p_ullSourceId, p_lActivityId, Units(p_strActivity),
                                     Length(p_nActivityLength), Units(p_strStatus), Length(p_nStatusLength)));
}

bool CallbackHost::IsStopping() {
  // The stop callback is polled only until a stop is latched; after that the cached flag answers
  // without calling back, and a non-zero answer latches it through Answer.
  if (!m_bStopped && m_callbacks.stop_requested != nullptr) Answer(m_callbacks.stop_requested(m_callbacks.context));
  return m_bStopped;
}

bool CallbackHost::Write(const char16_t* p_strText, uint32_t p_nLength) {
  if (m_callbacks.output_string == nullptr) return !m_bStopped;
  return Answer(m_callbacks.output_string(m_callbacks.context, Units(p_strText), Length(p_nLength)));
}

bool CallbackHost::Write(const ChecksumItem& p_item) {
  // The item is converted only when an item callback exists, so hosts without one pay nothing per
  // entry.
  if (m_callbacks.output_item == nullptr) return !m_bStopped;
  quillet_item item = ItemOf(p_item);
  return Answer(m_callbacks.output_item(m_callbacks.context, &item));
}

bool CallbackHost::Write(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType, uint32_t p_ulChanges) {
  return WriteWithValues(p_strPath, p_nLength, p_cType, p_ulChanges, nullptr, nullptr);
}

bool CallbackHost::WriteWithValues(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType,
                                   uint32_t p_ulChanges, const ChecksumItem* p_pFirst, const ChecksumItem* p_pSecond) {
  // Difference records need both the difference table and its difference member; either one absent
  // makes the write a no-op.
  if (m_pDifferences == nullptr || m_pDifferences->difference == nullptr) return !m_bStopped;
  // Each side is converted only when given, and the struct points at it only then, so a missing
  // side reaches the callback as null.
  quillet_item first, second;
  if (p_pFirst != nullptr) first = ItemOf(*p_pFirst);
  if (p_pSecond != nullptr) second = ItemOf(*p_pSecond);
  quillet_difference difference{Units(p_strPath),
                                Length(p_nLength),
                                p_cType,
                                p_ulChanges,
                                p_pFirst != nullptr ? &first : nullptr,
                                p_pSecond != nullptr ? &second : nullptr};
  return Answer(m_pDifferences->difference(m_callbacks.context, &difference));
}

bool CallbackHost::WriteMove(uint64_t p_ullFrom, uint64_t p_ullTo) {
  if (m_pDifferences == nullptr || m_pDifferences->moved == nullptr) return !m_bStopped;
  // The engine's unsigned positions go to the callback as signed 64-bit values.
  return Answer(m_pDifferences->moved(m_callbacks.context, static_cast<int64_t>(p_ullFrom), static_cast<int64_t>(p_ullTo)));
}

}  // namespace Quillet
