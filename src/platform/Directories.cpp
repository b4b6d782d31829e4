#include "platform/Directories.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/Errors.h"

namespace Quillet {

static_assert(kMaxPathBytes == PATH_MAX);

namespace {

// An environment value that names an absolute path, without trailing separators.
bool AbsoluteFromEnvironment(const char* p_strName, std::string* p_pstrPath) {
  const char* value = std::getenv(p_strName);
  if (value == nullptr || value[0] != '/') return false;
  *p_pstrPath = value;
  while (p_pstrPath->size() > 1 && p_pstrPath->back() == '/') p_pstrPath->pop_back();
  return true;
}

bool BelowHome(const char* p_strSubPath, std::string* p_pstrPath) {
  if (!AbsoluteFromEnvironment("HOME", p_pstrPath)) return false;
  if (p_pstrPath->back() != '/') p_pstrPath->push_back('/');
  p_pstrPath->append(p_strSubPath);
  return true;
}

}  // namespace

HRESULT GetCurrentDirectoryA(std::string* p_pstrPath) {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      p_pstrPath->assign(buffer.data());
      return S_OK;
    }
    if (errno != ERANGE) return HResultFromErrno(errno);
    buffer.resize(buffer.size() * 2);
  }
}

HRESULT CreateDirectoryA(const char* p_strPath) {
  return ::mkdir(p_strPath, 0777) == 0 ? S_OK : HResultFromErrno(errno);
}

HRESULT RemoveDirectoryA(const char* p_strPath) { return ::rmdir(p_strPath) == 0 ? S_OK : HResultFromErrno(errno); }

HRESULT DeleteFileA(const char* p_strPath) {
  // unlink of a directory is refused by the system (EISDIR), as DeleteFile refuses it.
  return ::unlink(p_strPath) == 0 ? S_OK : HResultFromErrno(errno);
}

bool IsSymbolicLinkA(const char* p_strPath) {
  struct stat st;
  return ::lstat(p_strPath, &st) == 0 && S_ISLNK(st.st_mode);
}

HRESULT GetKnownFolderPathA(KnownFolder p_folder, std::string* p_pstrPath) {
  bool found = false;
  switch (p_folder) {
    case KnownFolder::Profile: found = AbsoluteFromEnvironment("HOME", p_pstrPath); break;
    case KnownFolder::LocalAppData:
    case KnownFolder::RoamingAppData:
      found = AbsoluteFromEnvironment("XDG_DATA_HOME", p_pstrPath) || BelowHome(".local/share", p_pstrPath);
      break;
    case KnownFolder::ProgramData:
      *p_pstrPath = "/usr/share";
      found = true;
      break;
    case KnownFolder::Documents: found = BelowHome("Documents", p_pstrPath); break;
    case KnownFolder::Desktop: found = BelowHome("Desktop", p_pstrPath); break;
    case KnownFolder::Temp:
      if (!AbsoluteFromEnvironment("TMPDIR", p_pstrPath)) *p_pstrPath = "/tmp";
      found = true;
      break;
    default: return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  }
  return found ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // namespace Quillet
