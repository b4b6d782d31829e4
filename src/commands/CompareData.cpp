#include "commands/CompareData.h"

#include <cstring>
#include <vector>

#include "commands/FileItem.h"
#include "commands/MovePairing.h"
#include "commands/TextBuffer.h"
#include "foundation/OStringFunctions.h"
#include "scan/ChecksumKind.h"
#include "scan/Entry.h"
#include "scan/EntryPath.h"
#include "scan/LevelCursor.h"

namespace Quillet {

namespace {

// The checksum words of the two entries differ. The counts the kinds have get their
// own unrolled compare: this runs once per file pair.
bool WordsDiffer(const uint32_t* p_aulFirst, const uint32_t* p_aulSecond, uint32_t p_nWords) {
  switch (p_nWords) {
    case 0: return false;
    case 1: return p_aulFirst[0] != p_aulSecond[0];
    case 4:
      return ((p_aulFirst[0] ^ p_aulSecond[0]) | (p_aulFirst[1] ^ p_aulSecond[1]) | (p_aulFirst[2] ^ p_aulSecond[2]) |
              (p_aulFirst[3] ^ p_aulSecond[3])) != 0;
    default:
      for (uint32_t k = 0; k < p_nWords; ++k)
        if (p_aulFirst[k] != p_aulSecond[k]) return true;
      return false;
  }
}

}  // namespace

uint32_t MetadataChanges(const Entry& p_first, const Entry& p_second, uint32_t p_ulFlags) {
  const ENTRY_METADATA& a = p_first.meta;
  const ENTRY_METADATA& b = p_second.meta;
  const uint32_t both = a.ulBits & b.ulBits;
  uint32_t changes = kChangeNone;
  if ((both & kMetadataPosix) != 0) {
    if (a.ulMode != b.ulMode) changes |= kChangeMode;
    if (a.ulUid != b.ulUid) changes |= kChangeOwner;
    if (a.ulGid != b.ulGid) changes |= kChangeGroup;
  }
  // SIDs are numbers of the one table of the process: equal numbers, equal SIDs.
  if ((both & kMetadataSids) != 0) {
    if (a.ulUid != b.ulUid) changes |= kChangeOwner;
    if (a.ulGid != b.ulGid) changes |= kChangeGroup;
  }
  if ((both & kMetadataSecurity) != 0 && std::memcmp(p_first.abSecurity, p_second.abSecurity, kSecurityDigestBytes) != 0)
    changes |= kChangeSecurity;
  if ((p_ulFlags & kCompareIdentity) != 0 && (both & kMetadataIdentity) != 0) {
    if (a.ullInode != b.ullInode || a.ullDevice != b.ullDevice) changes |= kChangeInode;
    if (a.ullLinks != b.ullLinks) changes |= kChangeLinkCount;
    if (a.ullChange != b.ullChange) changes |= kChangeChangeTime;
  }
  return changes;
}

uint32_t FileChanges(const Entry& p_first, const Entry& p_second, const ChecksumKind* p_pSharedKind,
                     uint32_t p_ulFlags) {
  uint32_t changes = p_first.GetSize() != p_second.GetSize() ? kChangeSize : kChangeNone;
  changes |= MetadataChanges(p_first, p_second, p_ulFlags);
  if (p_pSharedKind == nullptr) return changes;
  // A file that could not be read on either side has no checksum to compare: it is
  // reported as not compared, never passed over as the same.
  if (p_first.IsNotRead() || p_second.IsNotRead())
    changes |= kChangeNotCompared;
  else if (WordsDiffer(p_first.aulWords, p_second.aulWords, p_pSharedKind->nWords))
    changes |= kChangeChecksum;
  if (p_pSharedKind->bTimes) {
    const WIN32_FILE_ATTRIBUTE_DATA& a = p_first.head;
    const WIN32_FILE_ATTRIBUTE_DATA& b = p_second.head;
    if (FileTimeToUInt64(a.ftCreationTime) != FileTimeToUInt64(b.ftCreationTime)) changes |= kChangeCreationTime;
    if (FileTimeToUInt64(a.ftLastWriteTime) != FileTimeToUInt64(b.ftLastWriteTime)) changes |= kChangeLastWriteTime;
  }
  return changes;
}

namespace {

// The merge keeps its own stack. A frame either merges two levels, lists one level's
// whole subtree under one code, or reports one deferred entry (the file that replaces
// a directory of the same name is reported after that directory's contents). Levels
// are read through cursors, each side's entries decoded into that side's Entry.
class Comparison {
 public:
  Comparison(const State& p_first, const State& p_second, DifferenceSink& p_sink, uint32_t p_ulFlags)
      : m_first(p_first),
        m_second(p_second),
        m_sink(p_sink),
        m_pSharedKind(p_first.m_cType == p_second.m_cType ? &ChecksumKindOf(p_first.m_cType) : nullptr),
        m_anWords{ChecksumKindOf(p_first.m_cType).nWords, ChecksumKindOf(p_second.m_cType).nWords},
        m_ulFlags(p_ulFlags),
        m_moves((p_ulFlags & kCompareMoves) != 0 && p_first.m_cType == p_second.m_cType ? p_first.m_cType : 0) {}

