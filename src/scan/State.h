// A snapshot in memory: the record arena, the roots in the order they were added
// (a root's index is its root id), each root's Directory tree and the checksum kind.
// The scan members (Process, AddFile, AddDirectory) fill it from the file system.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/OArray.h"
#include "foundation/OString.h"
#include "platform/WinTypes.h"
#include "scan/Directory.h"
#include "scan/FileOrigin.h"
#include "scan/ODirectoryParserMemory.h"
#include "scan/PackedStore.h"

namespace Quillet {

class Action;
class DirectoryHandle;
class ChecksumCalculator;
class ExcludeFilter;
class PackedLevelWriter;
struct RunOptions;

class State {
 public:
  struct stcCheckItem {
    stcCheckItem() = default;
    stcCheckItem(const stcCheckItem& p_item)
        : bDirectory(p_item.bDirectory), strRootPath(p_item.strRootPath), pDirectory(p_item.pDirectory) {}
    stcCheckItem& operator=(const stcCheckItem&) = delete;

    uint8_t bDirectory = 0;
    OString<char16_t> strRootPath;
    Directory* pDirectory = nullptr;  // owned by the State, not by the element
  };

  State();
  // A snapshot that is filled packed and never takes a record (one being loaded): it
  // reserves no record arena.
  struct PackedOnly {};
  explicit State(PackedOnly);
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();

  // The scan: Process prepares the filter, action and calculator, and takes what the
  // scan uses beyond them (p_pOptions, may be null for a plain scan); each add walks
  // one root at once. Both adds return false when the walk failed or was stopped.
  // EndScan lets go of everything Process was lent; the snapshot is complete then.
  void Process(bool p_bHidden, bool p_bSystem, Action* p_pAction, ChecksumCalculator* p_pccCalculator,
               const RunOptions* p_pOptions = nullptr);
  bool AddFile(const char16_t* p_strPath);
  bool AddDirectory(const char16_t* p_strPath);
  void EndScan();

  // Filling the arena, for the scan and the checksum file reader alike: NextRecord is
  // the arena's next free record, for the caller to fill; AppendRecord keeps it as the
  // next entry of p_pDirectory and counts it. Null when the arena is full (the record
  // is then not kept).
  _WIN32_FIND_DATA_EXW* NextRecord() { return m_Memory.GetCurrent(); }
  Directory::stcItem* AppendRecord(Directory* p_pDirectory);

  // Appends a root that owns p_pDirectory; on failure deletes p_pDirectory and rethrows.
  void AppendRoot(uint8_t p_bDirectory, const OString<char16_t>& p_strRootPath, Directory* p_pDirectory);

  // Packs every level into its compact form (PackedLevel) and lets go of the arena and
  // the open levels. For a complete snapshot: no record may be added after. Throws
  // std::bad_alloc; the snapshot is then whole, some levels packed and some not.
  void Pack();

  // Native memory held by the snapshot, for the host's memory accounting.
  uint64_t GetMemoryUsage() const;

  ODirectoryParserMemory<_WIN32_FIND_DATA_EXW> m_Memory;
  OArray<stcCheckItem> m_aCheckItems;
  char16_t m_cType = 0;
  uint32_t m_ulFlags = 0;
  Action* m_pAction = nullptr;
  ChecksumCalculator* m_pccCalculator = nullptr;
  uint64_t m_ullEntries = 0;  // entries of all levels of all roots
  uint32_t m_ulMetadata = 0;  // the kMetadata* bits any entry carries
  PackedStore m_Packed;  // the packed levels' bytes
  // The checksum file the snapshot was read from; null for a scan.
  std::unique_ptr<FileOrigin> m_pOrigin;

 private:
  // The checksum words a file entry of this scan stores.
  uint32_t HashWordCount() const;
  // Packs one level whose entries are final, with p_writer.
  void PackLevel(Directory& p_level, PackedLevelWriter& p_writer);
  // *p_pbRootUnlisted: the root could not be listed and, unreadable entries being
  // skipped, is to be left out.
  bool ProcessDirectory(const OString<char16_t>* p_strBasePath, const char16_t* p_strPath, Directory* p_pDirectory,
                        bool* p_pbRootUnlisted);
  // Whether a failure to list a folder or read a file is reported and passed over.
  bool SkipsUnreadable() const;
  // Drops the entries of an open level that could not be listed to its end.
  void DropEntries(Directory& p_level);
  const State* Reference() const;
  const ExcludeFilter* Exclude() const;

 public:
  // Whether the scan records each entry's security digest, and the recording of it for
  // the entry of p_pRecord in p_directory.
  bool RecordsSecurity() const;
  void AddSecurity(const DirectoryHandle& p_directory, _WIN32_FIND_DATA_EXW* p_pRecord);

 private:

  const RunOptions* m_pOptions = nullptr;  // lent by Process until EndScan
};

static_assert(sizeof(State::stcCheckItem) == 24);

}  // namespace Quillet
