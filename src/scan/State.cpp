#include "scan/State.h"

#include <memory>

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

uint64_t State::GetMemoryUsage() const {
  return m_Memory.GetCommittedBytes() + m_ullEntries * sizeof(Directory::stcItem);
}

}  // namespace Quillet
