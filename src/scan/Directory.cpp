#include "scan/Directory.h"

#include <memory>
#include <vector>

namespace Quillet {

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
}

void Directory::Add(_WIN32_FIND_DATA_EXW* p_pData) {
  std::unique_ptr<Directory> child;
  if (FindDataIsDirectory(p_pData)) child = std::make_unique<Directory>();
  m_aItems.Add(stcItem(p_pData, child.get()));
  child.release();
}

}  // namespace Quillet
