#include "scan/State.h"

#include <memory>
#include <vector>

#include "foundation/OStringFunctions.h"
#include "platform/VirtualMemory.h"

#include "scan/ChecksumKind.h"
#include "scan/PackedLevel.h"

namespace Quillet {

State::State() : m_Memory(0x4000000, 0x100000) {}

State::State(PackedOnly) : m_Memory(ODirectoryParserMemory<_WIN32_FIND_DATA_EXW>::NoRegion()) {}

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
  m_ulMetadata |= record->meta.ulBits;
  p_pDirectory->Add(record);
  ++m_ullEntries;
  return &p_pDirectory->m_aItems[p_pDirectory->m_aItems.GetLength() - 1];
}

void State::PackLevel(Directory& p_level, PackedLevelWriter& p_writer) {
  const uint32_t words = ChecksumKindOf(m_cType).nWords;
  try {
    for (uint32_t k = 0; k < p_level.m_aItems.GetLength(); ++k) {
      const Directory::stcItem& item = p_level.m_aItems[k];
      const _WIN32_FIND_DATA_EXW* data = item.pFindData;
      p_writer.Add(*reinterpret_cast<const WIN32_FILE_ATTRIBUTE_DATA*>(data), data->cFileName,
                   OStringFunctions::Length(data->cFileName), RecordHoldsPath(data), Directory::HashWords(item, words),
                   item.pDirectory, &data->meta, data->abSecurity);
    }
    p_writer.Finish(p_level, m_Packed);
  } catch (...) {
    // The level stays as it was, in the open form.
    p_writer.Discard();
    throw;
  }
}

namespace {

constexpr uint64_t kLargeScanEntries = 1000000;

}  // namespace

void State::Pack() {
  PackedLevelWriter writer(ChecksumKindOf(m_cType).nWords);
  std::vector<Directory*> pending;
  for (uint32_t i = 0; i < m_aCheckItems.GetLength(); ++i)
    if (m_aCheckItems[i].pDirectory != nullptr) pending.push_back(m_aCheckItems[i].pDirectory);
  // A level packed during the scan has had its whole subtree packed before it.
  while (!pending.empty()) {
    Directory* level = pending.back();
    pending.pop_back();
    if (level->GetPacked() != nullptr) continue;
    for (uint32_t k = 0; k < level->m_aItems.GetLength(); ++k)
      if (level->m_aItems[k].pDirectory != nullptr) pending.push_back(level->m_aItems[k].pDirectory);
    PackLevel(*level, writer);
  }
  // Every record the arena held is in a packed level now. The open levels' arrays went
  // back to the heap; after a large scan (tens of megabytes of them) the heap gives
  // them back to the system.
  m_Memory.Release();
  if (m_ullEntries >= kLargeScanEntries) ReturnFreeHeapMemory();
}

uint64_t State::GetMemoryUsage() const {
  // Packed levels are counted as they are. The open levels hold an entry per record,
  // and a kind wider than an entry holds keeps its digests in the levels' side stores:
  // about one digest per entry.
  if (m_Packed.GetBytes() != 0) return m_Memory.GetCommittedBytes() + m_Packed.GetBytes();
  const uint32_t words = ChecksumKindOf(m_cType).nWords;
  const uint64_t wide = words > Directory::kInlineHashWords ? m_ullEntries * words * sizeof(uint32_t) : 0;
  return m_Memory.GetCommittedBytes() + m_ullEntries * sizeof(Directory::stcItem) + wide;
}

}  // namespace Quillet
