/*
 * Maps errno values onto Win32 error codes, several errnos sharing one code. Only ENOENT depends
 * on the context: opening a directory turns it into path not found. Any value not listed becomes
 * ERROR_GEN_FAILURE.
 */
#include "platform/posix/Errno.h"

#include <cerrno>

namespace Quillet {

uint32_t Win32FromErrno(int p_nErrno, ErrnoContext p_context) {
  switch (p_nErrno) {
    case 0: return ERROR_SUCCESS;
    case EACCES:
    case EPERM:
    // EISDIR is grouped with the permission errors as access denied.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOENT: return p_context == ErrnoContext::OpenDirectory ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_DIRECTORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_IO_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace Quillet
