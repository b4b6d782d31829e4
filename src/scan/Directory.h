// One directory level of a snapshot: its entries, held by value and sorted into the
// entry order once the level is complete. An entry points at its find record in the
// arena and owns the child Directory of a directory entry.
#pragma once

#include <cstdint>

#include "foundation/OArray.h"
#include "platform/WinTypes.h"

namespace Quillet {

class Directory {
 public:
  struct stcItem {
    stcItem() = default;
    stcItem(_WIN32_FIND_DATA_EXW* p_pData, Directory* p_pDirectory)
        : pFindData(p_pData), pDirectory(p_pDirectory) {}

    _WIN32_FIND_DATA_EXW* pFindData = nullptr;
    Directory* pDirectory = nullptr;
    uint32_t aulHash[4] = {0, 0, 0, 0};
  };

  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  // Deletes the whole subtree without recursion, so any depth is safe.
  ~Directory();

  // Appends an entry for the record; a directory record gets a new empty child.
  void Add(_WIN32_FIND_DATA_EXW* p_pData);

  OArray<stcItem> m_aItems;
};

static_assert(sizeof(Directory::stcItem) == 32);

}  // namespace Quillet