  bool Run() {
    const uint32_t paired = m_second.m_aCheckItems.GetLength();
    for (uint32_t root = 0; root < m_first.m_aCheckItems.GetLength(); ++root) {
      const Directory* first = m_first.m_aCheckItems[root].pDirectory;
      if (root < paired) {
        m_strRoot = m_second.m_aCheckItems[root].strRootPath.GetString();
        Frame merge{Frame::Merge, {LevelCursor(first, m_anWords[0]),
                                   LevelCursor(m_second.m_aCheckItems[root].pDirectory, m_anWords[1])}, 0, {}};
        Push(merge);
      } else {
        m_strRoot = m_first.m_aCheckItems[root].strRootPath.GetString();
        PushList(kDifferenceMissing, first, {});
      }
      if (!Drain()) return false;
    }
    for (const auto& [from, to] : m_moves.Pair())
      if (!m_sink.WriteMove(from, to)) return false;
    return true;
  }

 private:
  struct Frame {
    enum Kind { Merge, List, Single } kind;
    // Merge: the first's and the second's level, each at its next entry. List: the
    // level listed, in the place of the snapshot the code is about (Side). Single: the
    // cursor at the deferred entry, in that place too.
    LevelCursor aCursor[2];
    char16_t cType;  // List and Single: the code
    // Where the paths of the levels lie, in the same places as the cursors.
    EntryPath::Span aPath[2];
  };

  // The snapshot whose entry a record of the code names: the first for '-', else the
  // second.
  static int Side(char16_t p_cType) { return p_cType == kDifferenceMissing ? 0 : 1; }

  void Push(const Frame& p_frame) { m_stack.push_back(p_frame); }
  void PushList(char16_t p_cType, const Directory* p_pDirectory, EntryPath::Span p_path) {
    if (p_pDirectory == nullptr) return;
    const int side = Side(p_cType);
    PushRest(p_cType, LevelCursor(p_pDirectory, m_anWords[side]), p_path);
  }
  void PushRest(char16_t p_cType, const LevelCursor& p_cursor, EntryPath::Span p_path) {
    Frame frame{Frame::List, {}, p_cType, {}};
    frame.aCursor[Side(p_cType)] = p_cursor;
    frame.aPath[Side(p_cType)] = p_path;
    Push(frame);
  }

  // p_entry is the entry the record names: the first snapshot's for '-', the second's
  // for '+' and '*', in the level whose path lies at p_level; p_pChanged is the first
  // snapshot's file of a '*' record. m_below is then where the entry's path lies.
  bool Report(char16_t p_cType, const Entry& p_entry, EntryPath::Span p_level, uint32_t p_ulChanges = kChangeNone,
              const Entry* p_pChanged = nullptr) {
    EntryPath& path = m_aPath[Side(p_cType)];
    m_below = path.Enter(p_level, p_entry);
    m_text.Clear();
    m_text.AppendEntryPath(m_strRoot, path.Get());
    ChecksumItem first, second;
    const ChecksumItem* pFirst = nullptr;
    const ChecksumItem* pSecond = nullptr;
    if (!p_entry.IsDirectory()) {
      // A file without a checksum pairs with nothing.
      if (m_moves.IsActive() && !p_entry.IsNotRead()) {
        if (p_cType == kDifferenceMissing) m_moves.AddMissing(m_ullRecords, p_entry);
        if (p_cType == kDifferenceNew) m_moves.AddNew(m_ullRecords, p_entry);
      }
      if (p_cType == kDifferenceMissing) {
        first = FileItem(p_entry, m_first.m_cType);
        pFirst = &first;
      } else {
        second = FileItem(p_entry, m_second.m_cType);
        pSecond = &second;
      }
    }
    if (p_pChanged != nullptr) {
      first = FileItem(*p_pChanged, m_first.m_cType);
      pFirst = &first;
      if (p_entry.IsDirectory()) {
        second = FileItem(p_entry, m_second.m_cType);
        pSecond = &second;
      }
    }
    ++m_ullRecords;
    return m_sink.WriteWithValues(m_text.GetText(), m_text.GetLength(), p_cType, p_ulChanges, pFirst, pSecond);
  }

  // An entry reported with its whole subtree: its own record, then its contents.
  bool ReportTree(char16_t p_cType, const Entry& p_entry, EntryPath::Span p_level, uint32_t p_ulChanges = kChangeNone) {
    if (!Report(p_cType, p_entry, p_level, p_ulChanges)) return false;
    if (p_entry.IsDirectory()) PushList(p_cType, p_entry.pDirectory, m_below);
    return true;
  }

