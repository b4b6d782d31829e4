#include "checksumfile/MetadataSection.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scan/ChecksumKind.h"
#include "scan/LevelCursor.h"
#include "scan/PackedLevel.h"
#include "scan/SidTable.h"
#include "scan/State.h"
#include "scan/TreeWalk.h"

namespace Quillet {

namespace {

constexpr HRESULT kInvalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr uint32_t kVersion = 1;
constexpr uint32_t kVersionSids = 2;
constexpr uint32_t kStoredBits = kMetadataPosix | kMetadataIdentity | kMetadataSecurity | kMetadataNotRead;
// A record of version 2 may also hold owner and group SIDs (never with posix).
constexpr uint32_t kStoredBitsSids = kStoredBits | kMetadataSids;

uint64_t RecordBytes(uint32_t p_ulBits) {
  return 1 + ((p_ulBits & kMetadataPosix) != 0 ? 12 : 0) + ((p_ulBits & kMetadataSids) != 0 ? 8 : 0) +
         ((p_ulBits & kMetadataIdentity) != 0 ? 32 : 0) + ((p_ulBits & kMetadataSecurity) != 0 ? kSecurityDigestBytes : 0);
}

// The SIDs a snapshot's entries name, each once, numbered in the order they first
// come: the file's table, in place of the process's own numbers.
struct FileSids {
  std::unordered_map<uint32_t, uint32_t> numbers;  // the process's number: the file's
  std::vector<uint32_t> order;                     // the file's number: the process's

