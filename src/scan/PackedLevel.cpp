/*
 * Encodes a level's entries into one compact block and decodes them again in order.
 * PackedLevelWriter appends each entry to a growing buffer, mostly as differences against m_prev.
 * It writes metadata records to a second buffer that is started only once some entry carries
 * metadata. Finish copies both into PackedStore memory and hands them to the Directory.
 * UnpackEntry and SkipEntry walk the same bytes with a PackedPrevious that starts at zero and must
 * see every entry in turn, because each delta depends on the entry before.
 */
#include "scan/PackedLevel.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/CompactName.h"
#include "foundation/VarInt.h"
#include "scan/Directory.h"
#include "scan/Entry.h"
#include "scan/PackedStore.h"

namespace Quillet {

namespace {

// The most bytes an entry's metadata takes: its flags, mode, uid, gid, device, inode,
// link count, change time and digest.
constexpr size_t kMaxMetadataBytes = 1 + 3 * 5 + 4 * 10 + kSecurityDigestBytes;
// The most bytes an entry takes besides its name: flags, attributes, size, three
// times, the name's length, eight words or a pointer.
constexpr size_t kMaxFixedBytes = 1 + 5 + 10 + 3 * 10 + 5 + kMaxChecksumWords * 4;

// A time as the difference to whichever base is nearer: p_ullPrevious, the same time
// of the entry before (entries made or read together), or this entry's write time,
// which p_flag in the flags then says.
uint8_t* PutTime(uint8_t* p_pOut, uint64_t p_ull, uint64_t p_ullPrevious, uint64_t p_ullWrite, uint8_t p_flag,
                 uint8_t& p_flags) {
  // Ties go to the previous entry's time, because byWrite must be strictly smaller to set p_flag.
  // A creation time equal to the write time gives byWrite 0, so the flag is set unless the
  // previous creation time is equal too.
  const uint64_t byPrevious = ZigZagDifference(p_ull, p_ullPrevious);
  const uint64_t byWrite = ZigZagDifference(p_ull, p_ullWrite);
  if (byWrite < byPrevious) p_flags |= p_flag;
  return PutVarInt(p_pOut, byWrite < byPrevious ? byWrite : byPrevious);
}

}  // namespace

void PackedLevelWriter::Add(const WIN32_FILE_ATTRIBUTE_DATA& p_head, const char16_t* p_strName,
                            uint32_t p_nNameLength, bool p_bHoldsPath, const uint32_t* p_pulWords,
                            Directory* p_pChild, const ENTRY_METADATA* p_pMeta, const uint8_t* p_pbSecurity) {
  const bool directory = (p_head.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Room first, so that a failure leaves the writer as it was and the child with the
  // caller.
  if (directory && m_apChildren.size() == m_apChildren.capacity())
    m_apChildren.reserve(std::max<size_t>(16, 2 * m_apChildren.size()));
  // Three bytes a unit is the most any form of a name takes.
  uint8_t* out = m_entries.Room(kMaxFixedBytes + 3 * static_cast<size_t>(p_nNameLength));
  // Once m_bMeta is set, every later entry needs a record, a single 0 byte if it carries nothing,
  // so the records stay one per entry.
  const bool carries = p_pMeta != nullptr && p_pMeta->ulBits != 0;
  uint8_t* meta = carries || m_bMeta ? MetadataRoom() : nullptr;
  // This cannot throw, because the capacity was made above and both buffers already have their
  // room, so the child is stored only after every allocation in Add.
  if (directory) m_apChildren.push_back(p_pChild);
  uint8_t& flags = *out++;
  flags = p_bHoldsPath ? PackedFlags::kHoldsPath : 0;

  if (p_head.dwFileAttributes == m_prev.ulAttributes) {
    flags |= PackedFlags::kSameAttributes;
  } else {
    out = PutVarInt(out, p_head.dwFileAttributes);
  }
  const uint64_t size = (static_cast<uint64_t>(p_head.nFileSizeHigh) << 32) | p_head.nFileSizeLow;
  if (size == 0) {
    flags |= PackedFlags::kZeroSize;
  } else {
    out = PutVarInt(out, size);
  }
  const uint64_t write = FileTimeToUInt64(p_head.ftLastWriteTime);
  const uint64_t creation = FileTimeToUInt64(p_head.ftCreationTime);
  const uint64_t access = FileTimeToUInt64(p_head.ftLastAccessTime);
  out = PutVarInt(out, ZigZagDifference(write, m_prev.ullWrite));
  out = PutTime(out, creation, m_prev.ullCreation, write, PackedFlags::kCreationFromWrite, flags);
  out = PutTime(out, access, m_prev.ullAccess, write, PackedFlags::kAccessFromWrite, flags);
  if (meta != nullptr) {
    m_bMeta = true;
    meta = carries ? PutMetadata(meta, *p_pMeta, p_pbSecurity, write) : PutMetadata(meta, {}, nullptr, write);
    // MetadataRoom has already set nBytes past any backfilled zero records, so this counts from
    // the stream's start to the end of this record.
    m_meta.nBytes = static_cast<size_t>(meta - m_meta.pBytes.get());
  }

  // One pass tells a plain name and an ASCII one, whose form needs no measuring.
  char16_t any = 0;
  uint32_t separators = 0;
  for (uint32_t k = 0; k < p_nNameLength; ++k) {
    const char16_t c = p_strName[k];
    // any is the OR of all units, so it stays below 0x80 exactly when every unit does. For
    // example, "ab" gives 0x63, while a single 'é' (0xE9) makes it 0xE9 and sends the name to
    // MeasureCompactName.
    any |= c;
    separators |= static_cast<uint32_t>(c == u'\\') | static_cast<uint32_t>(c == u'/');
  }
  if (separators == 0) flags |= PackedFlags::kPlainName;
  const CompactNameForm form =
      any < 0x80 ? CompactNameForm{p_nNameLength, false} : MeasureCompactName(p_strName, p_nNameLength);
  if (form.bUtf16) flags |= PackedFlags::kUtf16Name;
  // The byte count comes before the name so a reader can jump over the name without decoding it,
  // as SkipEntry does.
  out = PutCompactName(PutVarInt(out, form.nBytes), p_strName, p_nNameLength, form);
  if (directory) {
    std::memcpy(out, &p_pChild, sizeof p_pChild);
    out += sizeof p_pChild;
  } else if (m_nWords != 0) {
    // Entries carry no word count, so every reader of this level must be given the same m_nWords
    // as the writer.
    std::memcpy(out, p_pulWords, m_nWords * sizeof(uint32_t));
    out += m_nWords * sizeof(uint32_t);
  }
  m_entries.nBytes = static_cast<size_t>(out - m_entries.pBytes.get());
  // m_prev moves on only after the entry is written, so each difference above used the entry
  // before. ReadHead updates its PackedPrevious in the same steps.
  m_prev.ulAttributes = p_head.dwFileAttributes;
  m_prev.ullWrite = write;
  m_prev.ullCreation = creation;
  m_prev.ullAccess = access;
  ++m_nCount;
}

uint8_t* PackedLevelWriter::MetadataRoom() {
  if (m_bMeta) return m_meta.Room(kMaxMetadataBytes);
  // The first entry that carries metadata: the entries before it get their empty
  // records now, so a level whose entries carry none takes no stream and no buffer.
  uint8_t* out = m_meta.Room(m_nCount + kMaxMetadataBytes);
  // A zero flags byte is an empty record. For example, with three entries already added, three
  // zeros are written, nBytes becomes 3, and the fourth entry's record starts at offset 3.
  std::memset(out, 0, m_nCount);
  m_meta.nBytes = m_nCount;
  return out + m_nCount;
}

void PackedLevelWriter::AddMetadata(uint64_t p_ullWrite, const ENTRY_METADATA& p_meta, const uint8_t* p_pbSecurity) {
  // m_nCount counts every entry, even while no record is written, so that MetadataRoom can
  // backfill zero records for the earlier ones.
  if (p_meta.ulBits != 0 || m_bMeta) {
    uint8_t* meta = MetadataRoom();
    m_bMeta = true;
    m_meta.nBytes = static_cast<size_t>(PutMetadata(meta, p_meta, p_pbSecurity, p_ullWrite) - m_meta.pBytes.get());
  }
  ++m_nCount;
}

uint8_t* PackedLevelWriter::PutMetadata(uint8_t* p_pOut, const ENTRY_METADATA& p_meta, const uint8_t* p_pbSecurity,
                                        uint64_t p_ullWrite) {
  // The flags byte is filled in as each group is written. An ENTRY_METADATA with no bits leaves
  // just this 0 byte and changes no m_prev field.
  uint8_t& flags = *p_pOut++;
  flags = 0;
  if ((p_meta.ulBits & kMetadataNotRead) != 0) flags |= PackedMetaFlags::kNotRead;
  if ((p_meta.ulBits & kMetadataPosix) != 0) {
    flags |= PackedMetaFlags::kPosix;
    // Example: with a previous mode of 0100644 and this one 0100755, their XOR 0111 is stored, and
    // ReadMetadata XORs it back onto the previous mode.
    if (p_meta.ulMode == m_prev.ulMode) {
      flags |= PackedMetaFlags::kSameMode;
    } else {
      // Neighbours differ in a few permission bits, or in the type and those.
      p_pOut = PutVarInt(p_pOut, p_meta.ulMode ^ m_prev.ulMode);
    }
    m_prev.ulMode = p_meta.ulMode;
  } else if ((p_meta.ulBits & kMetadataSids) != 0) {
    flags |= PackedMetaFlags::kSids;
  }
  // POSIX owners and SID numbers share the uid and gid fields of m_prev, so either kind compares
  // against the last owner of either kind.
  if ((p_meta.ulBits & (kMetadataPosix | kMetadataSids)) != 0) {
    if (p_meta.ulUid == m_prev.ulUid && p_meta.ulGid == m_prev.ulGid) {
      flags |= PackedMetaFlags::kSameOwner;
    } else {
      p_pOut = PutVarInt(PutVarInt(p_pOut, p_meta.ulUid), p_meta.ulGid);
    }
    m_prev.ulUid = p_meta.ulUid;
    m_prev.ulGid = p_meta.ulGid;
  }
  if ((p_meta.ulBits & kMetadataIdentity) != 0) {
    flags |= PackedMetaFlags::kIdentity;
    if (p_meta.ullDevice == m_prev.ullDevice) {
      flags |= PackedMetaFlags::kSameDevice;
    } else {
      p_pOut = PutVarInt(p_pOut, p_meta.ullDevice);
    }
    p_pOut = PutVarInt(p_pOut, ZigZagDifference(p_meta.ullInode, m_prev.ullInode));
    p_pOut = PutVarInt(p_pOut, p_meta.ullLinks);
    p_pOut = PutTime(p_pOut, p_meta.ullChange, m_prev.ullChange, p_ullWrite, PackedMetaFlags::kChangeFromWrite, flags);
    m_prev.ullDevice = p_meta.ullDevice;
    m_prev.ullInode = p_meta.ullInode;
    m_prev.ullChange = p_meta.ullChange;
  }
  if ((p_meta.ulBits & kMetadataSecurity) != 0) {
    flags |= PackedMetaFlags::kSecurity;
    std::memcpy(p_pOut, p_pbSecurity, kSecurityDigestBytes);
    p_pOut += kSecurityDigestBytes;
  }
  return p_pOut;
}

namespace {

// Reads the metadata fields into p_prev and, when p_pMeta is given, into p_pMeta and
// p_pbSecurity; returns the byte after them.
const uint8_t* ReadMetadata(const uint8_t* p_pIn, PackedPrevious& p_prev, ENTRY_METADATA* p_pMeta,
                            uint8_t* p_pbSecurity) {
  const uint8_t flags = *p_pIn++;
  uint32_t bits = (flags & PackedMetaFlags::kNotRead) != 0 ? kMetadataNotRead : 0;
  uint64_t value = 0;
  if ((flags & PackedMetaFlags::kPosix) != 0) {
    bits |= kMetadataPosix;
    if ((flags & PackedMetaFlags::kSameMode) == 0) {
      p_pIn = GetVarInt(p_pIn, &value);
      // Applying the stored XOR to the previous mode restores this entry's mode. With kSameMode
      // set, the previous mode stands.
      p_prev.ulMode ^= static_cast<uint32_t>(value);
    }
  } else if ((flags & PackedMetaFlags::kSids) != 0) {
    bits |= kMetadataSids;
  }
  if ((bits & (kMetadataPosix | kMetadataSids)) != 0) {
    if ((flags & PackedMetaFlags::kSameOwner) == 0) {
      p_pIn = GetVarInt(p_pIn, &value);
      p_prev.ulUid = static_cast<uint32_t>(value);
      p_pIn = GetVarInt(p_pIn, &value);
      p_prev.ulGid = static_cast<uint32_t>(value);
    }
  }
  uint64_t links = 0;
  if ((flags & PackedMetaFlags::kIdentity) != 0) {
    bits |= kMetadataIdentity;
    if ((flags & PackedMetaFlags::kSameDevice) == 0) p_pIn = GetVarInt(p_pIn, &p_prev.ullDevice);
    p_pIn = GetVarInt(p_pIn, &value);
    p_prev.ullInode = FromZigZag(p_prev.ullInode, value);
    p_pIn = GetVarInt(p_pIn, &links);
    p_pIn = GetVarInt(p_pIn, &value);
    // This needs p_prev.ullWrite to hold this entry's write time already, which is why ReadHead
    // runs before ReadMetadata in both callers.
    p_prev.ullChange =
        FromZigZag((flags & PackedMetaFlags::kChangeFromWrite) != 0 ? p_prev.ullWrite : p_prev.ullChange, value);
  }
  const uint8_t* security = nullptr;
  if ((flags & PackedMetaFlags::kSecurity) != 0) {
    bits |= kMetadataSecurity;
    security = p_pIn;
    p_pIn += kSecurityDigestBytes;
  }
  if (p_pMeta != nullptr) {
    p_pMeta->ulBits = bits;
    const bool posix = (bits & kMetadataPosix) != 0;
    const bool identity = (bits & kMetadataIdentity) != 0;
    p_pMeta->ulMode = posix ? p_prev.ulMode : 0;
    const bool owners = (bits & (kMetadataPosix | kMetadataSids)) != 0;
    p_pMeta->ulUid = owners ? p_prev.ulUid : 0;
    p_pMeta->ulGid = owners ? p_prev.ulGid : 0;
    p_pMeta->ullDevice = identity ? p_prev.ullDevice : 0;
    p_pMeta->ullInode = identity ? p_prev.ullInode : 0;
    p_pMeta->ullLinks = links;
    p_pMeta->ullChange = identity ? p_prev.ullChange : 0;
    if (security != nullptr) std::memcpy(p_pbSecurity, security, kSecurityDigestBytes);
  }
  return p_pIn;
}

// Reads the fields before the name of an entry whose flags were p_flags into p_prev
// and its size; returns the byte after them.
const uint8_t* ReadHead(const uint8_t* p_pIn, uint8_t p_flags, PackedPrevious& p_prev, uint64_t* p_pullSize) {
  uint64_t value = 0;
  if ((p_flags & PackedFlags::kSameAttributes) == 0) {
    p_pIn = GetVarInt(p_pIn, &value);
    p_prev.ulAttributes = static_cast<uint32_t>(value);
  }
  // value is reset so that a kZeroSize entry reports 0 rather than the attributes just read.
  value = 0;
  if ((p_flags & PackedFlags::kZeroSize) == 0) p_pIn = GetVarInt(p_pIn, &value);
  *p_pullSize = value;
  p_pIn = GetVarInt(p_pIn, &value);
  // The write time is decoded before creation and access, because either may use it as its base.
  p_prev.ullWrite = FromZigZag(p_prev.ullWrite, value);
  p_pIn = GetVarInt(p_pIn, &value);
  p_prev.ullCreation =
      FromZigZag((p_flags & PackedFlags::kCreationFromWrite) != 0 ? p_prev.ullWrite : p_prev.ullCreation, value);
  p_pIn = GetVarInt(p_pIn, &value);
  p_prev.ullAccess = FromZigZag((p_flags & PackedFlags::kAccessFromWrite) != 0 ? p_prev.ullWrite : p_prev.ullAccess, value);
  return p_pIn;
}

}  // namespace

const uint8_t* UnpackEntry(const uint8_t* p_pIn, const uint8_t** p_ppMeta, uint32_t p_nWords, PackedPrevious& p_prev,
                           Entry& p_entry) {
  const uint8_t flags = *p_pIn++;
  uint64_t size;
  p_pIn = ReadHead(p_pIn, flags, p_prev, &size);
  // Without a metadata stream the entry's metadata is cleared, and the metadata fields of p_prev
  // keep their values.
  if (p_ppMeta != nullptr && *p_ppMeta != nullptr) {
    *p_ppMeta = ReadMetadata(*p_ppMeta, p_prev, &p_entry.meta, p_entry.abSecurity);
  } else {
    p_entry.meta = ENTRY_METADATA{};
  }
  WIN32_FILE_ATTRIBUTE_DATA& head = p_entry.head;
  head.dwFileAttributes = p_prev.ulAttributes;
  head.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  head.nFileSizeLow = static_cast<uint32_t>(size);
  head.ftLastWriteTime = UInt64ToFileTime(p_prev.ullWrite);
  head.ftCreationTime = UInt64ToFileTime(p_prev.ullCreation);
  head.ftLastAccessTime = UInt64ToFileTime(p_prev.ullAccess);

  uint64_t value;
  p_pIn = GetVarInt(p_pIn, &value);
  const CompactNameForm form{static_cast<uint32_t>(value), (flags & PackedFlags::kUtf16Name) != 0};
  std::u16string& name = p_entry.strName;
  // The string is only grown here, to form.nBytes units, before decoding into it, and is then cut
  // to the number of units decoded.
  if (name.size() < form.nBytes) name.resize(form.nBytes);
  const uint32_t units = GetCompactName(p_pIn, form, name.data());
  name.resize(units);
  p_pIn += form.nBytes;
  // pName points into p_entry.strName, so the next unpack into the same Entry may move it.
  p_entry.pName = name.c_str();
  p_entry.nNameLength = units;
  p_entry.bHoldsPath = (flags & PackedFlags::kHoldsPath) != 0;
  p_entry.bPlainName = (flags & PackedFlags::kPlainName) != 0;

  if ((head.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    std::memcpy(&p_entry.pDirectory, p_pIn, sizeof p_entry.pDirectory);
    p_pIn += sizeof p_entry.pDirectory;
  } else {
    p_entry.pDirectory = nullptr;
    std::memcpy(p_entry.aulWords, p_pIn, p_nWords * sizeof(uint32_t));
    p_pIn += p_nWords * sizeof(uint32_t);
  }
  return p_pIn;
}

uint8_t* PackedLevelWriter::Buffer::Room(size_t p_nMore) {
  if (nCapacity - nBytes < p_nMore) {
    // Example: an empty buffer needing 100 bytes gets 4096. With 4000 of 4096 used, asking for 200
    // more gives max(8192, 4200) = 8192. The used bytes are copied over.
    const size_t capacity = std::max(2 * nCapacity, std::max<size_t>(4096, nBytes + p_nMore));
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[capacity]);
    if (nBytes != 0) std::memcpy(bytes.get(), pBytes.get(), nBytes);
    pBytes = std::move(bytes);
    nCapacity = capacity;
  }
  return pBytes.get() + nBytes;
}

const uint8_t* SkipEntry(const uint8_t* p_pIn, const uint8_t** p_ppMeta, uint32_t p_nWords, PackedPrevious& p_prev,
                         size_t* p_pnCompared, size_t* p_pnMetaCompared, bool* p_pbNotRead) {
  const uint8_t* start = p_pIn;
  const uint8_t flags = *p_pIn++;
  uint64_t value;
  p_pIn = ReadHead(p_pIn, flags, p_prev, &value);
  size_t metaBytes = 0;
  bool notRead = false;
  if (p_ppMeta != nullptr && *p_ppMeta != nullptr) {
    const uint8_t* meta = *p_ppMeta;
    // The not-read bit comes from the record's flags byte, read before ReadMetadata passes over
    // it.
    notRead = (*meta & PackedMetaFlags::kNotRead) != 0;
    *p_ppMeta = ReadMetadata(meta, p_prev, nullptr, nullptr);
    metaBytes = static_cast<size_t>(*p_ppMeta - meta);
  }
  if (p_pnMetaCompared != nullptr) *p_pnMetaCompared = metaBytes;
  if (p_pbNotRead != nullptr) *p_pbNotRead = notRead;
  p_pIn = GetVarInt(p_pIn, &value);
  p_pIn += value;
  if ((p_prev.ulAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *p_pnCompared = static_cast<size_t>(p_pIn - start);
    return p_pIn + sizeof(Directory*);
  }
  p_pIn += p_nWords * sizeof(uint32_t);
  *p_pnCompared = static_cast<size_t>(p_pIn - start);
  return p_pIn;
}

void PackedLevelWriter::Finish(Directory& p_level, PackedStore& p_store) {
  // With no entries, nothing is taken from p_store and p_level is not touched.
  if (m_nCount == 0) return;
  const size_t entries = m_entries.nBytes;
  const size_t meta = m_bMeta ? m_meta.nBytes : 0;
  // Take comes before any change to the writer, so if it throws the entries are kept.
  uint8_t* block = p_store.Take(Directory::kPackedHeaderBytes + entries + meta);
  // The header holds the entry count, word count and directory count, four bytes each at offsets
  // 0, 4 and 8. The entries start at kPackedHeaderBytes and the metadata stream follows right
  // after them.
  std::memcpy(block, &m_nCount, 4);
  std::memcpy(block + 4, &m_nWords, 4);
  const uint32_t directories = static_cast<uint32_t>(m_apChildren.size());
  std::memcpy(block + 8, &directories, 4);
  uint8_t* stream = block + Directory::kPackedHeaderBytes + entries;
  std::memcpy(block + Directory::kPackedHeaderBytes, m_entries.pBytes.get(), entries);
  if (meta != 0) std::memcpy(stream, m_meta.pBytes.get(), meta);
  p_level.SetPacked(block, meta != 0 ? stream : nullptr);
  // Discard only forgets the child pointers, which are now reached through the block handed to
  // p_level.
  Discard();
}

void PackedLevelWriter::FinishMetadata(Directory& p_level, PackedStore& p_store) {
  // When no record carries metadata, no stream is taken and p_level is given none.
  if (m_bMeta) {
    uint8_t* stream = p_store.Take(m_meta.nBytes);
    std::memcpy(stream, m_meta.pBytes.get(), m_meta.nBytes);
    p_level.SetPackedMetadata(stream);
  }
  Discard();
}

void PackedLevelWriter::Abandon() {
  // Deletes every child level added since the last Finish, because the writer's list was their
  // only owner.
  for (Directory* child : m_apChildren) delete child;
  Discard();
}

void PackedLevelWriter::Discard() {
  m_entries.nBytes = 0;
  m_meta.nBytes = 0;
  m_bMeta = false;
  m_apChildren.clear();
  m_nCount = 0;
  m_prev = PackedPrevious();
}

}  // namespace Quillet
