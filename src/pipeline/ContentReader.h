// Reads one entry's content for its checksum, chunk by chunk, by the rules of a scan:
// a regular file is read to its end and must have exactly the size its record lists
// (a different size when it is opened fails at once); a link's content is its target
// text; a special file (system bit) is never opened and counts as empty. Once the rest
// of a file fits the chunk, one byte more than the rest is asked for, so a read that
// comes back short at the listed size ends the file: a small file takes one read.
// Used by the calculator's own reads and by the workers' lanes alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/DescriptorLimit.h"
#include "platform/Files.h"
#include "platform/WinTypes.h"

namespace Quillet {

class ContentReader {
 public:
  enum class Step { More, Done, Failed };

  // Opens the entry p_strName inside p_pDirectory (or the full path p_strName when
  // p_pDirectory is null) whose record is p_pData. False when it cannot be read. An
  // open that fails for lack of descriptors is tried again as others are released
  // (DescriptorLimit.h), unless p_bWaitForDescriptor is false: then it fails at once
  // and LacksDescriptor tells so, for a caller that holds files it can close first.
  bool Open(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, const _WIN32_FIND_DATA_EXW* p_pData,
            bool p_bFollowLink, bool p_bWaitForDescriptor = true);
  bool LacksDescriptor() const { return m_hrOpen == kTooManyOpenFiles; }
  bool IsOpen() const { return m_file.IsOpen(); }
  // Reads the next piece, up to p_nSize bytes, into p_pBuffer; *p_pnRead is its length.
  // More: further pieces follow; Done: the content is complete and of the listed size
  // (the piece may be empty); Failed: a read failed or the size is not the listed one.
  // A link's text needs a buffer longer than the text.
  Step Read(unsigned char* p_pBuffer, size_t p_nSize, size_t* p_pnRead);
  void Close() { m_file.Close(); }

  uint64_t GetExpected() const { return m_ullExpected; }
  // Why the entry could not be read, after Open or Read failed: the system's status of
  // the open or read, or for content of another size than listed (a file that changed
  // while it was scanned) ERROR_HANDLE_EOF when it is shorter and ERROR_MORE_DATA
  // when it is longer.
  HRESULT GetFailure() const { return m_hrFailure; }

 private:
  static constexpr HRESULT kShorter = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
  static constexpr HRESULT kLonger = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
  Step Fail(HRESULT p_hrFailure) {
    m_hrFailure = p_hrFailure;
    return Step::Failed;
  }

  enum class Kind { File, Link, Special };
  Kind m_kind = Kind::File;
  const DirectoryHandle* m_pDirectory = nullptr;
  const char16_t* m_strName = nullptr;
  FileReader m_file;
  HRESULT m_hrOpen = S_OK;
  HRESULT m_hrFailure = S_OK;
  uint64_t m_ullExpected = 0;
  uint64_t m_ullTotal = 0;
  bool m_bEnd = false;
};

}  // namespace Quillet
