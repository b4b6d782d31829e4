// Visits every entry of a snapshot depth first: roots in order, entries in Directory
// order, each directory before its contents. The walk keeps its own stack on the heap,
// so any depth of tree is safe. A visitor that takes a third argument is given the
// entry's path below its root (EntryPath) as well.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "scan/ChecksumKind.h"
#include "scan/Entry.h"
#include "scan/EntryPath.h"
#include "scan/LevelCursor.h"
#include "scan/State.h"

namespace Quillet {

// p_root(root id) is called before each root's entries, p_visit(root id, entry) or
// p_visit(root id, entry, path) for each entry; either returns false to stop, and
// WalkState then returns false.
// The paths are built in p_path, in its form.
template <typename RootVisitor, typename Visitor>
bool WalkState(const State& p_state, RootVisitor&& p_root, Visitor&& p_visit, EntryPath& p_path) {
  constexpr bool kWithPath = std::is_invocable_v<Visitor, uint32_t, const Entry&, const EntryPath&>;
  struct Frame {
    LevelCursor cursor;
    EntryPath::Span path;  // where the level's path lies
  };
  const uint32_t words = ChecksumKindOf(p_state.m_cType).nWords;
  std::vector<Frame> stack;
  Entry entry;
  for (uint32_t root = 0; root < p_state.m_aCheckItems.GetLength(); ++root) {
    if (!p_root(root)) return false;
    const Directory* top = p_state.m_aCheckItems[root].pDirectory;
    if (top != nullptr) stack.push_back({LevelCursor(top, words), {}});
    while (!stack.empty()) {
      if (!stack.back().cursor.Next(entry)) {
        stack.pop_back();
        continue;
      }
      EntryPath::Span below;
      if constexpr (kWithPath) {
        below = p_path.Enter(stack.back().path, entry);
        if (!p_visit(root, static_cast<const Entry&>(entry), static_cast<const EntryPath&>(p_path))) return false;
      } else {
        if (!p_visit(root, static_cast<const Entry&>(entry))) return false;
      }
      if (entry.IsDirectory() && entry.pDirectory != nullptr) stack.push_back({LevelCursor(entry.pDirectory, words), below});
    }
  }
  return true;
}

template <typename RootVisitor, typename Visitor>
bool WalkState(const State& p_state, RootVisitor&& p_root, Visitor&& p_visit) {
  EntryPath path;
  return WalkState(p_state, p_root, p_visit, path);
}

template <typename Visitor>
bool WalkState(const State& p_state, Visitor&& p_visit) {
  return WalkState(p_state, [](uint32_t) { return true; }, p_visit);
}

}  // namespace Quillet
