/*
 * Turns one statx result into the Windows-shaped attribute record and the entry metadata record.
 * FillAttributes maps file type, leading-dot names and missing write bits to attribute flags, and
 * converts the timestamps to FILETIME. FillMetadata copies the mode, ids and identity fields,
 * setting each group's bit only when the statx mask holds every field of that group.
 */
#include "platform/posix/Attributes.h"

#include "platform/FileTime.h"

namespace Quillet {
namespace Posix {

namespace {

FILETIME FromStatx(const struct statx_timestamp& p_ts) { return FileTimeStructFromUnix(p_ts.tv_sec, p_ts.tv_nsec); }

}  // namespace

void FillAttributes(const struct statx& p_st, const char* p_strName, WIN32_FILE_ATTRIBUTE_DATA* p_pData) {
  uint32_t attributes = 0;
  uint64_t size = 0;
  // Directories and special files report size 0, while a link reports its own stx_size. Devices,
  // FIFOs and sockets are marked SYSTEM.
  switch (p_st.stx_mode & S_IFMT) {
    case S_IFDIR: attributes |= FILE_ATTRIBUTE_DIRECTORY; break;
    case S_IFLNK:
      attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      size = p_st.stx_size;
      break;
    case S_IFREG: size = p_st.stx_size; break;
    default: attributes |= FILE_ATTRIBUTE_SYSTEM; break;
  }
  if (p_strName[0] == '.' && !IsDotOrDotDot(p_strName)) attributes |= FILE_ATTRIBUTE_HIDDEN;
  // A file is read-only only when none of owner, group or other has a write bit.
  if ((p_st.stx_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  // NORMAL is used only when no other bit applies, such as for a writable regular file whose name
  // does not start with a dot.
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  p_pData->dwFileAttributes = attributes;
  // When the mask lacks STATX_BTIME, the creation time is left as 0.
  p_pData->ftCreationTime = (p_st.stx_mask & STATX_BTIME) != 0 ? FromStatx(p_st.stx_btime) : FILETIME{0, 0};
  p_pData->ftLastAccessTime = FromStatx(p_st.stx_atime);
  p_pData->ftLastWriteTime = FromStatx(p_st.stx_mtime);
  p_pData->nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  p_pData->nFileSizeLow = static_cast<uint32_t>(size);
}

void FillMetadata(const struct statx& p_st, ENTRY_METADATA* p_pMeta) {
  *p_pMeta = ENTRY_METADATA{};
  constexpr unsigned kPosix = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID;
  constexpr unsigned kIdentity = STATX_INO | STATX_NLINK | STATX_CTIME;
  if ((p_st.stx_mask & kPosix) == kPosix) {
    p_pMeta->ulBits |= kMetadataPosix;
    p_pMeta->ulMode = p_st.stx_mode;
    p_pMeta->ulUid = p_st.stx_uid;
    p_pMeta->ulGid = p_st.stx_gid;
  }
  if ((p_st.stx_mask & kIdentity) == kIdentity) {
    p_pMeta->ulBits |= kMetadataIdentity;
    p_pMeta->ullInode = p_st.stx_ino;
    // Major goes in the high 32 bits and minor in the low 32; for example, 8:1 becomes
    // 0x0000000800000001.
    p_pMeta->ullDevice = (static_cast<uint64_t>(p_st.stx_dev_major) << 32) | p_st.stx_dev_minor;
    p_pMeta->ullLinks = p_st.stx_nlink;
    p_pMeta->ullChange = FileTimeToUInt64(FromStatx(p_st.stx_ctime));
  }
}

}  // namespace Posix
}  // namespace Quillet
