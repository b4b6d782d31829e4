// One directory level of a snapshot: its entries, in the entry order once the level is
// complete, and the child Directory of each directory entry, which the level owns.
// A level is built in its open form: entries held by value in m_aItems, each pointing
// at its find record in the arena, which holds the entry's own name (EntryPath builds
// its path). A complete snapshot holds its levels packed (PackedLevel), m_aItems then
// empty. LevelCursor reads either form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/OArray.h"
#include "platform/WinTypes.h"

namespace Quillet {

class Directory {
 public:
  static constexpr uint32_t kInlineHashWords = 4;

  struct stcItem {
    stcItem() = default;
    stcItem(_WIN32_FIND_DATA_EXW* p_pData, Directory* p_pDirectory)
        : pFindData(p_pData), pDirectory(p_pDirectory) {}

    _WIN32_FIND_DATA_EXW* pFindData = nullptr;
    Directory* pDirectory = nullptr;
    // Read and written through HashWords and SetHashWords: the words themselves for
    // a kind of up to four, where a wider digest is kept for a wider one.
    uint32_t aulHash[kInlineHashWords] = {0, 0, 0, 0};
  };

  Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  // Deletes the whole subtree without recursion, so any depth is safe.
  ~Directory();

  // Appends an entry for the record; a directory record gets a new empty child.
  void Add(_WIN32_FIND_DATA_EXW* p_pData);
  // Removes every entry of a level in the open form whose children are still empty (a
  // level that could not be listed to its end).
  void Clear();

  // The entries of the level, in either form.
  uint32_t GetCount() const { return m_pPacked != nullptr ? PackedHeader(0) : m_aItems.GetLength(); }

  // The packed form, at p_pBlock, which the snapshot's PackedStore keeps: a header of
  // three words (the entry count, the checksum words of a file entry, the count of
  // directory entries), then the entries. Takes the place of the open form, whose
  // entries and side store are released. The counts live in the block, so a level
  // costs the same few words in either form.
  // p_pMetadata is the level's metadata stream (PackedLevel.h), null where no entry
  // carries metadata.
  static constexpr size_t kPackedHeaderBytes = 12;
  void SetPacked(const uint8_t* p_pBlock, const uint8_t* p_pMetadata = nullptr);
  // Gives a packed level its metadata stream (a loaded level, whose records come after
  // its entries).
  void SetPackedMetadata(const uint8_t* p_pMetadata) { m_pPackedMeta = p_pMetadata; }
  // The first packed entry; null for a level in the open form.
  const uint8_t* GetPacked() const { return m_pPacked != nullptr ? m_pPacked + kPackedHeaderBytes : nullptr; }
  // The packed level's metadata stream at its first record; null for a level in the
  // open form and for one whose entries carry none.
  const uint8_t* GetPackedMetadata() const { return m_pPacked != nullptr ? m_pPackedMeta : nullptr; }
  uint32_t GetPackedWords() const { return PackedHeader(1); }
  uint32_t GetPackedDirectories() const { return PackedHeader(2); }

  // The checksum words of an entry whose kind stores p_nWords of them. Up to four are
  // kept in the entry itself, so the entries of those kinds take no more room; a wider
  // digest is kept in its level's side store and the entry holds where. An entry
  // that has no wide digest yet reads as zeros. Both give and take HeldWords words.
  static const uint32_t* HashWords(const stcItem& p_item, uint32_t p_nWords) {
    return p_nWords <= kInlineHashWords ? p_item.aulHash : WideWords(p_item);
  }
  // Sets the words of p_item, an entry of this level, from p_pulWords; a wide digest
  // takes room in this level's side store once.
  void SetHashWords(stcItem& p_item, const uint32_t* p_pulWords, uint32_t p_nWords);
  static constexpr uint32_t HeldWords(uint32_t p_nWords) {
    return p_nWords > kInlineHashWords ? p_nWords : kInlineHashWords;
  }

  OArray<stcItem> m_aItems;

 private:
  static const uint32_t* WideWords(const stcItem& p_item);

  struct WideStore;
  // The open form keeps the wide digests of its entries here, the packed form its
  // metadata stream (in the snapshot's PackedStore): a level is in one form at a time,
  // so they share a word. m_pPacked tells which one is there.
  union {
    WideStore* m_pWide = nullptr;  // owned
    const uint8_t* m_pPackedMeta;
  };
  void DeleteWide();
  uint32_t PackedHeader(int p_nWord) const {
    uint32_t ul;
    std::memcpy(&ul, m_pPacked + 4 * p_nWord, 4);
    return ul;
  }

  const uint8_t* m_pPacked = nullptr;
};

static_assert(sizeof(Directory::stcItem) == 32);
static_assert(sizeof(Directory) <= 40, "a level costs five words in either form");

// A record names its entry by its own name. One that keeps its whole path below the
// root instead (as an entry loaded from a file whose stored path is not its level's
// path, a separator and a name does) says so in its first reserved word; a scan leaves
// both reserved words zero. A packed entry carries the same mark in its flags.
constexpr uint32_t kRecordHoldsPath = 1;

inline bool RecordHoldsPath(const _WIN32_FIND_DATA_EXW* p_pData) {
  return (p_pData->dwReserved0 & kRecordHoldsPath) != 0;
}

}  // namespace Quillet
