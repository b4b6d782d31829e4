// File services of the scan and of Load-Data: the attributes of a path, and reading a
// file's content (a regular file's bytes, a link's target text). An entry is named
// either relative to an open directory (a DirectoryHandle and the entry's name, the
// way a walk and its workers reach entries) or, without a directory, by its full
// path. Paths are UTF-16; statuses are HRESULTs. Paths longer than the system's path
// limit are opened piecewise, so every path that fits a find record can be reached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Directories.h"
#include "platform/FileHandle.h"
#include "platform/WinTypes.h"

namespace Quillet {

// The attributes of a path, following a link (the path of a root): S_OK or the
// failure's status. p_pMeta, when given, takes what the system gave beyond them.
HRESULT GetFileAttributesExW(const char16_t* p_strPath, WIN32_FILE_ATTRIBUTE_DATA* p_pData,
                             ENTRY_METADATA* p_pMeta = nullptr);
// The attribute word, or INVALID_FILE_ATTRIBUTES on failure.
uint32_t GetFileAttributesW(const char16_t* p_strPath);

// A regular file opened for reading its content. Without p_bFollowLink the open fails
// when the entry itself is a link. Anything but a regular file is refused with
// ERROR_ACCESS_DENIED, and the open never blocks on a FIFO or a device on the way. A
// missing file is ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when a directory on
// the way is missing. One reader belongs to one thread; several readers may read
// entries of the same directory at once.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens p_strName inside p_pDirectory, or the full path p_strName when
  // p_pDirectory is null.
  HRESULT Open(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, bool p_bFollowLink = false);
  HRESULT Open(const char16_t* p_strPath, bool p_bFollowLink = false) {
    return Open(nullptr, p_strPath, p_bFollowLink);
  }
  // Reads up to p_nBytes; *p_pnRead = 0 at the end of the file.
  HRESULT Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead);
  // Reads up to p_nBytes from p_ullOffset on, leaving the place Read goes on from
  // where it was.
  HRESULT ReadAt(uint64_t p_ullOffset, void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead);
  void Close();
  bool IsOpen() const { return m_hFile != FileHandle::Invalid; }
  // The size when the file was opened.
  uint64_t GetSize() const { return m_ullSize; }

 private:
  FileHandle m_hFile = FileHandle::Invalid;
  uint64_t m_ullSize = 0;
};

// The target text of the link p_strName inside p_pDirectory (or at the full path
// p_strName when p_pDirectory is null), as the system's bytes, into p_pBuffer of
// p_nSize bytes (no terminator). *p_pnLength is the text's length; a text that fills
// the whole buffer may have been cut.
HRESULT ReadLink(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, void* p_pBuffer, size_t p_nSize,
                 size_t* p_pnLength);

}  // namespace Quillet