  void Add(uint32_t p_ulProcess) {
    if (numbers.emplace(p_ulProcess, static_cast<uint32_t>(order.size())).second) order.push_back(p_ulProcess);
  }
  uint32_t Of(uint32_t p_ulProcess) const { return numbers.at(p_ulProcess); }
};

void PutRecord(OutputBuffer& p_out, const Entry& p_entry, uint32_t p_ulStored, const FileSids& p_sids) {
  const ENTRY_METADATA& meta = p_entry.meta;
  const uint8_t bits = static_cast<uint8_t>(meta.ulBits & p_ulStored);
  p_out.Put(&bits, 1);
  if ((bits & kMetadataPosix) != 0) {
    p_out.PutUInt32(meta.ulMode);
    p_out.PutUInt32(meta.ulUid);
    p_out.PutUInt32(meta.ulGid);
  }
  if ((bits & kMetadataSids) != 0) {
    p_out.PutUInt32(p_sids.Of(meta.ulUid));
    p_out.PutUInt32(p_sids.Of(meta.ulGid));
  }
  if ((bits & kMetadataIdentity) != 0) {
    p_out.PutUInt64(meta.ullInode);
    p_out.PutUInt64(meta.ullDevice);
    p_out.PutUInt64(meta.ullLinks);
    p_out.PutUInt64(meta.ullChange);
  }
  if ((bits & kMetadataSecurity) != 0) p_out.Put(p_entry.abSecurity, kSecurityDigestBytes);
}

// Reads one record into p_meta and p_pbSecurity, its SIDs numbered in p_sids (the
// file's table, in the process's numbers; empty for version 1); false when it is cut
// short, holds a bit no record of its version may hold, or names a SID the table does
// not hold.
bool GetRecord(InputBuffer& p_in, ENTRY_METADATA& p_meta, uint8_t* p_pbSecurity, const std::vector<uint32_t>& p_sids,
               uint32_t p_ulStored) {
  p_meta = ENTRY_METADATA{};
  uint8_t bits = 0;
  if (!p_in.Get(&bits, 1) || (bits & ~p_ulStored) != 0) return false;
  if ((bits & kMetadataPosix) != 0 && (bits & kMetadataSids) != 0) return false;
  p_meta.ulBits = bits;
  if ((bits & kMetadataPosix) != 0 &&
      !(p_in.GetUInt32(&p_meta.ulMode) && p_in.GetUInt32(&p_meta.ulUid) && p_in.GetUInt32(&p_meta.ulGid)))
    return false;
  if ((bits & kMetadataSids) != 0) {
    uint32_t owner = 0;
    uint32_t group = 0;
    if (!(p_in.GetUInt32(&owner) && p_in.GetUInt32(&group)) || owner >= p_sids.size() || group >= p_sids.size())
      return false;
    p_meta.ulUid = p_sids[owner];
    p_meta.ulGid = p_sids[group];
  }
  if ((bits & kMetadataIdentity) != 0 && !(p_in.GetUInt64(&p_meta.ullInode) && p_in.GetUInt64(&p_meta.ullDevice) &&
                                          p_in.GetUInt64(&p_meta.ullLinks) && p_in.GetUInt64(&p_meta.ullChange)))
    return false;
  return (bits & kMetadataSecurity) == 0 || p_in.Get(p_pbSecurity, kSecurityDigestBytes);
}

}  // namespace

void WriteMetadataSection(const State& p_state, OutputBuffer& p_out) {
  if ((p_state.m_ulMetadata & kStoredBitsSids) == 0) return;
  // Version 2 only where there are SIDs (Windows): a reader of version 1 passes it over.
  const bool sids = (p_state.m_ulMetadata & kMetadataSids) != 0;
  const uint32_t stored = sids ? kStoredBitsSids : kStoredBits;
  FileSids table;
  uint64_t length = 0;
  WalkState(p_state, [&](uint32_t, const Entry& p_entry) {
    length += RecordBytes(p_entry.meta.ulBits & stored);
    if (sids && (p_entry.meta.ulBits & kMetadataSids) != 0) {
      table.Add(p_entry.meta.ulUid);
      table.Add(p_entry.meta.ulGid);
    }
    return true;
  });
  if (sids) {
    length += 4;
    for (const uint32_t number : table.order) length += 4 + 2 * static_cast<uint64_t>(SidTable::At(number).size());
  }
  PutSectionHead(p_out, SectionKind::Metadata, sids ? kVersionSids : kVersion, length);
  if (sids) {
    // The table: the count, then each SID as its count of UTF-16 units and the units.
    p_out.PutUInt32(static_cast<uint32_t>(table.order.size()));
    for (const uint32_t number : table.order) {
      const std::u16string& text = SidTable::At(number);
      p_out.PutUInt32(static_cast<uint32_t>(text.size()));
      p_out.Put(text.data(), 2 * text.size());
    }
  }
  WalkState(p_state, [&](uint32_t, const Entry& p_entry) {
    PutRecord(p_out, p_entry, stored, table);
    return true;
  });
}

HRESULT ReadMetadataSection(InputBuffer& p_in, const stcSectionHead& p_head, State& p_state) {
  if (p_head.ulVersion != kVersion && p_head.ulVersion != kVersionSids)
    return p_in.Pass(p_head.ullLength) ? S_OK : kInvalid;
  const uint64_t end = p_in.GetPosition() + p_head.ullLength;
  const uint32_t stored = p_head.ulVersion == kVersionSids ? kStoredBitsSids : kStoredBits;
  // The file's SIDs, in the process's numbers.
  std::vector<uint32_t> sids;
  if (p_head.ulVersion == kVersionSids) {
    uint32_t count = 0;
    if (!p_in.GetUInt32(&count)) return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
    std::u16string text;
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t units = 0;
      // A SID's text is short; the section's length bounds what is read.
      if (!p_in.GetUInt32(&units) || units > 256 || p_in.GetPosition() + 2 * static_cast<uint64_t>(units) > end)
        return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
      text.resize(units);
      if (!p_in.Get(text.data(), 2 * static_cast<size_t>(units)))
        return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
      sids.push_back(SidTable::Intern(text));
    }
  }
  // The levels are packed already: each gets its records as a metadata stream of its
  // own, packed once, its entries left where they are. They are walked in the file's
  // order so the records are read as they come; an entry's packed head gives the write
  // time its change time may be told from, and a directory's last field its level.
  const uint32_t words = ChecksumKindOf(p_state.m_cType).nWords;
  struct Frame {
    Directory* pLevel;
    const uint8_t* pNext;  // the next packed entry
    uint32_t nLeft;
    PackedPrevious prev;
  };
  std::vector<Frame> stack;
  std::vector<std::unique_ptr<PackedLevelWriter>> writers;
  ENTRY_METADATA meta;
  uint8_t security[kSecurityDigestBytes];
  uint32_t carried = 0;
  for (uint32_t root = 0; root < p_state.m_aCheckItems.GetLength(); ++root) {
    Directory* top = p_state.m_aCheckItems[root].pDirectory;
    if (top != nullptr && top->GetCount() != 0) stack.push_back({top, top->GetPacked(), top->GetCount(), {}});
    while (!stack.empty()) {
      const size_t depth = stack.size() - 1;
      if (writers.size() <= depth) writers.push_back(std::make_unique<PackedLevelWriter>(words));
      Frame& frame = stack.back();
      if (frame.nLeft == 0) {
        writers[depth]->FinishMetadata(*frame.pLevel, p_state.m_Packed);
        stack.pop_back();
        continue;
      }
      --frame.nLeft;
      size_t fields;
      frame.pNext = SkipEntry(frame.pNext, nullptr, words, frame.prev, &fields);
      if (!GetRecord(p_in, meta, security, sids, stored)) return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
      carried |= meta.ulBits;
      writers[depth]->AddMetadata(frame.prev.ullWrite, meta, security);
      if ((frame.prev.ulAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Directory* child;
        std::memcpy(&child, frame.pNext - sizeof child, sizeof child);
        if (child != nullptr && child->GetCount() != 0) stack.push_back({child, child->GetPacked(), child->GetCount(), {}});
      }
    }
  }
  if (p_in.GetPosition() != end) return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
  p_state.m_ulMetadata = carried;
  return S_OK;
}

}  // namespace Quillet
