#include "commands/CompareData.h"

#include <vector>

#include "commands/FileItem.h"
#include "commands/MovePairing.h"
#include "commands/TextBuffer.h"
#include "foundation/OStringFunctions.h"
#include "scan/ChecksumKind.h"
#include "scan/EntryPath.h"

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

uint32_t FileChanges(const Directory::stcItem& p_first, const Directory::stcItem& p_second,
                     const ChecksumKind* p_pSharedKind) {
  const _WIN32_FIND_DATA_EXW* a = p_first.pFindData;
  const _WIN32_FIND_DATA_EXW* b = p_second.pFindData;
  uint32_t changes = FindDataSize(a) != FindDataSize(b) ? kChangeSize : kChangeNone;
  if (p_pSharedKind == nullptr) return changes;
  const uint32_t nWords = p_pSharedKind->nWords;
  if (WordsDiffer(Directory::HashWords(p_first, nWords), Directory::HashWords(p_second, nWords), nWords))
    changes |= kChangeChecksum;
  if (p_pSharedKind->bTimes) {
    if (FileTimeToUInt64(a->ftCreationTime) != FileTimeToUInt64(b->ftCreationTime)) changes |= kChangeCreationTime;
    if (FileTimeToUInt64(a->ftLastWriteTime) != FileTimeToUInt64(b->ftLastWriteTime)) changes |= kChangeLastWriteTime;
  }
  return changes;
}

namespace {

// The merge keeps its own stack. A frame either merges two levels, lists one level's
// whole subtree under one code, or reports one deferred entry (the file that replaces
// a directory of the same name is reported after that directory's contents).
class Comparison {
 public:
  Comparison(const State& p_first, const State& p_second, DifferenceSink& p_sink, bool p_bFindMoves)
      : m_first(p_first),
        m_second(p_second),
        m_sink(p_sink),
        m_pSharedKind(p_first.m_cType == p_second.m_cType ? &ChecksumKindOf(p_first.m_cType) : nullptr),
        m_moves(p_bFindMoves && p_first.m_cType == p_second.m_cType ? p_first.m_cType : 0) {}

