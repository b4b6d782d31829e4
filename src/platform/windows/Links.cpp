/*
 * Reads an entry's reparse data without following it and turns it into the link's text. For a
 * symbolic link or a mount point the printable name is taken, or the substitute name when no
 * printable name is stored. Any other tag, or data too short for the names' table, yields the raw
 * data bytes as they are. The names are copied as their stored UTF-16 bytes, not converted.
 */
#include "platform/windows/Links.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/windows/Win32.h"

#include <winioctl.h>

namespace Quillet {
namespace Win32 {

namespace {

// The reparse data buffer of the two link kinds; user-mode headers do not declare it.
struct ReparseHeader {
  DWORD ulTag;
  WORD nDataLength;
  WORD nReserved;
};
struct LinkNames {
  WORD nSubstituteOffset;
  WORD nSubstituteLength;
  WORD nPrintOffset;
  WORD nPrintLength;
};
// FSCTL_GET_REPARSE_POINT returns at most this much, so one buffer holds any entry's data.
constexpr size_t kMaxReparseData = 16 * 1024;

}  // namespace

HRESULT ReadReparseText(const std::wstring& p_strPath, std::string* p_pBytes) {
  ScopedHandle file(::CreateFileW(p_strPath.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return LastErrorStatus();
  auto buffer = std::make_unique<unsigned char[]>(kMaxReparseData);
  DWORD returned = 0;
  if (!::DeviceIoControl(file.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.get(), kMaxReparseData, &returned,
                         nullptr))
    return LastErrorStatus();
  if (returned < sizeof(ReparseHeader)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  ReparseHeader header;
  std::memcpy(&header, buffer.get(), sizeof(header));
  const unsigned char* data = buffer.get() + sizeof(header);
  // The header's length is believed only as far as the bytes actually returned.
  const size_t dataLength = std::min<size_t>(header.nDataLength, returned - sizeof(header));
  // A symbolic link carries a flags word between the names' table and the names.
  size_t namesAt = 0;
  if (header.ulTag == IO_REPARSE_TAG_SYMLINK) namesAt = sizeof(LinkNames) + sizeof(DWORD);
  if (header.ulTag == IO_REPARSE_TAG_MOUNT_POINT) namesAt = sizeof(LinkNames);
  if (namesAt == 0 || dataLength < namesAt) {
    p_pBytes->assign(reinterpret_cast<const char*>(data), dataLength);
    return S_OK;
  }
  LinkNames names;
  std::memcpy(&names, data, sizeof(names));
  // Offsets count bytes from the end of the names' table (and the symbolic link's flags word), so
  // namesAt is added below.
  size_t offset = names.nPrintOffset, length = names.nPrintLength;
  if (length == 0) {
    offset = names.nSubstituteOffset;
    length = names.nSubstituteLength;
  }
  // A name reaching past the data is refused; for example namesAt 12, offset 20 and length 40 need
  // a dataLength of at least 72.
  if (namesAt + offset + length > dataLength) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  p_pBytes->assign(reinterpret_cast<const char*>(data + namesAt + offset), length);
  return S_OK;
}

}  // namespace Win32
}  // namespace Quillet
