// The scan: fills a State from the file system. Each directory level is enumerated
// completely into the arena, each record keeping the entry's own name, its entries
// sorted into the entry order, and then handed to the action in that order; a
// directory entry is descended into before its next sibling. The path of a level
// below the root is built as the walk goes down (EntryPath). The walk keeps one
// frame per open level on the heap, never on the call stack, and closes a level's
// enumerator as soon as the level is read, so depth costs no stack.
//
// Each level keeps its directory open while the walk works in it: a subdirectory is
// opened relative to its parent and a file's content is read relative to its level,
// so no path is resolved twice. Only the deepest kOpenLevels levels (and the root)
// keep their directory; a shallower level gives it up and, should the walk need it
// again, reopens it relative to the root, so depth costs no handles either.
// The first failure, or a stop from the host, ends the walk of the root.
//
// With workers, what works ahead of the walk (WalkAhead) hears of every level the walk
// enters and leaves: worker threads open and list the directories ahead, and the walk
// replays a level's recorded listing instead of reading the directory; other workers
// read and hash the level's files ahead for the calculator. Everything the walk does
// and reports is the same.
//
// Optional parts: entries that the exclude filter names are dropped as the level is
// read; each level walks the same level of a reference snapshot in step, so a file
// that evidently did not change takes its checksum from there (ReuseChecksum) and is
// not read; and a walk that keeps to one file system records a directory on another
// one with nothing below it.
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/ExcludeFilter.h"
#include "foundation/ODirectoryParser.h"
#include "foundation/OStringFunctions.h"
#include "foundation/Path.h"
#include "pipeline/Limits.h"
#include "pipeline/WalkAhead.h"
#include "platform/DescriptorLimit.h"
#include "platform/Directories.h"
#include "platform/Files.h"
#include "platform/PlatformConfig.h"
#include "scan/Action.h"
#include "scan/ChecksumCalculator.h"
#include "scan/EntryPath.h"
#include "scan/FastSort.h"
#include "scan/PackedLevel.h"
#include "scan/ReferenceLevel.h"
#include "scan/RunOptions.h"
#include "scan/SecurityDigest.h"
#include "scan/SidTable.h"
#include "scan/State.h"

