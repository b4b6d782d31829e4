#include "checksumfile/MetadataSection.h"

#include <memory>
#include <vector>

#include "scan/ChecksumKind.h"
#include "scan/LevelCursor.h"
#include "scan/PackedLevel.h"
#include "scan/State.h"
#include "scan/TreeWalk.h"

namespace Quillet {

namespace {

constexpr HRESULT kInvalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr uint32_t kVersion = 1;
constexpr uint32_t kStoredBits = kMetadataPosix | kMetadataIdentity | kMetadataSecurity | kMetadataNotRead;

uint64_t RecordBytes(uint32_t p_ulBits) {
  return 1 + ((p_ulBits & kMetadataPosix) != 0 ? 12 : 0) + ((p_ulBits & kMetadataIdentity) != 0 ? 32 : 0) +
         ((p_ulBits & kMetadataSecurity) != 0 ? kSecurityDigestBytes : 0);
}

void PutRecord(OutputBuffer& p_out, const Entry& p_entry) {
  const ENTRY_METADATA& meta = p_entry.meta;
  const uint8_t bits = static_cast<uint8_t>(meta.ulBits & kStoredBits);
  p_out.Put(&bits, 1);
  if ((bits & kMetadataPosix) != 0) {
    p_out.PutUInt32(meta.ulMode);
    p_out.PutUInt32(meta.ulUid);
    p_out.PutUInt32(meta.ulGid);
  }
  if ((bits & kMetadataIdentity) != 0) {
    p_out.PutUInt64(meta.ullInode);
    p_out.PutUInt64(meta.ullDevice);
    p_out.PutUInt64(meta.ullLinks);
    p_out.PutUInt64(meta.ullChange);
  }
  if ((bits & kMetadataSecurity) != 0) p_out.Put(p_entry.abSecurity, kSecurityDigestBytes);
}

// Reads one record into p_meta and p_pbSecurity; false when it is cut short or holds a
// bit no record may hold.
bool GetRecord(InputBuffer& p_in, ENTRY_METADATA& p_meta, uint8_t* p_pbSecurity) {
  p_meta = ENTRY_METADATA{};
  uint8_t bits = 0;
  if (!p_in.Get(&bits, 1) || (bits & ~kStoredBits) != 0) return false;
  p_meta.ulBits = bits;
  if ((bits & kMetadataPosix) != 0 &&
      !(p_in.GetUInt32(&p_meta.ulMode) && p_in.GetUInt32(&p_meta.ulUid) && p_in.GetUInt32(&p_meta.ulGid)))
    return false;
  if ((bits & kMetadataIdentity) != 0 && !(p_in.GetUInt64(&p_meta.ullInode) && p_in.GetUInt64(&p_meta.ullDevice) &&
                                          p_in.GetUInt64(&p_meta.ullLinks) && p_in.GetUInt64(&p_meta.ullChange)))
    return false;
  return (bits & kMetadataSecurity) == 0 || p_in.Get(p_pbSecurity, kSecurityDigestBytes);
}

}  // namespace

void WriteMetadataSection(const State& p_state, OutputBuffer& p_out) {
  if ((p_state.m_ulMetadata & kStoredBits) == 0) return;
  uint64_t length = 0;
  WalkState(p_state, [&](uint32_t, const Entry& p_entry) {
    length += RecordBytes(p_entry.meta.ulBits & kStoredBits);
    return true;
  });
  PutSectionHead(p_out, SectionKind::Metadata, kVersion, length);
  WalkState(p_state, [&](uint32_t, const Entry& p_entry) {
    PutRecord(p_out, p_entry);
    return true;
  });
}

HRESULT ReadMetadataSection(InputBuffer& p_in, const stcSectionHead& p_head, State& p_state) {
  if (p_head.ulVersion != kVersion) return p_in.Pass(p_head.ullLength) ? S_OK : kInvalid;
  const uint64_t end = p_in.GetPosition() + p_head.ullLength;
  // Every level is packed again, with its entries' records, in a store of its own,
  // walked in the file's order so the records are read as they come. The old levels
  // stay readable until the new store takes the place of the old.
  const uint32_t words = ChecksumKindOf(p_state.m_cType).nWords;
  struct Frame {
    LevelCursor cursor;
    Directory* pLevel;
  };
  std::vector<Frame> stack;
  std::vector<std::unique_ptr<PackedLevelWriter>> writers;
  PackedStore store;
  Entry entry;
  uint32_t carried = 0;
  bool sound = true;
  try {
    for (uint32_t root = 0; sound && root < p_state.m_aCheckItems.GetLength(); ++root) {
      Directory* top = p_state.m_aCheckItems[root].pDirectory;
      if (top != nullptr && top->GetCount() != 0) stack.push_back({LevelCursor(top, words), top});
      while (sound && !stack.empty()) {
        const size_t depth = stack.size() - 1;
        if (writers.size() <= depth) writers.push_back(std::make_unique<PackedLevelWriter>(words));
        if (!stack.back().cursor.Next(entry)) {
          writers[depth]->Finish(*stack.back().pLevel, store);
          stack.pop_back();
          continue;
        }
        if (!GetRecord(p_in, entry.meta, entry.abSecurity)) {
          sound = false;
          break;
        }
        carried |= entry.meta.ulBits;
        writers[depth]->Add(entry.head, entry.pName, entry.nNameLength, entry.bHoldsPath, entry.aulWords,
                            entry.pDirectory, &entry.meta, entry.abSecurity);
        if (entry.IsDirectory() && entry.pDirectory != nullptr && entry.pDirectory->GetCount() != 0)
          stack.push_back({LevelCursor(entry.pDirectory, words), entry.pDirectory});
      }
    }
  } catch (...) {
    for (auto& writer : writers) writer->Discard();
    p_state.m_Packed.Absorb(store);
    throw;
  }
  if (!sound || p_in.GetPosition() != end) {
    // Some levels lie in the new store already: the snapshot keeps it until it goes.
    for (auto& writer : writers) writer->Discard();
    p_state.m_Packed.Absorb(store);
    return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
  }
  p_state.m_Packed.Swap(store);
  p_state.m_ulMetadata = carried;
  return S_OK;
}

}  // namespace Quillet
