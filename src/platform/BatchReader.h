// Reads many small regular files whole at once, each named inside an open directory,
// where the system can batch the opens, reads and closes of many files into one call.
// A file comes back read only when it was opened as a regular file and held exactly
// the size its record lists; every other file (it could not be opened, its size
// differs, a read failed, or the system offers no batching) is left to the ordinary
// reading (FileReader), which reports why. So a batch never changes an outcome, only
// how many system calls it takes.
//
// The environment variable QUILLET_BATCH_READS=off turns batching off, so benchmarks
// can set it beside the plain calls.
//
// One reader belongs to one thread, which it sets its resources up on at its first
// batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Directories.h"

namespace Quillet {

class BatchReader {
 public:
  static constexpr size_t kMaxFiles = 64;

  struct stcFile {
    const DirectoryHandle* pDirectory = nullptr;  // the entry's directory, open
    const char16_t* strName = nullptr;            // the entry inside it: one component
    uint64_t ullExpected = 0;                     // the size its record lists
    unsigned char* pBuffer = nullptr;             // room for ullExpected + 1 bytes
    bool bRead = false;                           // out: read whole, of the listed size
  };

  BatchReader();
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // Reads up to kMaxFiles files; marks each one read whole with bRead.
  void Read(stcFile* p_aFiles, size_t p_nCount);
  // False once the reader knows batching is not to be had here: every file is left to
  // the ordinary reading then, and callers may skip preparing batches.
  bool IsAvailable() const;

 private:
  struct Ring;
  std::unique_ptr<Ring> m_pRing;
};

}  // namespace Quillet
