// A file opened for reading as a whole, from start to end, with its size known up
// front: the checksum file that Load-Data reads. Only regular files are opened (a
// link is followed); a directory, FIFO or device is refused, so an open never blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillet {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // 0 or the Win32 code of the failed open (ERROR_ACCESS_DENIED for anything but a
  // regular file).
  uint32_t Open(const char16_t* p_strPath);
  // The size when the file was opened.
  uint64_t GetSize() const { return m_ullSize; }
  // Reads up to p_nBytes; *p_pnRead = 0 at the end. 0 or a Win32 code.
  uint32_t Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead);

 private:
  int m_nFd = -1;
  uint64_t m_ullSize = 0;
};

}  // namespace Quillet
