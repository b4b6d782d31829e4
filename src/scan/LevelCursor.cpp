/*
 * Fills an Entry from an open-form record: head, name and metadata come from the arena's find
 * record, and the checksum words from Directory::HashWords.
 */
#include "scan/LevelCursor.h"

#include <cstring>

#include "foundation/OStringFunctions.h"

namespace Quillet {

void LevelCursor::FromRecord(const Directory::stcItem& p_item, Entry& p_entry) const {
  const _WIN32_FIND_DATA_EXW* data = p_item.pFindData;
  std::memcpy(&p_entry.head, data, sizeof p_entry.head);
  p_entry.pName = data->cFileName;
  p_entry.nNameLength = OStringFunctions::Length(data->cFileName);
  p_entry.bHoldsPath = RecordHoldsPath(data);
  p_entry.meta = data->meta;
  // Without the security bit, p_entry keeps whatever digest it held before.
  if ((data->meta.ulBits & kMetadataSecurity) != 0) std::memcpy(p_entry.abSecurity, data->abSecurity, kSecurityDigestBytes);
  p_entry.pDirectory = p_item.pDirectory;
  if (m_nWords != 0) std::memcpy(p_entry.aulWords, Directory::HashWords(p_item, m_nWords), m_nWords * sizeof(uint32_t));
}

}  // namespace Quillet
