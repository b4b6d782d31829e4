// A directory's entries read once and replayed later, possibly on another thread.
// Record reads an open directory through a DirectoryReader to its end and keeps each
// entry (the 36-byte attribute head and the UTF-16 name) packed in one growing buffer,
// together with the status that ended the read: S_FALSE at the end of the directory,
// or the error the reader met at that position. Next replays the entries in the order
// read and then that status, exactly as DirectoryReader::Next delivered them, so an
// enumerator over the listing gives the same entries, names and errors as one over
// the live directory.
//
// A listing is written by one thread; once recorded it may be handed to another,
// which replays it. A failed allocation throws std::bad_alloc, like the foundation's
// other containers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Directories.h"
#include "platform/WinTypes.h"

namespace Quillet {

class DirectoryListing {
 public:
  DirectoryListing() = default;
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // Reads p_directory from its first entry through p_reader (whose buffers are
  // reused) in place of what the listing held. Once *p_pbCancel turns true, or
  // *p_pStopping (asked every kStopInterval entries) answers true, the read ends
  // early with ERROR_CANCELLED as its status; so does it once the entries would take
  // more than p_nMaxBytes, which the listing's capacity then never exceeds.
  void Record(DirectoryReader& p_reader, const DirectoryHandle& p_directory,
              const std::atomic<bool>* p_pbCancel = nullptr, const std::function<bool()>* p_pStopping = nullptr,
              size_t p_nMaxBytes = SIZE_MAX);
  static constexpr uint32_t kStopInterval = 256;

  // The entry at *p_pnPosition (0 for the first) with S_OK, and the position moves
  // on; past the last entry the status that ended the read, again on every call. The
  // entry's name points into the listing and stays valid while the listing is kept.
  HRESULT Next(size_t* p_pnPosition, DirectoryEntry* p_pEntry) const;

  uint32_t GetCount() const { return m_nCount; }
  HRESULT GetEnd() const { return m_hEnd; }
  // Bytes of memory the listing holds.
  size_t GetCapacity() const { return m_nCapacity; }

 private:
  // How one entry is stored: the head, the name's length, the metadata, then the
  // name's units.
  struct Head {
    WIN32_FILE_ATTRIBUTE_DATA data;
    uint32_t nNameLength;
    ENTRY_METADATA meta;
  };

  // False, holding nothing more, when the entry would take the listing past
  // p_nMaxBytes.
  bool Append(const DirectoryEntry& p_entry, size_t p_nMaxBytes);

  uint8_t* m_pBuffer = nullptr;
  size_t m_nCapacity = 0;
  size_t m_nSize = 0;
  uint32_t m_nCount = 0;
  HRESULT m_hEnd = S_FALSE;
};

}  // namespace Quillet