namespace Quillet {

namespace {

constexpr HRESULT kOutOfMemory = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);

// Reads one level into p_pDirectory: SearchingOf, the opening of the level and the
// start of its enumeration by p_start(full path), which returns the status, the
// enumeration (leaving out what p_pExclude names, when given), the sort, EndSearching.
// p_strRelative is the level's path below the root. On success (S_OK) p_pHandle holds
// the level's open directory. On failure (the status) SearchingOfFailed has been
// called and the entries read so far stay in the directory.
template <typename Start>
HRESULT EnumerateLevel(State& p_state, const ExcludeFilter* p_pExclude, ODirectoryParserW& p_parser,
                    OStringEx<char16_t>& p_strFull, const OString<char16_t>& p_strBase, const char16_t* p_strRelative,
                    Start&& p_start, DirectoryHandle* p_pHandle, Directory* p_pDirectory) {
  Action* action = p_state.m_pAction;
  p_strFull.Format(QUILLET_JOIN_FORMAT_W, p_strBase.GetString(), p_strRelative);
  action->SearchingOf(p_strFull);
  HRESULT status = p_start(p_strFull.GetString());
  if (status < 0) {
    p_pHandle->Close();
    action->SearchingOfFailed(p_strFull, status);
    return status;
  }
  // The enumerator writes the level's path and a separator before each name; leaving
  // all of it out leaves the name. The filter is asked about the path below the root.
  p_parser.OmitLeading(UINT32_MAX);
  std::u16string relative;
  if (p_pExclude != nullptr && p_strRelative[0] != 0) relative.append(p_strRelative).push_back(kPathSeparator);
  const size_t levelLength = relative.size();
  for (;;) {
    _WIN32_FIND_DATA_EXW* record = p_state.NextRecord();
    status = p_parser.GetNextElement(record);
    if (status > 0) break;
    if (status == 0 && p_pExclude != nullptr) {
      relative.resize(levelLength);
      relative.append(record->cFileName, p_parser.GetNameLength());
      // An excluded entry leaves its slot to the next one.
      if (p_pExclude->Excludes(relative.c_str(), static_cast<uint32_t>(relative.size()))) continue;
    }
    if (status == 0) {
      if (p_state.AppendRecord(p_pDirectory) == nullptr) status = kOutOfMemory;
    }
    if (status < 0) {
      p_parser.Close();
      p_pHandle->Close();
      action->SearchingOfFailed(p_strFull, status);
      return status;
    }
  }
  p_parser.Close();
  if (p_state.RecordsSecurity()) {
    for (uint32_t k = 0; k < p_pDirectory->m_aItems.GetLength(); ++k)
      p_state.AddSecurity(*p_pHandle, p_pDirectory->m_aItems[k].pFindData);
  }
  FastSort(p_pDirectory->m_aItems.GetData(), p_pDirectory->m_aItems.GetLength());
  action->EndSearching();
  return S_OK;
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

// Has the action process the file entry p_item of p_level. The calculator computes
// into room for the widest kind, which starts out as the entry's words (a failure
// leaves them as they were) and is stored back as the entry's words.
bool ProcessFileEntry(Action& p_action, const char16_t* p_strPath, ChecksumCalculator* p_pCalculator,
                      Directory& p_level, Directory::stcItem& p_item, uint32_t p_ulRootId,
                      const DirectoryHandle* p_pDirectory, uint32_t p_nWords) {
  uint32_t aulWords[kMaxChecksumWords];
  std::memcpy(aulWords, Directory::HashWords(p_item, p_nWords), Directory::HeldWords(p_nWords) * sizeof(uint32_t));
  if (!p_action.ProcessFile(p_strPath, p_pCalculator, aulWords, p_item.pFindData, p_ulRootId, p_pDirectory))
    return false;
  if (p_action.TakeNotRead()) {
    // Passed over unread: the entry keeps zero words and its metadata says they are no
    // checksum.
    p_item.pFindData->meta.ulBits |= kMetadataNotRead;
    return true;
  }
  if (p_pCalculator != nullptr) p_level.SetHashWords(p_item, aulWords, p_nWords);
  return true;
}

}  // namespace

void State::Process(bool p_bHidden, bool p_bSystem, Action* p_pAction, ChecksumCalculator* p_pccCalculator,
                    const RunOptions* p_pOptions) {
  m_ulFlags = ODP_FILES | ODP_DIRECTORIES | ODP_FULLPATH;
  if (p_bHidden) m_ulFlags |= ODP_HIDDEN;
  if (p_bSystem) m_ulFlags |= ODP_SYSTEM;
  m_pAction = p_pAction;
  m_pccCalculator = p_pccCalculator;
  m_pOptions = p_pOptions;
}

void State::EndScan() {
  m_pAction = nullptr;
  m_pccCalculator = nullptr;
  m_pOptions = nullptr;
}

const State* State::Reference() const { return m_pOptions != nullptr ? m_pOptions->pReference : nullptr; }

bool State::RecordsSecurity() const { return m_pOptions != nullptr && m_pOptions->bSecurity; }

void State::AddSecurity(const DirectoryHandle& p_directory, _WIN32_FIND_DATA_EXW* p_pRecord) {
  // An entry whose security the system does not give keeps none: its digest is then
  // not compared.
  std::u16string owner;
  std::u16string group;
  if (!ReadSecurityDigest(p_directory, p_pRecord->cFileName, p_pRecord->abSecurity, &owner, &group)) return;
  p_pRecord->meta.ulBits |= kMetadataSecurity;
  m_ulMetadata |= kMetadataSecurity;
  // Owner and group as SIDs (Windows) take the place of uid and gid, which such an
  // entry does not have.
  if (!owner.empty() || !group.empty()) {
    p_pRecord->meta.ulUid = SidTable::Intern(owner);
    p_pRecord->meta.ulGid = SidTable::Intern(group);
    p_pRecord->meta.ulBits |= kMetadataSids;
    m_ulMetadata |= kMetadataSids;
  }
}

const ExcludeFilter* State::Exclude() const {
  return m_pOptions != nullptr && !m_pOptions->exclude.IsEmpty() ? &m_pOptions->exclude : nullptr;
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

  _WIN32_FIND_DATA_EXW* record = NextRecord();
  WIN32_FILE_ATTRIBUTE_DATA data;
  ENTRY_METADATA meta;
  if (GetFileAttributesExW(p_strPath, &data, &meta) < 0) return false;
  std::memcpy(record, &data, sizeof(data));
  record->dwReserved0 = 0;
  record->dwReserved1 = 0;
  record->meta = meta;
  std::memcpy(record->cFileName, name, (static_cast<size_t>(nameLength) + 1) * sizeof(char16_t));
  Directory::stcItem* item = AppendRecord(directory.get());
  if (item == nullptr) {
    m_pAction->SearchingOfFailed(p_strPath, kOutOfMemory);
    return false;
  }
  if (RecordsSecurity()) {
    DirectoryHandle parent;
    if (parent.Open(root.GetString()) == S_OK) AddSecurity(parent, item->pFindData);
  }

  ReferenceLevel reference = ReferenceLevel::ForRoot(Reference(), rootId, root);
  const uint32_t words = HashWordCount();
  ChecksumCalculator* calculator =
      ReuseChecksum(reference.Find(item->pFindData->cFileName), *item, *directory, words) ? nullptr : m_pccCalculator;
  bool ok;
  {
    FollowLinkScope follow(calculator);
    ok = ProcessFileEntry(*m_pAction, root, calculator, *directory, *item, rootId, nullptr, words);
  }
  if (!ok) return false;
  AppendRoot(0, root, directory.release());
  return true;
}

bool State::AddDirectory(const char16_t* p_strPath) {
  if (m_pAction->IsStopping()) return false;
  const uint32_t rootId = m_aCheckItems.GetLength();
  OString<char16_t> root(p_strPath);
  auto directory = std::make_unique<Directory>();
  bool unlisted = false;
  const bool ok = ProcessDirectory(&root, u"", directory.get(), &unlisted);
  // A root that could not be listed, when unreadable entries are skipped, is reported
  // and left out; the scan goes on with the next root.
  if (unlisted) return !m_pAction->IsStopping();
  m_pAction->Finalize(p_strPath, rootId);
  AppendRoot(1, root, directory.release());
  return ok;
}

uint32_t State::HashWordCount() const {
  return ChecksumKindOf(m_pccCalculator != nullptr ? m_pccCalculator->m_cType : m_cType).nWords;
}

bool State::SkipsUnreadable() const { return m_pOptions != nullptr && m_pOptions->bSkipUnreadable; }

void State::DropEntries(Directory& p_level) {
  m_ullEntries -= p_level.m_aItems.GetLength();
  p_level.Clear();
}

bool State::ProcessDirectory(const OString<char16_t>* p_strBasePath, const char16_t* p_strPath,
                             Directory* p_pDirectory, bool* p_pbRootUnlisted) {
  struct Level {
    Directory* pDirectory;
    uint32_t nNext;
    EntryPath::Span path;       // where the level's path below the root lies in paths
    DirectoryHandle directory;  // open while the level keeps it
    ReferenceLevel reference;   // the same level in the reference snapshot
    ODirectoryParserMemory<_WIN32_FIND_DATA_EXW>::Mark records;  // where its records begin in the arena
    // What the reference gave, looked up once per entry when the level was read: the
    // files whose checksum it gave, and the reference's level below each directory
    // entry in turn (null where it has none).
    std::vector<uint8_t> aReused;
    std::vector<const Directory*> aBelow;
    uint32_t nBelow = 0;
  };
  // The root being added is appended after its walk, so its id is the current count.
  const uint32_t rootId = m_aCheckItems.GetLength();
  ODirectoryParserW parser;
  OStringEx<char16_t> full;
  std::vector<Level> levels;
  const bool readsContent = m_pccCalculator != nullptr && m_pccCalculator->ReadsContent();
  const uint32_t words = HashWordCount();
  const ExcludeFilter* exclude = Exclude();
  PackedLevelWriter packer(ChecksumKindOf(m_cType).nWords);
  bool packsAsItGoes = true;
  const uint32_t workers = m_pOptions != nullptr ? m_pOptions->nWorkers : 1;
  const std::function<bool()> stopping = [this] { return m_pAction->IsStopping(); };
  WalkAhead ahead(workers, m_ulFlags, exclude, m_pccCalculator != nullptr ? m_pccCalculator->GetPipeline() : nullptr,
                  !readsContent, stopping);
  // Where the walk finds no descriptor free, the helpers working ahead let go of theirs.
  DescriptorYieldScope yield(ahead);
  // The walk goes into a level it has read. With a reference, each entry is looked up
  // there once, in order: a file that evidently did not change takes its checksum now,
  // and a directory notes the reference's level below it. The file workers read the
  // level's other files.
  const State* referenceState = Reference();
  const uint32_t referenceWords = referenceState != nullptr ? ChecksumKindOf(referenceState->m_cType).nWords : 0;
  auto levelRead = [&ahead, referenceState, words](Level& p_level) {
    Directory& directory = *p_level.pDirectory;
    const LevelEntries entries = LevelEntries::Of(directory);
    const uint32_t count = entries.GetCount();
    if (referenceState != nullptr) {
      p_level.aReused.assign(count, 0);
      for (uint32_t k = 0; k < count; ++k) {
        Directory::stcItem& item = directory.m_aItems[k];
        const Entry* known = p_level.reference.Find(item.pFindData->cFileName);
        if (FindDataIsDirectory(item.pFindData))
          p_level.aBelow.push_back(known != nullptr && known->IsDirectory() ? known->pDirectory : nullptr);
        else
          p_level.aReused[k] = ReuseChecksum(known, item, directory, words);
      }
      p_level.reference = ReferenceLevel();
    }
    std::vector<uint8_t> read;
    if (ahead.ReadsFiles()) {
      read.resize(count);
      for (uint32_t k = 0; k < count; ++k)
        read[k] = !FindDataIsDirectory(entries[k]) && (p_level.aReused.empty() || p_level.aReused[k] == 0);
    }
    ahead.EnterLevel(p_level.directory, entries, std::move(read));
  };
  EntryPath paths;
  // The full path of the innermost level, for the action: the entry's path is that,
  // the separator and its name. Made again whenever the innermost level changes.
  std::u16string levelFull;
  bool levelFullStale = true;
  levels.push_back({p_pDirectory, 0, {}, DirectoryHandle(),
                    ReferenceLevel::ForRoot(Reference(), rootId, p_strBasePath->GetString()), m_Memory.GetMark(), {}, {}, 0});
  {
    DirectoryHandle& handle = levels[0].directory;
    auto start = [this, &parser, &handle](const char16_t* p_strFull) {
      HRESULT status = RetryWhileOutOfDescriptors([&] { return handle.Open(p_strFull); });
      return status < 0 ? status : RetryWhileOutOfDescriptors([&] { return parser.Create(handle, p_strFull, m_ulFlags); });
    };
    const HRESULT listed = EnumerateLevel(*this, exclude, parser, full, *p_strBasePath, p_strPath, start, &handle,
                                          p_pDirectory);
    if (listed < 0) {
      // A root that cannot be listed is left out of the snapshot when unreadable
      // entries are skipped.
      if (SkipsUnreadable() && listed != kOutOfMemory) {
        DropEntries(*p_pDirectory);
        *p_pbRootUnlisted = true;
      }
      return false;
    }
  }
  // The file system of the root, when the walk keeps to it; a root whose own cannot be
  // told keeps none.
  uint64_t fileSystem = 0;
  const bool oneFileSystem = m_pOptions != nullptr && m_pOptions->bOneFileSystem &&
                             GetFileSystemIdW(levels[0].directory, u"", &fileSystem) >= 0;
  if (oneFileSystem) ahead.KeepToFileSystem(fileSystem);
  levelRead(levels[0]);
  // Levels [1, firstKept) have given up their directory; the root and the levels from
  // firstKept on keep theirs.
  size_t firstKept = 1;
  // The directory of the innermost level, reopened relative to the root if given up.
  auto innermost = [&levels, &firstKept, &paths]() -> HRESULT {
    Level& level = levels.back();
    if (level.directory.IsOpen()) return S_OK;
    firstKept = levels.size() - 1;
    const std::u16string relative(paths.At(level.path), level.path.nLength);
    return RetryWhileOutOfDescriptors([&] { return level.directory.OpenIn(levels[0].directory, relative.c_str()); });
  };
  auto fullPath = [&]() -> const char16_t* {
    if (levelFullStale) {
      const Level& level = levels.back();
      levelFull.assign(p_strBasePath->GetString(), p_strBasePath->GetLength());
      if (level.path.nLength != 0) levelFull.append(1, kPathSeparator).append(paths.At(level.path), level.path.nLength);
      levelFullStale = false;
    }
    return levelFull.c_str();
  };
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.nNext >= level.pDirectory->m_aItems.GetLength()) {
      // A level is final once the walk leaves it: every checksum of its files is in,
      // and no helper holds one of its records any more. It is packed now, while its
      // records are fresh, and the arena takes its records and those of the levels
      // below it (packed before it) back for the levels to come. Without memory for
      // that, it stays open and is packed at the end, and from then on no record is
      // given back.
      if (packsAsItGoes) {
        try {
          PackLevel(*level.pDirectory, packer);
          m_Memory.Rewind(level.records);
        } catch (const std::bad_alloc&) {
          packsAsItGoes = false;
        }
      }
      levels.pop_back();
      levelFullStale = true;
      ahead.LeaveLevel();
      if (firstKept > levels.size()) firstKept = levels.size();
      continue;
    }
    if (m_pAction->IsStopping()) return false;
    const uint32_t index = level.nNext++;
    Directory::stcItem& item = level.pDirectory->m_aItems[index];
    if (FindDataIsDirectory(item.pFindData)) {
      const Directory* below = level.nBelow < level.aBelow.size() ? level.aBelow[level.nBelow++] : nullptr;
      m_pAction->ProcessDirectory(fullPath(), item.pFindData, rootId);
      if (m_pAction->IsStopping()) return false;
      // A directory that is a reparse point (a link or a junction) keeps an empty level:
      // it is recorded, never entered.
      if ((item.pFindData->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
      // So does a directory on another file system than the root's. One whose file
      // system cannot be told is entered, and its failure is met there.
      if (oneFileSystem && innermost() >= 0) {
        uint64_t below = 0;
        if (GetFileSystemIdW(levels.back().directory, item.pFindData->cFileName, &below) >= 0 && below != fileSystem)
          continue;
      }
      Level child{item.pDirectory, 0, paths.Enter(level.path, item.pFindData), DirectoryHandle(),
                  below != nullptr ? ReferenceLevel(below, referenceWords) : ReferenceLevel(), m_Memory.GetMark(),
                  {}, {}, 0};
      // The level is replayed from what was recorded ahead, or else read here.
      const char16_t* name = item.pFindData->cFileName;
      const WalkAhead::Taken taken = ahead.TakeDirectory(name, stopping, &child.directory);
      if (taken == WalkAhead::Taken::Stopped) return false;
      // A recorded level's entries are counted already: its array is sized once.
      if (taken == WalkAhead::Taken::Read) child.pDirectory->m_aItems.Reserve(ahead.GetListing().GetCount());
      auto start = [&](const char16_t* p_strFull) {
        if (taken == WalkAhead::Taken::Read) return parser.Create(ahead.GetListing(), p_strFull, m_ulFlags);
        HRESULT status = innermost();
        if (status >= 0)
          status = RetryWhileOutOfDescriptors([&] { return child.directory.OpenIn(levels.back().directory, name); });
        return status < 0 ? status
                          : RetryWhileOutOfDescriptors([&] { return parser.Create(child.directory, p_strFull, m_ulFlags); });
      };
      const HRESULT listed = EnumerateLevel(*this, exclude, parser, full, *p_strBasePath, paths.Get(), start,
                                            &child.directory, child.pDirectory);
      if (listed < 0) {
        // A folder that cannot be listed keeps an empty level when unreadable entries
        // are skipped; the walk goes on with the next entry.
        if (!SkipsUnreadable() || listed == kOutOfMemory) return false;
        DropEntries(*child.pDirectory);
        continue;
      }
      levelRead(child);
      levels.push_back(std::move(child));
      levelFullStale = true;
      for (; levels.size() - firstKept > kOpenLevels; ++firstKept) levels[firstKept].directory.Close();
    } else if (!level.aReused.empty() && level.aReused[index] != 0) {
      // Shown as any other file, but its content is not read.
      if (!ProcessFileEntry(*m_pAction, fullPath(), nullptr, *level.pDirectory, item, rootId, nullptr, words))
        return false;
    } else {
      if (readsContent) innermost();
      Level& current = levels.back();
      if (!ProcessFileEntry(*m_pAction, fullPath(), m_pccCalculator, *current.pDirectory, item, rootId,
                            &current.directory, words))
        return false;
    }
  }
  return true;
}

}  // namespace Quillet
