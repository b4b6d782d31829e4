#include "checksumfile/ChecksumFileReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "checksumfile/DigestTap.h"
#include "checksumfile/Seal.h"
#include "checksumfile/Sections.h"
#include "checksumfile/StoredNames.h"
#include "platform/PlatformConfig.h"
#include "platform/VirtualMemory.h"
#include "scan/ChecksumKind.h"
#include "scan/EntryPath.h"
#include "scan/PackedLevel.h"

namespace Quillet {

namespace {

constexpr uint64_t kLargeLoadBytes = 8u << 20;

constexpr HRESULT kTruncated = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
constexpr HRESULT kInvalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr HRESULT kOutOfMemory = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);

// A stored string of p_nUnits units is sound when its last unit is the NUL and no unit
// before it is; those units take the system's form in the same pass.
bool ToSystemForm(char16_t* p_str, uint32_t p_nUnits) {
  return p_str[p_nUnits - 1] == 0 && FromStoredNameWithoutNul(p_str, p_nUnits - 1);
}

class Reader {
 public:
  Reader(InputBuffer& p_in, State& p_state)
      : m_in(p_in), m_state(p_state), m_pName(std::make_unique<char16_t[]>(FIND_DATA_NAME_CAPACITY)) {}

  HRESULT Run() {
    char16_t kind = 0;
    uint32_t roots = 0;
    if (!m_in.Get(&kind, 2) || !m_in.GetUInt32(&roots)) return Truncated();
    m_state.m_cType = kind;
    m_ulWords = ChecksumKindOf(kind).nWords;
    // A root takes at least its length, one NUL unit and an entry count.
    if (roots > m_in.GetRemaining() / 10) return Truncated();
    for (uint32_t r = 0; r < roots; ++r) {
      HRESULT code = ReadRoot();
      if (code != S_OK) return code;
    }
    // What follows the last root is the file's optional sections.
    return ReadSections(m_in, m_state);
  }

 private:
  // A block being read: its level, the entries still to come, where the level's path
  // lies in m_path. The level's entries are packed as they come, by the writer of the
  // block's depth, and handed to the level when the block is complete.
  struct Frame {
    Directory* pDirectory;
    uint32_t nLeft;
    EntryPath::Span path;
  };

  HRESULT Truncated() const { return m_in.GetError() != S_OK ? m_in.GetError() : kTruncated; }

  HRESULT ReadRoot() {
    uint32_t length = 0;
    if (!m_in.GetUInt32(&length)) return Truncated();
    if (length == 0) return kInvalid;
    if (length > m_in.GetRemaining() / 2) return Truncated();
    OString<char16_t> path;
    char16_t* buffer = path.GetBuffer(length);
    if (!m_in.Get(buffer, static_cast<size_t>(length) * 2)) return Truncated();
    if (!ToSystemForm(buffer, length)) return kInvalid;
    path.ReleaseBuffer(length - 1);
    Directory* directory = new Directory();
    m_state.AppendRoot(1, path, directory);
    return ReadTree(directory);
  }

  // Reads the entry count of a block and, when it has entries, stacks the block with
  // where its path lies.
  HRESULT OpenBlock(Directory* p_pDirectory, EntryPath::Span p_path) {
    uint32_t count = 0;
    if (!m_in.GetUInt32(&count)) return Truncated();
    if (count > m_in.GetRemaining() / kMinimumEntryBytes) return Truncated();
    if (count == 0) return S_OK;
    if (m_aWriters.size() <= m_stack.size()) m_aWriters.push_back(std::make_unique<PackedLevelWriter>(m_ulWords));
    m_stack.push_back({p_pDirectory, count, p_path});
    return S_OK;
  }

  // Where the entry's name lies in its stored path (p_nLength units at p_str): after
  // its level's path and a separator, or else the whole path, which the entry then
  // keeps as its name (*p_pbHoldsPath).
  uint32_t NameStart(const char16_t* p_str, uint32_t p_nLength, EntryPath::Span p_level, bool* p_pbHoldsPath) const {
    const uint32_t level = p_level.nLength;
    *p_pbHoldsPath = false;
    if (level == 0) return 0;
    if (p_nLength > level + 1 && p_str[level] == kPathSeparator &&
        std::memcmp(p_str, m_path.At(p_level), static_cast<size_t>(level) * 2) == 0)
      return level + 1;
    *p_pbHoldsPath = true;
    return 0;
  }

  HRESULT ReadTree(Directory* p_pRoot) {
    HRESULT code;
    try {
      code = OpenBlock(p_pRoot, {});
      while (code == S_OK && !m_stack.empty()) {
        Frame& frame = m_stack.back();
        if (frame.nLeft == 0) {
          m_aWriters[m_stack.size() - 1]->Finish(*frame.pDirectory, m_state.m_Packed);
          m_stack.pop_back();
          continue;
        }
        --frame.nLeft;
        code = ReadEntry(*m_aWriters[m_stack.size() - 1], frame.path);
      }
    } catch (const std::bad_alloc&) {
      code = kOutOfMemory;
    }
    // The levels of a tree that was not read to its end own the levels below their
    // entries until they are complete: those are deleted with the packing left.
    for (size_t depth = 0; depth < m_stack.size(); ++depth) m_aWriters[depth]->Abandon();
    m_stack.clear();
    return code;
  }

