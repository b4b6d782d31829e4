// The file-system services of the scan: reading a directory's entries with their
// find-record attributes, the attributes of a root path, and reading a file's content
// (a regular file's bytes, a link's target text). Paths are UTF-8 bytes; statuses are
// HRESULTs built from the errno table. Paths longer than the system's path limit are
// opened piecewise, so every path that fits a find record can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace Quillet {

// One entry as a directory read delivers it: the 36-byte attribute head and the
// name's bytes, which stay valid until the next call on the reader.
struct DirectoryEntry {
  WIN32_FILE_ATTRIBUTE_DATA data;
  const char* pName;
  size_t nNameLength;
};

// Directories kept open during a deep walk, so that a deep level is opened relative to
// a near ancestor instead of by resolving its whole path again: an ancestor is kept
// each time the path has grown by kAnchorSpacing bytes, and dropped once the walk
// leaves it. Holds at most (longest path / kAnchorSpacing) handles. The first directory
// opened is the walk's root, which may be reached through a link; every later one was
// listed as a directory, and one that has become a link since is refused, not followed.
class DirectoryAnchors {
 public:
  static constexpr size_t kAnchorSpacing = 1024;

  DirectoryAnchors() = default;
  ~DirectoryAnchors();
  DirectoryAnchors(const DirectoryAnchors&) = delete;
  DirectoryAnchors& operator=(const DirectoryAnchors&) = delete;

 private:
  friend class DirectoryReader;
  int Open(const char* p_strPath, int p_nFlags);

  struct Anchor {
    std::string strPath;
    int nFd;
  };
  std::vector<Anchor> m_aAnchors;
  bool m_bRootOpened = false;
};

// An open directory. Entries are not followed: a link is reported as a link.
class DirectoryReader {
 public:
  DirectoryReader() = default;
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Opens the directory (following a link); S_OK or an error status, where a missing
  // directory is ERROR_PATH_NOT_FOUND. With p_pAnchors the directory is reached
  // through (and may become) one of the walk's anchors.
  HRESULT Open(const char* p_strPath, DirectoryAnchors* p_pAnchors = nullptr);
  // S_OK with the next entry, S_FALSE at the end, or an error status. "." and ".."
  // are never delivered; an entry that vanished since the directory listed it is
  // skipped.
  HRESULT Next(DirectoryEntry* p_pEntry);
  // Closes the directory; the read buffer is kept for the next Open.
  void Close();
  bool IsOpen() const { return m_nFd >= 0; }

 private:
  int m_nFd = -1;
  char* m_pBuffer = nullptr;
  size_t m_nFill = 0;
  size_t m_nPos = 0;
};

// The attributes of a path, following a link (the path of a root).
// INVALID_FILE_ATTRIBUTES, or false, on failure; *p_pulError then holds the Win32 code.
uint32_t GetFileAttributesA(const char* p_strPath, uint32_t* p_pulError = nullptr);
bool GetFileAttributesExA(const char* p_strPath, WIN32_FILE_ATTRIBUTE_DATA* p_pData, uint32_t* p_pulError = nullptr);
uint32_t GetFileAttributesW(const char16_t* p_strPath, uint32_t* p_pulError = nullptr);
bool GetFileAttributesExW(const char16_t* p_strPath, WIN32_FILE_ATTRIBUTE_DATA* p_pData,
                          uint32_t* p_pulError = nullptr);

// A regular file opened for reading its content. Without p_bFollowLink the open fails
// when the path itself is a link. Anything but a regular file is refused with
// ERROR_ACCESS_DENIED, and the open never blocks on a FIFO or a device on the way.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  HRESULT Open(const char* p_strPath, bool p_bFollowLink = false);
  // Reads up to p_nBytes; *p_pnRead = 0 at the end of the file.
  HRESULT Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead);
  void Close();
  // The size when the file was opened.
  uint64_t GetSize() const { return m_ullSize; }

 private:
  int m_nFd = -1;
  uint64_t m_ullSize = 0;
};

// The target text of the link at p_strPath, into p_pBuffer of p_nSize bytes (no
// terminator). *p_pnLength is the text's length; a text that fills the whole buffer
// may have been cut.
HRESULT ReadLink(const char* p_strPath, char* p_pBuffer, size_t p_nSize, size_t* p_pnLength);

}  // namespace Quillet
