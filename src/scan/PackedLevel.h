// The packed form of a complete level: its entries back to back in one block of exact
// size, each in as few bytes as it needs.
//
//   flags      one byte (the k* bits below)
//   attributes varint, left out when they equal the previous entry's
//   size       varint, left out when 0
//   write time zigzag varint of the difference to the previous entry's write time
//   creation   zigzag varint of the difference to the previous entry's creation time,
//              or to this entry's write time (kCreationFromWrite)
//   access     the same, to the previous access time or this write time
//   name       varint byte count, then the name in its compact form (CompactName)
//   words      a file's checksum words, 4 bytes each, as many as the kind stores
//   child      a directory's Directory pointer
//
// A level where any entry carries metadata also has a metadata stream: one record per
// entry, in the same order, each a byte of PackedMetaFlags (0: the entry carries
// none), then what it says is there: the mode as a varint of its bits that differ from
// the previous mode's (left out when it equals it), uid and gid (or, for SIDs, their
// numbers) as varints (left out when both equal the previous ones), the device as a
// varint (left out when it repeats), the inode as a zigzag difference to the previous
// one, the link count as a varint, the change time as a zigzag difference to the
// previous change time or to this entry's write time (kChangeFromWrite), and the 32
// bytes of the security digest. A scan packs the stream right after the entries; a
// loaded level, whose records come in the checksum file after every level, gets it
// when they are read (AddMetadata), without packing its entries again. Either way the
// bytes are the same, so levels from both compare byte for byte.
//
// The first entry's "previous" values are 0; an entry without metadata leaves the
// previous metadata as it was. The form is read in order only, through
// LevelCursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WinTypes.h"

namespace Quillet {

class Directory;
class PackedStore;
struct Entry;

namespace PackedFlags {
constexpr uint8_t kUtf16Name = 0x01;
constexpr uint8_t kHoldsPath = 0x02;
constexpr uint8_t kCreationFromWrite = 0x04;
constexpr uint8_t kAccessFromWrite = 0x08;
constexpr uint8_t kSameAttributes = 0x10;
constexpr uint8_t kZeroSize = 0x20;
constexpr uint8_t kPlainName = 0x40;  // the name holds no separator of either system
}  // namespace PackedFlags

namespace PackedMetaFlags {
constexpr uint8_t kPosix = 0x01;     // mode, uid, gid
constexpr uint8_t kIdentity = 0x02;  // device, inode, link count, change time
constexpr uint8_t kSecurity = 0x04;  // the security digest
constexpr uint8_t kNotRead = 0x08;
constexpr uint8_t kSameMode = 0x10;
// Without kPosix, which never comes with it: owner and group are SID numbers
// (SidTable), in the fields of uid and gid.
constexpr uint8_t kSids = kSameMode;
constexpr uint8_t kSameOwner = 0x20;
constexpr uint8_t kSameDevice = 0x40;
constexpr uint8_t kChangeFromWrite = 0x80;
}  // namespace PackedMetaFlags

// What the entry before the next one had: the base of the differences.
struct PackedPrevious {
  uint32_t ulAttributes = 0;
  uint64_t ullWrite = 0;
  uint64_t ullCreation = 0;
  uint64_t ullAccess = 0;
  uint32_t ulMode = 0;
  uint32_t ulUid = 0;
  uint32_t ulGid = 0;
  uint64_t ullDevice = 0;
  uint64_t ullInode = 0;
  uint64_t ullChange = 0;
};

inline bool operator==(const PackedPrevious& p_a, const PackedPrevious& p_b) {
  return p_a.ulAttributes == p_b.ulAttributes && p_a.ullWrite == p_b.ullWrite && p_a.ullCreation == p_b.ullCreation &&
         p_a.ullAccess == p_b.ullAccess && p_a.ulMode == p_b.ulMode && p_a.ulUid == p_b.ulUid &&
         p_a.ulGid == p_b.ulGid && p_a.ullDevice == p_b.ullDevice && p_a.ullInode == p_b.ullInode &&
         p_a.ullChange == p_b.ullChange;
}

// Reads the entry at p_pIn into p_entry and moves p_prev on; returns the byte after it.
// *p_ppMeta is the level's metadata stream at the entry's record, moved past it; null
// (or p_ppMeta null) where the level has none: the entry then carries no metadata.
const uint8_t* UnpackEntry(const uint8_t* p_pIn, const uint8_t** p_ppMeta, uint32_t p_nWords, PackedPrevious& p_prev,
                           Entry& p_entry);

// Moves p_prev past the entry at p_pIn without decoding its name; returns the byte
// after it, and in p_pnCompared how many of its bytes say all of it but the child
// pointer of a directory (a directory's pointer is the last field). With a metadata
// stream (*p_ppMeta, as for UnpackEntry), passes over the entry's record too, telling
// its bytes in p_pnMetaCompared and, in p_pbNotRead, whether it is a file that could
// not be read; without one, both say 0 and false.
const uint8_t* SkipEntry(const uint8_t* p_pIn, const uint8_t** p_ppMeta, uint32_t p_nWords, PackedPrevious& p_prev,
                         size_t* p_pnCompared, size_t* p_pnMetaCompared = nullptr, bool* p_pbNotRead = nullptr);

// Packs the entries of one level, in the order they are added, then hands the block
// to the level. One writer serves level after level.
class PackedLevelWriter {
 public:
  explicit PackedLevelWriter(uint32_t p_nWords) : m_nWords(p_nWords) {}

