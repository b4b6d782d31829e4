// The one errno -> Win32 error code table of the POSIX platform.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/posix/Errno.h"

using namespace Quillet;

namespace {

// Each errno must map to its Win32 code, and the HRESULT form to HRESULT_FROM_WIN32 of that code;
// 0 maps to 0, and the unlisted -1 falls to 31.
TEST(PlatformErrors, ErrnoTable) {
  struct Case {
    int error;
    uint32_t code;
  };
  const Case cases[] = {
      {0, 0},
      {EACCES, 5},   {EPERM, 5},     {EISDIR, 5},      {ENOENT, 2},   {ENOTDIR, 267}, {ENAMETOOLONG, 206},
      {ELOOP, 1921}, {EEXIST, 80},   {ENOSPC, 112},    {EDQUOT, 112}, {EROFS, 19},    {EMFILE, 4},
      {ENFILE, 4},   {ENOMEM, 8},    {EBUSY, 32},      {ETXTBSY, 32}, {EINVAL, 87},   {EIO, 1117},
      {EXDEV, 31},   {EAGAIN, 31},   {ENOTEMPTY, 31},  {-1, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Win32FromErrno(c.error), c.code);
    EXPECT_EQ(HResultFromErrno(c.error), HRESULT_FROM_WIN32(c.code));
    // ENOENT is left out here because in the directory-opening context it maps to
    // ERROR_PATH_NOT_FOUND, checked after the loop, not to 2.
    if (c.error != ENOENT) {
      EXPECT_EQ(Win32FromErrno(c.error, ErrnoContext::OpenDirectory), c.code);
    }
  }
  EXPECT_EQ(Win32FromErrno(ENOENT, ErrnoContext::OpenDirectory), ERROR_PATH_NOT_FOUND);
}

}  // namespace