  HRESULT ReadEntry(PackedLevelWriter& p_level, EntryPath::Span p_levelPath) {
    WIN32_FILE_ATTRIBUTE_DATA head;
    uint32_t units = 0;
    if (!m_in.Get(&head, sizeof head) || !m_in.GetUInt32(&units)) return Truncated();
    if (units == 0 || units > FIND_DATA_NAME_CAPACITY) return kInvalid;
    if (units > m_in.GetRemaining() / 2) return Truncated();
    char16_t* stored = m_pName.get();
    if (!m_in.Get(stored, static_cast<size_t>(units) * 2)) return Truncated();
    if (!ToSystemForm(stored, units)) return kInvalid;
    const uint32_t length = units - 1;
    bool holdsPath;
    const uint32_t start = NameStart(stored, length, p_levelPath, &holdsPath);
    const char16_t* name = stored + start;
    ++m_state.m_ullEntries;
    if ((head.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // Only a directory's path is kept: its entries' stored paths continue it.
      const EntryPath::Span path = m_path.Enter(p_levelPath, name, length - start, holdsPath);
      auto child = std::make_unique<Directory>();
      p_level.Add(head, name, length - start, holdsPath, nullptr, child.get());
      return OpenBlock(child.release(), path);
    }
    uint32_t aulWords[kMaxChecksumWords];
    if (m_ulWords != 0 && !m_in.Get(aulWords, m_ulWords * 4)) return Truncated();
    p_level.Add(head, name, length - start, holdsPath, aulWords, nullptr);
    return S_OK;
  }

  InputBuffer& m_in;
  State& m_state;
  uint32_t m_ulWords = 0;
  std::vector<Frame> m_stack;
  std::vector<std::unique_ptr<PackedLevelWriter>> m_aWriters;  // one per depth, reused
  std::unique_ptr<char16_t[]> m_pName;  // the stored path of the entry being read
  EntryPath m_path;
};

}  // namespace

namespace {

HRESULT ReadFile(ByteSource& p_source, std::unique_ptr<State>& p_pResult) {
  // A file that ends in a seal is read up to it, and only if the seal's CRC agrees with
  // every byte before it; a marker whose length or CRC disagrees refuses the file.
  const uint64_t size = p_source.GetSize();
  uint8_t trailer[kSealBytes];
  stcSeal seal{};
  bool sealed = false;
  if (size >= kSealBytes) {
    HRESULT code = p_source.ReadTail(trailer, kSealBytes);
    if (code != S_OK) return code;
    sealed = ParseSeal(trailer, &seal);
    if (sealed && seal.ullBodyLength != size - kSealBytes) return kInvalid;
  }
  const uint64_t body = sealed ? seal.ullBodyLength : size;
  // The file's SHA-256 is taken as it is read, on a thread of its own beside the
  // parsing. The tap outlives the buffer, which lends it the bytes in place.
  DigestTap tap;
  InputBuffer in(p_source, body, sealed);
  in.SetTap(tap);
  std::unique_ptr<State> state;
  HRESULT code;
  try {
    // A loaded snapshot is packed as it is read and never takes a record.
    state = std::make_unique<State>(State::PackedOnly());
    state->m_pOrigin = std::make_unique<FileOrigin>();
    state->m_pOrigin->bSealed = sealed;
    code = Reader(in, *state).Run();
  } catch (const std::bad_alloc&) {
    state.reset();
    code = kOutOfMemory;
  }
  if (code == kStreamCancelled) return code;
  if (sealed) {
    // A damaged sealed file is invalid data, whatever the damage made of its fields.
    if (code != S_OK && !in.Skip()) return code;
    in.GetCrc().Update(trailer, kSealCoveredBytes);
    if (in.GetCrc().Get() != seal.ulCrc) return kInvalid;
  }
  if (code != S_OK) return code;
  FileOrigin& origin = *state->m_pOrigin;
  in.DigestBefore(body, origin.abDigest);
  if (sealed) {
    tap.Add(trailer, kSealBytes);
    tap.Current(origin.abDigest);
  }
  p_pResult = std::move(state);
  return S_OK;
}

}  // namespace

HRESULT ReadChecksumFile(ByteSource& p_source, std::unique_ptr<State>& p_pResult) {
  const HRESULT code = ReadFile(p_source, p_pResult);
  // What the reading held for a while (the levels' packing buffers, the digest's
  // thread) went back to the heap between the levels, which stay: the heap gives the
  // pages it can back to the system. That walks the whole heap, which costs a host
  // like pwsh milliseconds: worth it only after a large file.
  if (p_source.GetSize() >= kLargeLoadBytes) ReturnFreeHeapMemory();
  return code;
}

}  // namespace Quillet
