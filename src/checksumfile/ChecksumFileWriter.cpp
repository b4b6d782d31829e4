#include "checksumfile/ChecksumFileWriter.h"

#include <memory>
#include <vector>

#include "checksumfile/Sections.h"
#include "checksumfile/StoredNames.h"
#include "scan/ChecksumKind.h"
#include "scan/TreeWalk.h"

namespace Quillet {

namespace {

uint32_t EntryCount(const Directory* p_pDirectory) {
  return p_pDirectory != nullptr ? p_pDirectory->GetCount() : 0;
}

// Writes a root path or name of p_nUnits units in its stored form, then its NUL.
void PutName(OutputBuffer& p_out, std::vector<char16_t>& p_aScratch, const char16_t* p_str, uint32_t p_nUnits) {
  static const char16_t kNul = 0;
  if (StoringChangesNames()) {
    p_aScratch.assign(p_str, p_str + p_nUnits);
    ToStoredName(p_aScratch.data(), p_nUnits);
    p_str = p_aScratch.data();
  }
  p_out.Put(p_str, static_cast<size_t>(p_nUnits) * 2);
  p_out.Put(&kNul, 2);
}

}  // namespace

HRESULT WriteChecksumFile(const State& p_state, ByteTarget& p_target, SealMode p_eSeal,
                          const stcWriteSignature& p_signature, DigestTap* p_pTap) {
  const bool sealed = p_eSeal == SealMode::Sealed;
  // The tap sees each buffer as it is written: a new file it reads back, else a copy.
  std::unique_ptr<DigestTap> ownTap;
  if (p_pTap == nullptr && sealed && SignatureNeedsDigest(p_state, p_signature)) {
    ownTap = std::make_unique<DigestTap>();
    p_pTap = ownTap.get();
  }
  OutputBuffer out(p_target, sealed);
  if (p_pTap != nullptr) out.SetTap(*p_pTap);
  std::vector<char16_t> scratch;
  const char16_t kind = p_state.m_cType;
  const uint32_t words = ChecksumKindOf(kind).nWords;
  // The walk builds each entry's path in its stored form: a backslash between the
  // components, each name converted once as it is added.
  EntryPath stored(u'\\', StoringChangesNames() ? ToStoredName : nullptr);
  out.Put(&kind, 2);
  out.PutUInt32(p_state.m_aCheckItems.GetLength());
  // The walk's pre-order is the file's order: a directory's block follows its entry.
  WalkState(
      p_state,
      [&](uint32_t p_ulRootId) {
        const State::stcCheckItem& root = p_state.m_aCheckItems[p_ulRootId];
        uint32_t length = root.strRootPath.GetLength();
        out.PutUInt32(length + 1);
        PutName(out, scratch, root.strRootPath.GetString(), length);
        out.PutUInt32(EntryCount(root.pDirectory));
        return out.GetError() == S_OK;
      },
      [&](uint32_t, const Entry& p_entry, const EntryPath& p_path) {
        // The file names an entry by its path below the root.
        out.Put(&p_entry.head, sizeof(WIN32_FILE_ATTRIBUTE_DATA));
        const uint32_t length = p_path.GetLength();
        out.PutUInt32(length + 1);
        out.Put(p_path.Get(), (static_cast<size_t>(length) + 1) * 2);
        if (p_entry.IsDirectory()) {
          out.PutUInt32(EntryCount(p_entry.pDirectory));
        } else if (words != 0) {
          out.Put(p_entry.aulWords, words * 4);
        }
        return true;
      },
      stored);
  if (sealed) {
    // Only a sealed file gets sections: without a seal the bytes are the format's own.
    WriteSections(p_state, out);
    HRESULT status = WriteSignatureSection(p_state, out, p_pTap, p_signature);
    if (status != S_OK) return status;
    uint8_t head[kSealCoveredBytes];
    PutSealHead(out.GetPosition(), head);
    out.Put(head, sizeof(head));
    if (out.Flush() == S_OK) out.PutUInt32(out.GetCrc());
  }
  return out.Flush();
}

}  // namespace Quillet
