#include "scan/State.h"

#include <memory>

#include "scan/ChecksumKind.h"

namespace Quillet {

State::State() : m_Memory(0x4000000, 0x100000) {}

State::~State() {
  for (uint32_t i = 0; i < m_aCheckItems.GetLength(); ++i) {
    delete m_aCheckItems[i].pDirectory;
    m_aCheckItems[i].pDirectory = nullptr;
  }
}

void State::AppendRoot(uint8_t p_bDirectory, const OString<char16_t>& p_strRootPath, Directory* p_pDirectory) {
  std::unique_ptr<Directory> owner(p_pDirectory);
  stcCheckItem item;
  item.bDirectory = p_bDirectory;
  item.strRootPath = p_strRootPath;
  item.pDirectory = p_pDirectory;
  m_aCheckItems.Add(item);
  owner.release();
}

Directory::stcItem* State::AppendRecord(Directory* p_pDirectory) {
  _WIN32_FIND_DATA_EXW* record = m_Memory.GetCurrent();
  if (m_Memory.GetNext() == nullptr) return nullptr;
  p_pDirectory->Add(record);
  ++m_ullEntries;
  return &p_pDirectory->m_aItems[p_pDirectory->m_aItems.GetLength() - 1];
}

uint64_t State::GetMemoryUsage() const {
  // A kind wider than an entry holds keeps its digests in the levels' side stores:
  // about one digest per entry.
  const uint32_t words = ChecksumKindOf(m_cType).nWords;
  const uint64_t wide = words > Directory::kInlineHashWords ? m_ullEntries * words * sizeof(uint32_t) : 0;
  return m_Memory.GetCommittedBytes() + m_ullEntries * sizeof(Directory::stcItem) + wide;
}

}  // namespace Quillet