  bool Run() {
    const uint32_t paired = m_second.m_aCheckItems.GetLength();
    for (uint32_t root = 0; root < m_first.m_aCheckItems.GetLength(); ++root) {
      const Directory* first = m_first.m_aCheckItems[root].pDirectory;
      if (root < paired) {
        m_strRoot = m_second.m_aCheckItems[root].strRootPath.GetString();
        Push({Frame::Merge, first, m_second.m_aCheckItems[root].pDirectory, 0, 0, 0, nullptr, {}});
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
    const Directory* pFirst;   // Merge: the first snapshot's level; List: the level listed
    const Directory* pSecond;  // Merge: the second snapshot's level
    uint32_t i;
    uint32_t j;
    char16_t cType;                 // List and Single: the code
    const Directory::stcItem* pItem;  // Single: the entry
    // Where the paths of the levels lie: Merge, the first's and the second's; List and
    // Single, the one of the snapshot the code is about (Side) in that side's place.
    EntryPath::Span aPath[2];
  };

  // The snapshot whose entry a record of the code names: the first for '-', else the
  // second.
  static int Side(char16_t p_cType) { return p_cType == kDifferenceMissing ? 0 : 1; }

  void Push(const Frame& p_frame) { m_stack.push_back(p_frame); }
  void PushList(char16_t p_cType, const Directory* p_pDirectory, EntryPath::Span p_path) {
    if (p_pDirectory == nullptr) return;
    Frame frame{Frame::List, p_pDirectory, nullptr, 0, 0, p_cType, nullptr, {}};
    frame.aPath[Side(p_cType)] = p_path;
    Push(frame);
  }

  static bool IsDirectory(const Directory::stcItem& p_item) { return FindDataIsDirectory(p_item.pFindData); }

  // p_item is the entry the record names: the first snapshot's for '-', the second's
  // for '+' and '*', in the level whose path lies at p_level; p_pChanged is the first
  // snapshot's file of a '*' record. m_below is then where the entry's path lies.
  bool Report(char16_t p_cType, const Directory::stcItem& p_item, EntryPath::Span p_level,
              uint32_t p_ulChanges = kChangeNone, const Directory::stcItem* p_pChanged = nullptr) {
    EntryPath& path = m_aPath[Side(p_cType)];
    m_below = path.Enter(p_level, p_item.pFindData);
    m_text.Clear();
    m_text.AppendEntryPath(m_strRoot, path.Get());
    ChecksumItem first, second;
    const ChecksumItem* pFirst = nullptr;
    const ChecksumItem* pSecond = nullptr;
    if (!IsDirectory(p_item)) {
      if (m_moves.IsActive()) {
        if (p_cType == kDifferenceMissing) m_moves.AddMissing(m_ullRecords, p_item);
        if (p_cType == kDifferenceNew) m_moves.AddNew(m_ullRecords, p_item);
      }
      if (p_cType == kDifferenceMissing) {
        first = FileItem(p_item, m_first.m_cType);
        pFirst = &first;
      } else {
        second = FileItem(p_item, m_second.m_cType);
        pSecond = &second;
      }
    }
    if (p_pChanged != nullptr) {
      first = FileItem(*p_pChanged, m_first.m_cType);
      pFirst = &first;
    }
    ++m_ullRecords;
    return m_sink.WriteWithValues(m_text.GetText(), m_text.GetLength(), p_cType, p_ulChanges, pFirst, pSecond);
  }

  // An entry reported with its whole subtree: its own record, then its contents.
  bool ReportTree(char16_t p_cType, const Directory::stcItem& p_item, EntryPath::Span p_level,
                  uint32_t p_ulChanges = kChangeNone) {
    if (!Report(p_cType, p_item, p_level, p_ulChanges)) return false;
    if (IsDirectory(p_item)) PushList(p_cType, p_item.pDirectory, m_below);
    return true;
  }

  bool Drain() {
    while (!m_stack.empty()) {
      // Each step handles one entry and may push frames; the frame is copied first,
      // since pushing moves the stack.
      Frame frame = m_stack.back();
      m_stack.pop_back();
      if (frame.kind == Frame::Single) {
        if (!Report(frame.cType, *frame.pItem, frame.aPath[Side(frame.cType)], kChangeKind)) return false;
        continue;
      }
      if (frame.kind == Frame::List) {
        if (frame.i >= frame.pFirst->m_aItems.GetLength()) continue;
        const Directory::stcItem& item = frame.pFirst->m_aItems[frame.i++];
        Push(frame);
        if (!ReportTree(frame.cType, item, frame.aPath[Side(frame.cType)])) return false;
        continue;
      }
      if (!MergeStep(frame)) return false;
    }
    return true;
  }

  // One step of the merge of two sorted levels.
  bool MergeStep(Frame p_frame) {
    const uint32_t n1 = p_frame.pFirst != nullptr ? p_frame.pFirst->m_aItems.GetLength() : 0;
    const uint32_t n2 = p_frame.pSecond != nullptr ? p_frame.pSecond->m_aItems.GetLength() : 0;
    if (p_frame.i >= n1 || p_frame.j >= n2) {
      // Only one side can have entries left: list them as the rest of this level.
      if (p_frame.i < n1) PushRest(kDifferenceMissing, p_frame.pFirst, p_frame.i, p_frame.aPath[0]);
      if (p_frame.j < n2) PushRest(kDifferenceNew, p_frame.pSecond, p_frame.j, p_frame.aPath[1]);
      return true;
    }
    const Directory::stcItem& e1 = p_frame.pFirst->m_aItems[p_frame.i];
    const Directory::stcItem& e2 = p_frame.pSecond->m_aItems[p_frame.j];
    const int c = _wcsicmp(e2.pFindData->cFileName, e1.pFindData->cFileName);
    if (c < 0) {
      ++p_frame.j;
      Push(p_frame);
      return ReportTree(kDifferenceNew, e2, p_frame.aPath[1]);
    }
    if (c > 0) {
      ++p_frame.i;
      Push(p_frame);
      return ReportTree(kDifferenceMissing, e1, p_frame.aPath[0]);
    }
    ++p_frame.i;
    ++p_frame.j;
    Push(p_frame);
    const bool dir1 = IsDirectory(e1);
    const bool dir2 = IsDirectory(e2);
    if (dir1 && dir2) {
      Frame merge{Frame::Merge, e1.pDirectory, e2.pDirectory, 0, 0, 0, nullptr, {}};
      merge.aPath[0] = m_aPath[0].Enter(p_frame.aPath[0], e1.pFindData);
      merge.aPath[1] = m_aPath[1].Enter(p_frame.aPath[1], e2.pFindData);
      Push(merge);
      return true;
    }
    if (dir1) {
      // The directory and its contents go first, then the file that took its name.
      Frame single{Frame::Single, nullptr, nullptr, 0, 0, kDifferenceNew, &e2, {}};
      single.aPath[1] = p_frame.aPath[1];
      Push(single);
      return ReportTree(kDifferenceMissing, e1, p_frame.aPath[0], kChangeKind);
    }
    if (dir2) {
      if (!Report(kDifferenceMissing, e1, p_frame.aPath[0], kChangeKind)) return false;
      return ReportTree(kDifferenceNew, e2, p_frame.aPath[1], kChangeKind);
    }
    const uint32_t changes = FileChanges(e1, e2, m_pSharedKind);
    if (changes != kChangeNone) return Report(kDifferenceChanged, e2, p_frame.aPath[1], changes, &e1);
    return true;
  }

  void PushRest(char16_t p_cType, const Directory* p_pDirectory, uint32_t p_nFrom, EntryPath::Span p_path) {
    Frame frame{Frame::List, p_pDirectory, nullptr, p_nFrom, 0, p_cType, nullptr, {}};
    frame.aPath[Side(p_cType)] = p_path;
    Push(frame);
  }

  const State& m_first;
  const State& m_second;
  DifferenceSink& m_sink;
  const ChecksumKind* m_pSharedKind;
  const char16_t* m_strRoot = u"";
  TextBuffer m_text;
  EntryPath m_aPath[2];     // the paths of the first's and the second's entries
  EntryPath::Span m_below;  // where the path of the entry Report reported lies
  std::vector<Frame> m_stack;
  MovePairing m_moves;
  uint64_t m_ullRecords = 0;
};

}  // namespace

bool CompareData(const State& p_first, const State& p_second, DifferenceSink& p_sink, bool p_bFindMoves) {
  return Comparison(p_first, p_second, p_sink, p_bFindMoves).Run();
}

}  // namespace Quillet