  // Appends an entry; p_pulWords (a file's, m_nWords of them) and p_pChild (a
  // directory's level) as the attributes say; p_pMeta (null or bits 0: none) and its
  // security digest p_pbSecurity as its bits say. Throws std::bad_alloc.
  void Add(const WIN32_FILE_ATTRIBUTE_DATA& p_head, const char16_t* p_strName, uint32_t p_nNameLength,
           bool p_bHoldsPath, const uint32_t* p_pulWords, Directory* p_pChild, const ENTRY_METADATA* p_pMeta = nullptr,
           const uint8_t* p_pbSecurity = nullptr);

  // Gives the entries added since the last Finish to p_level, in place of any it held,
  // their bytes (and their metadata stream, where one carries any) kept in p_store;
  // the writer starts again empty. Throws std::bad_alloc, and then keeps its entries.
  void Finish(Directory& p_level, PackedStore& p_store);

  // For a level already packed without metadata: appends the metadata record of its
  // next entry, whose write time is p_ullWrite (p_meta.ulBits 0: none). Throws
  // std::bad_alloc.
  void AddMetadata(uint64_t p_ullWrite, const ENTRY_METADATA& p_meta, const uint8_t* p_pbSecurity);
  // Gives the records added since the last FinishMetadata to p_level as its metadata
  // stream, kept in p_store, unless none carries any; the writer starts again empty.
  // Throws std::bad_alloc.
  void FinishMetadata(Directory& p_level, PackedStore& p_store);

  // Forgets the entries added since the last Finish and starts again empty; their
  // child levels stay with whoever owns them.
  void Discard();
  // Discards, and deletes those child levels too: the writer's entries were their only
  // owner (their level was never finished).
  void Abandon();

 private:
  // Bytes grown by doubling, never initialized.
  struct Buffer {
    std::unique_ptr<uint8_t[]> pBytes;
    size_t nBytes = 0;
    size_t nCapacity = 0;
    // Room for p_nMore bytes after nBytes; throws std::bad_alloc.
    uint8_t* Room(size_t p_nMore);
  };

  // Room for the next entry's metadata record, the stream started where this is the
  // first entry that carries any. Throws std::bad_alloc.
  uint8_t* MetadataRoom();
  // Writes the metadata record at p_pOut (a single 0 byte when p_meta carries nothing)
  // and returns the byte after it.
  uint8_t* PutMetadata(uint8_t* p_pOut, const ENTRY_METADATA& p_meta, const uint8_t* p_pbSecurity, uint64_t p_ullWrite);

  uint32_t m_nWords;
  Buffer m_entries;
  Buffer m_meta;         // the metadata stream, a record per entry, once m_bMeta
  bool m_bMeta = false;  // an entry carries metadata
  std::vector<Directory*> m_apChildren;
  uint32_t m_nCount = 0;
  PackedPrevious m_prev;
};

}  // namespace Quillet
