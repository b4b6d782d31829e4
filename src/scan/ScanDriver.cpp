// The scan: fills a State from the file system. Each directory level is enumerated
// completely into the arena, its names cut to the path relative to the root, its
// entries sorted into the entry order, and then handed to the action in that order;
// a directory entry is descended into before its next sibling. The walk keeps one
// frame per open level on the heap, never on the call stack, and closes a level's
// enumerator as soon as the level is read, so depth costs neither stack nor handles.
// The first failure, or a stop from the host, ends the walk of the root.
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/ODirectoryParser.h"
#include "foundation/OStringFunctions.h"
#include "foundation/Path.h"
#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"
#include "scan/Action.h"
#include "scan/ChecksumCalculator.h"
#include "scan/FastSort.h"
#include "scan/State.h"

namespace Quillet {

namespace {

constexpr HRESULT kOutOfMemory = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);

// Reads one level into p_pDirectory: SearchingOf, the enumeration, the sort,
// EndSearching. On failure SearchingOfFailed has been called and the entries read so
// far stay in the directory.
bool EnumerateLevel(State& p_state, ODirectoryParserW& p_parser, DirectoryAnchors& p_anchors,
                    OStringEx<char16_t>& p_strFull, const OString<char16_t>& p_strBase,
                    const char16_t* p_strRelative, Directory* p_pDirectory) {
  Action* action = p_state.m_pAction;
  p_strFull.Format(QUILLET_JOIN_FORMAT_W, p_strBase.GetString(), p_strRelative);
  action->SearchingOf(p_strFull);
  HRESULT status = p_parser.Create(p_strFull, p_state.m_ulFlags, &p_anchors);
  if (status < 0) {
    action->SearchingOfFailed(p_strFull, status);
    return false;
  }
  // The enumerator writes the level's path and a separator before each name; what
  // follows the base and its separator is the path relative to the root.
  const uint32_t cut = p_strBase.GetLength() + 1;
  for (;;) {
    _WIN32_FIND_DATA_EXW* record = p_state.m_Memory.GetCurrent();
    status = p_parser.GetNextElement(record);
    if (status > 0) break;
    if (status == 0) {
      uint32_t length = OStringFunctions::BoundedLength(record->cFileName, FIND_DATA_NAME_CAPACITY - 1);
      std::memmove(record->cFileName, record->cFileName + cut, static_cast<size_t>(length - cut + 1) * sizeof(char16_t));
      if (p_state.m_Memory.GetNext() == nullptr) status = kOutOfMemory;
    }
    if (status < 0) {
      p_parser.Close();
      action->SearchingOfFailed(p_strFull, status);
      return false;
    }
    p_pDirectory->Add(record);
    ++p_state.m_ullEntries;
  }
  p_parser.Close();
  FastSort(p_pDirectory->m_aItems.GetData(), p_pDirectory->m_aItems.GetLength());
  action->EndSearching();
  return true;
}

// A file root that is a link is read through the link.
class FollowLinkScope {
 public:
  explicit FollowLinkScope(ChecksumCalculator* p_pCalculator) : m_pCalculator(p_pCalculator) {
    if (m_pCalculator != nullptr) m_pCalculator->m_bFollowLink = true;
  }
  ~FollowLinkScope() {
    if (m_pCalculator != nullptr) m_pCalculator->m_bFollowLink = false;
  }

 private:
  ChecksumCalculator* m_pCalculator;
};

}  // namespace

void State::Process(bool p_bHidden, bool p_bSystem, Action* p_pAction, ChecksumCalculator* p_pccCalculator) {
  m_ulFlags = ODP_FILES | ODP_DIRECTORIES | ODP_FULLPATH;
  if (p_bHidden) m_ulFlags |= ODP_HIDDEN;
  if (p_bSystem) m_ulFlags |= ODP_SYSTEM;
  m_pAction = p_pAction;
  m_pccCalculator = p_pccCalculator;
}

bool State::AddFile(const char16_t* p_strPath) {
  if (m_pAction->IsStopping()) return false;
  const uint32_t rootId = m_aCheckItems.GetLength();
  // A path without a separator has no name to take; such a root is refused.
  OString<char16_t> root = Path::_PathRemoveFileNameW(p_strPath, 1);
  const uint32_t length = OStringFunctions::Length(p_strPath);
  if (root.GetLength() + 1 >= length) return false;
  const char16_t* name = p_strPath + root.GetLength() + 1;
  const uint32_t nameLength = length - root.GetLength() - 1;
  if (nameLength > FIND_DATA_NAME_CAPACITY - 1) return false;
  auto directory = std::make_unique<Directory>();

  _WIN32_FIND_DATA_EXW* record = m_Memory.GetCurrent();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(p_strPath, &data)) return false;
  std::memcpy(record, &data, sizeof(data));
  record->dwReserved0 = 0;
  record->dwReserved1 = 0;
  std::memcpy(record->cFileName, name, (static_cast<size_t>(nameLength) + 1) * sizeof(char16_t));
  directory->Add(record);

  bool ok;
  {
    FollowLinkScope follow(m_pccCalculator);
    ok = m_pAction->ProcessFile(root, m_pccCalculator, directory->m_aItems[0].aulHash, record, rootId);
  }
  if (!ok) return false;
  if (m_Memory.GetNext() == nullptr) {
    m_pAction->SearchingOfFailed(p_strPath, kOutOfMemory);
    return false;
  }
  AppendRoot(0, root, directory.release());
  ++m_ullEntries;
  return true;
}

bool State::AddDirectory(const char16_t* p_strPath) {
  if (m_pAction->IsStopping()) return false;
  const uint32_t rootId = m_aCheckItems.GetLength();
  OString<char16_t> root(p_strPath);
  auto directory = std::make_unique<Directory>();
  bool ok = ProcessDirectory(&root, u"", directory.get());
  m_pAction->Finalize(p_strPath, rootId);
  AppendRoot(1, root, directory.release());
  return ok;
}

bool State::ProcessDirectory(const OString<char16_t>* p_strBasePath, const char16_t* p_strPath,
                             Directory* p_pDirectory) {
  struct Level {
    Directory* pDirectory;
    uint32_t nNext;
  };
  // The root being added is appended after its walk, so its id is the current count.
  const uint32_t rootId = m_aCheckItems.GetLength();
  ODirectoryParserW parser;
  DirectoryAnchors anchors;
  OStringEx<char16_t> full;
  if (!EnumerateLevel(*this, parser, anchors, full, *p_strBasePath, p_strPath, p_pDirectory)) return false;
  std::vector<Level> levels;
  levels.push_back({p_pDirectory, 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.nNext >= level.pDirectory->m_aItems.GetLength()) {
      levels.pop_back();
      continue;
    }
    if (m_pAction->IsStopping()) return false;
    Directory::stcItem& item = level.pDirectory->m_aItems[level.nNext++];
    if (FindDataIsDirectory(item.pFindData)) {
      m_pAction->ProcessDirectory(*p_strBasePath, item.pFindData, rootId);
      if (m_pAction->IsStopping()) return false;
      Directory* child = item.pDirectory;
      if (!EnumerateLevel(*this, parser, anchors, full, *p_strBasePath, item.pFindData->cFileName, child))
        return false;
      levels.push_back({child, 0});
    } else if (!m_pAction->ProcessFile(*p_strBasePath, m_pccCalculator, item.aulHash, item.pFindData, rootId)) {
      return false;
    }
  }
  return true;
}

}  // namespace Quillet