  bool Drain() {
    while (!m_stack.empty()) {
      // Each step handles one entry and may push frames; the frame is copied first,
      // since pushing moves the stack.
      Frame frame = m_stack.back();
      m_stack.pop_back();
      if (frame.kind == Frame::Merge) {
        // Files that are the same on both sides are passed over without decoding.
        while (frame.aCursor[0].SkipSameFile(frame.aCursor[1])) {
        }
        if (!MergeStep(frame)) return false;
        continue;
      }
      const int side = Side(frame.cType);
      Entry& entry = m_aEntry[side];
      if (!frame.aCursor[side].Next(entry)) continue;
      if (frame.kind == Frame::Single) {
        if (!Report(frame.cType, entry, frame.aPath[side], kChangeKind)) return false;
        continue;
      }
      Push(frame);
      if (!ReportTree(frame.cType, entry, frame.aPath[side])) return false;
    }
    return true;
  }

  // One step of the merge of two sorted levels.
  bool MergeStep(Frame p_frame) {
    LevelCursor& c1 = p_frame.aCursor[0];
    LevelCursor& c2 = p_frame.aCursor[1];
    if (c1.AtEnd() || c2.AtEnd()) {
      // Only one side can have entries left: list them as the rest of this level.
      if (!c1.AtEnd()) PushRest(kDifferenceMissing, c1, p_frame.aPath[0]);
      if (!c2.AtEnd()) PushRest(kDifferenceNew, c2, p_frame.aPath[1]);
      return true;
    }
    Entry& e1 = m_aEntry[0];
    Entry& e2 = m_aEntry[1];
    const LevelCursor at2 = c2;  // the second's entry, for a deferred report
    LevelCursor next1 = c1;
    LevelCursor next2 = c2;
    next1.Next(e1);
    next2.Next(e2);
    const int c = _wcsicmp(e2.pName, e1.pName);
    if (c < 0) {
      c2 = next2;
      Push(p_frame);
      return ReportTree(kDifferenceNew, e2, p_frame.aPath[1]);
    }
    if (c > 0) {
      c1 = next1;
      Push(p_frame);
      return ReportTree(kDifferenceMissing, e1, p_frame.aPath[0]);
    }
    c1 = next1;
    c2 = next2;
    Push(p_frame);
    const bool dir1 = e1.IsDirectory();
    const bool dir2 = e2.IsDirectory();
    if (dir1 && dir2) {
      const uint32_t changes = MetadataChanges(e1, e2, m_ulFlags);
      if (changes != kChangeNone && !Report(kDifferenceChanged, e2, p_frame.aPath[1], changes, &e1)) return false;
      Frame merge{Frame::Merge, {LevelCursor(e1.pDirectory, m_anWords[0]), LevelCursor(e2.pDirectory, m_anWords[1])},
                  0, {}};
      merge.aPath[0] = m_aPath[0].Enter(p_frame.aPath[0], e1);
      merge.aPath[1] = m_aPath[1].Enter(p_frame.aPath[1], e2);
      Push(merge);
      return true;
    }
    if (dir1) {
      // The directory and its contents go first, then the file that took its name.
      Frame single{Frame::Single, {LevelCursor(), at2}, kDifferenceNew, {}};
      single.aPath[1] = p_frame.aPath[1];
      Push(single);
      return ReportTree(kDifferenceMissing, e1, p_frame.aPath[0], kChangeKind);
    }
    if (dir2) {
      if (!Report(kDifferenceMissing, e1, p_frame.aPath[0], kChangeKind)) return false;
      return ReportTree(kDifferenceNew, e2, p_frame.aPath[1], kChangeKind);
    }
    const uint32_t changes = FileChanges(e1, e2, m_pSharedKind, m_ulFlags);
    if (changes != kChangeNone) return Report(kDifferenceChanged, e2, p_frame.aPath[1], changes, &e1);
    return true;
  }

  const State& m_first;
  const State& m_second;
  DifferenceSink& m_sink;
  const ChecksumKind* m_pSharedKind;
  const uint32_t m_anWords[2];  // the checksum words of the first's and the second's files
  const uint32_t m_ulFlags;     // kCompare* bits
  const char16_t* m_strRoot = u"";
  TextBuffer m_text;
  EntryPath m_aPath[2];     // the paths of the first's and the second's entries
  EntryPath::Span m_below;  // where the path of the entry Report reported lies
  Entry m_aEntry[2];        // the first's and the second's entry at hand
  std::vector<Frame> m_stack;
  MovePairing m_moves;
  uint64_t m_ullRecords = 0;
};

}  // namespace

bool CompareData(const State& p_first, const State& p_second, DifferenceSink& p_sink, uint32_t p_ulFlags) {
  return Comparison(p_first, p_second, p_sink, p_ulFlags).Run();
}

}  // namespace Quillet
