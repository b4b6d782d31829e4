#include "scan/Directory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "scan/ChecksumKind.h"
#include "scan/PackedLevel.h"

namespace Quillet {

namespace {

const uint32_t kNoWords[kMaxChecksumWords] = {};

uint32_t* WideAddress(const Directory::stcItem& p_item) {
  uint32_t* pul;
  static_assert(sizeof pul <= sizeof p_item.aulHash);
  std::memcpy(&pul, p_item.aulHash, sizeof pul);
  return pul;
}

}  // namespace

// Wide digests in blocks that never move. The first block has room for the entries
// the level holds when the first digest comes (a scan's level is complete by then);
// a level that grows later (one being loaded) gets blocks as large as all before.
struct Directory::WideStore {
  std::vector<std::unique_ptr<uint32_t[]>> aBlocks;
  uint32_t nFree = 0;   // digests left in the last block
  uint32_t nTotal = 0;  // digests all blocks have room for

  uint32_t* Take(uint32_t p_nEntries) {
    if (nFree == 0) {
      const uint32_t n = std::max({16u, p_nEntries, nTotal});
      aBlocks.push_back(std::make_unique<uint32_t[]>(static_cast<size_t>(n) * kMaxChecksumWords));
      nFree = n;
      nTotal += n;
    }
    return aBlocks.back().get() + static_cast<size_t>(--nFree) * kMaxChecksumWords;
  }
};

const uint32_t* Directory::WideWords(const stcItem& p_item) {
  const uint32_t* pul = WideAddress(p_item);
  return pul != nullptr ? pul : kNoWords;
}

void Directory::SetHashWords(stcItem& p_item, const uint32_t* p_pulWords, uint32_t p_nWords) {
  if (p_nWords <= kInlineHashWords) {
    std::memcpy(p_item.aulHash, p_pulWords, sizeof p_item.aulHash);
    return;
  }
  uint32_t* pul = WideAddress(p_item);
  if (pul == nullptr) {
    if (m_pWide == nullptr) m_pWide = new WideStore();
    pul = m_pWide->Take(m_aItems.GetLength());
    std::memcpy(p_item.aulHash, &pul, sizeof pul);
  }
  std::memcpy(pul, p_pulWords, p_nWords * sizeof(uint32_t));
}

Directory::Directory() = default;

Directory::~Directory() {
  // Detach the children onto an explicit stack and delete them level by level; each
  // child's own destructor then finds no children left.
  std::vector<Directory*> pending;
  auto detach = [&pending](Directory* p_pDirectory) {
    for (uint32_t i = 0; i < p_pDirectory->m_aItems.GetLength(); ++i) {
      stcItem& item = p_pDirectory->m_aItems[i];
      if (item.pDirectory != nullptr) {
        pending.push_back(item.pDirectory);
        item.pDirectory = nullptr;
      }
    }
    if (p_pDirectory->m_pPacked != nullptr) {
      // The entries are passed over, not decoded, up to the last directory: a
      // directory's child is its last field.
      const uint8_t* next = p_pDirectory->GetPacked();
      PackedPrevious prev;
      for (uint32_t left = p_pDirectory->GetPackedDirectories(); left != 0;) {
        size_t fields;
        next = SkipEntry(next, nullptr, p_pDirectory->GetPackedWords(), prev, &fields);
        if ((prev.ulAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        --left;
        Directory* child;
        std::memcpy(&child, next - sizeof child, sizeof child);
        if (child != nullptr) pending.push_back(child);
      }
      // Back to an empty open form, which holds no side store.
      p_pDirectory->m_pPacked = nullptr;
      p_pDirectory->m_pWide = nullptr;
    }
  };
  try {
    detach(this);
    while (!pending.empty()) {
      Directory* child = pending.back();
      pending.pop_back();
      detach(child);
      delete child;
    }
  } catch (...) {
    // Out of memory for the stack itself: fall back to deleting what is detached,
    // recursively. Never reached in practice.
    for (Directory* child : pending) delete child;
  }
  if (m_pPacked == nullptr) DeleteWide();
}

void Directory::DeleteWide() {
  delete m_pWide;
  m_pWide = nullptr;
}

void Directory::SetPacked(const uint8_t* p_pBlock, const uint8_t* p_pMetadata) {
  if (m_pPacked == nullptr) DeleteWide();
  m_pPacked = p_pBlock;
  m_pPackedMeta = p_pMetadata;
  m_aItems.Release();
}

void Directory::Clear() {
  for (uint32_t i = 0; i < m_aItems.GetLength(); ++i) delete m_aItems[i].pDirectory;
  m_aItems.RemoveAll();
  if (m_pPacked == nullptr) DeleteWide();
}

void Directory::Add(_WIN32_FIND_DATA_EXW* p_pData) {
  std::unique_ptr<Directory> child;
  if (FindDataIsDirectory(p_pData)) child = std::make_unique<Directory>();
  m_aItems.Add(stcItem(p_pData, child.get()));
  child.release();
}

}  // namespace Quillet
