// Visits every entry of a snapshot depth first: roots in order, entries in Directory
// order, each directory before its contents. The walk keeps its own stack on the heap,
// so any depth of tree is safe.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/State.h"

namespace Quillet {

// p_root(root id) is called before each root's entries, p_visit(root id, entry) for
// each entry; either returns false to stop, and WalkState then returns false.
template <typename RootVisitor, typename Visitor>
bool WalkState(const State& p_state, RootVisitor&& p_root, Visitor&& p_visit) {
  struct Frame {
    const Directory* pDirectory;
    uint32_t nIndex;
  };
  std::vector<Frame> stack;
  for (uint32_t root = 0; root < p_state.m_aCheckItems.GetLength(); ++root) {
    if (!p_root(root)) return false;
    const Directory* top = p_state.m_aCheckItems[root].pDirectory;
    if (top != nullptr) stack.push_back({top, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.nIndex >= frame.pDirectory->m_aItems.GetLength()) {
        stack.pop_back();
        continue;
      }
      const Directory::stcItem& item = frame.pDirectory->m_aItems[frame.nIndex++];
      if (!p_visit(root, item)) return false;
      if (FindDataIsDirectory(item.pFindData) && item.pDirectory != nullptr) stack.push_back({item.pDirectory, 0});
    }
  }
  return true;
}

template <typename Visitor>
bool WalkState(const State& p_state, Visitor&& p_visit) {
  return WalkState(p_state, [](uint32_t) { return true; }, p_visit);
}

}  // namespace Quillet
