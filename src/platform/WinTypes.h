// The Windows-shaped values the engine works with on every platform: status codes,
// Win32 error codes, attribute bits, file times and the find record. The POSIX
// implementation of the platform layer produces exactly these values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillet {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Win32 error codes used by the engine.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_DATA = 13;
constexpr uint32_t ERROR_NO_MORE_FILES = 18;
constexpr uint32_t ERROR_WRITE_PROTECT = 19;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_HANDLE_EOF = 38;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t ERROR_MORE_DATA = 234;
constexpr uint32_t ERROR_DIRECTORY = 267;
constexpr uint32_t ERROR_IO_DEVICE = 1117;
constexpr uint32_t ERROR_CANCELLED = 1223;
constexpr uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;

// HRESULT_FROM_WIN32: 0 and negative values pass unchanged, any other code becomes
// 0x8007xxxx with the code's low 16 bits.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t p_ulCode) {
  return static_cast<int32_t>(p_ulCode) <= 0
             ? static_cast<HRESULT>(p_ulCode)
             : static_cast<HRESULT>((p_ulCode & 0x0000FFFFu) | 0x80070000u);
}

// HRESULT_CODE: the low 16 bits, the Win32 code of a status made by HRESULT_FROM_WIN32.
constexpr uint32_t HRESULT_CODE(HRESULT p_hr) { return static_cast<uint32_t>(p_hr) & 0x0000FFFFu; }

// File attribute bits.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// A Windows file time: 100 ns intervals since 1601-01-01 UTC, low word first.
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

inline uint64_t FileTimeToUInt64(const FILETIME& p_ft) {
  return (static_cast<uint64_t>(p_ft.dwHighDateTime) << 32) | p_ft.dwLowDateTime;
}

inline FILETIME UInt64ToFileTime(uint64_t p_ull) {
  return FILETIME{static_cast<uint32_t>(p_ull), static_cast<uint32_t>(p_ull >> 32)};
}

// The standard attribute information of a file: the first 36 bytes of a find record.
struct WIN32_FILE_ATTRIBUTE_DATA {
  uint32_t dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
};
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

// What a directory read records of an entry beyond its attribute head, where the
// system gives it (ulBits says which fields hold values; the others are 0). On Linux
// every read fills the mode, owner and identity from the one statx it makes.
struct ENTRY_METADATA {
  uint32_t ulBits;      // kMetadata* below
  uint32_t ulMode;      // st_mode: type, permission, set-id and sticky bits
  uint32_t ulUid;
  uint32_t ulGid;
  uint64_t ullInode;
  uint64_t ullDevice;
  uint64_t ullLinks;
  uint64_t ullChange;   // the change time, as a FILETIME number
};
static_assert(sizeof(ENTRY_METADATA) == 48);

constexpr uint32_t kMetadataPosix = 0x1;     // mode, uid, gid
constexpr uint32_t kMetadataIdentity = 0x2;  // inode, device, link count, change time
constexpr uint32_t kMetadataSecurity = 0x4;  // the security digest
constexpr uint32_t kMetadataSids = 0x8;      // owner and group as SIDs
constexpr uint32_t kMetadataNotRead = 0x10;  // the file could not be read: no checksum
constexpr uint32_t kSecurityDigestBytes = 32;

constexpr uint32_t FIND_DATA_NAME_CAPACITY = 32768;

// One entry of a snapshot: a 44-byte head (padded to 48), its metadata and security digest, and the
// NUL-terminated UTF-16 name. Records are packed with their exact name length in the
// record arena; the declared size is the largest record the arena provides room for.
struct _WIN32_FIND_DATA_EXW {
  uint32_t dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  ENTRY_METADATA meta;
  uint8_t abSecurity[kSecurityDigestBytes];  // with kMetadataSecurity in meta.ulBits
  char16_t cFileName[FIND_DATA_NAME_CAPACITY];
};
static_assert(offsetof(_WIN32_FIND_DATA_EXW, ftCreationTime) == 4);
static_assert(offsetof(_WIN32_FIND_DATA_EXW, nFileSizeHigh) == 28);
static_assert(offsetof(_WIN32_FIND_DATA_EXW, meta) == 48);
static_assert(offsetof(_WIN32_FIND_DATA_EXW, cFileName) == 128);
static_assert(sizeof(_WIN32_FIND_DATA_EXW) == 65664);

inline uint64_t FindDataSize(const _WIN32_FIND_DATA_EXW* p_pData) {
  return (static_cast<uint64_t>(p_pData->nFileSizeHigh) << 32) | p_pData->nFileSizeLow;
}

inline bool FindDataIsDirectory(const _WIN32_FIND_DATA_EXW* p_pData) {
  return (p_pData->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace Quillet
