/*
 * Opens one regular file by UTF-16 path for reading from start to end, reporting Win32 codes
 * mapped from errno.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Errors.h"
#include "platform/Utf.h"

namespace Quillet {

InputFile::~InputFile() {
  if (m_nFd >= 0) ::close(m_nFd);
}

uint32_t InputFile::Open(const char16_t* p_strPath) {
  std::string path = Utf16ToUtf8(p_strPath);
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Win32FromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    uint32_t code = Win32FromErrno(errno);
    ::close(fd);
    return code;
  }
  // A directory, FIFO or device is refused here, after the non-blocking open.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  // Once the file is known to be regular, O_NONBLOCK is cleared; a failed F_GETFL leaves it set
  // and the open still succeeds.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_nFd = fd;
  m_ullSize = static_cast<uint64_t>(st.st_size);
  return ERROR_SUCCESS;
}

uint32_t InputFile::Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) {
  *p_pnRead = 0;
  if (m_nFd < 0) return ERROR_INVALID_PARAMETER;
  for (;;) {
    ssize_t n = ::read(m_nFd, p_pBuffer, p_nBytes);
    if (n >= 0) {
      *p_pnRead = static_cast<size_t>(n);
      return ERROR_SUCCESS;
    }
    // An interrupted read is retried.
    if (errno != EINTR) return Win32FromErrno(errno);
  }
}

}  // namespace Quillet
