// The path functions that ask the file system whether a path exists.
#include "foundation/Path.h"
#include "platform/Files.h"
#include "platform/Utf.h"

namespace Quillet {
namespace Path {
namespace {

// These overloads let the single Search template choose the wide or narrow test by character type.
int IsRelative(const char16_t* p_strPath, Style p_style) { return PathIsRelativeW(p_strPath, p_style); }
int IsRelative(const char* p_strPath, Style p_style) { return PathIsRelativeA(p_strPath, p_style); }
uint32_t Attributes(const char16_t* p_strPath) { return GetFileAttributesW(p_strPath); }
// The UTF-8 path is converted to UTF-16 for the wide query. The temporary lives until the end of
// the full expression, so c_str stays valid during the call.
uint32_t Attributes(const char* p_strPath) { return GetFileAttributesW(Utf8ToUtf16(p_strPath).c_str()); }

template <typename T>
int Search(OString<T>& p_strResult, const T* p_strName, const OArray<OString<T>, const OString<T>&>& p_aDirectories,
           Style p_style) {
  // An absolute name is only tested where it stands and is never tried below the directories.
  if (IsRelative(p_strName, p_style) == 0) {
    if (Attributes(p_strName) == INVALID_FILE_ATTRIBUTES) return 0;
    // A copy first: the name may lie inside the result's own block.
    if (p_strName != p_strResult.GetString()) p_strResult = OString<T>(p_strName);
    return 1;
  }
  const T separator[2] = {p_style == Style::Windows ? T('\\') : T('/'), 0};
  const T none[1] = {0};
  // The format "%s%s%s" is built unit by unit so that one template serves both character types.
  const T format[7] = {T('%'), T('s'), T('%'), T('s'), T('%'), T('s'), 0};
  OStringEx<T> candidate;
  for (uint32_t i = 0; i < p_aDirectories.GetLength(); ++i) {
    const OString<T>& directory = p_aDirectories[i];
    uint32_t n = directory.GetLength();
    // A directory that ends with a separator gets none added. An empty directory gets one, so ""
    // with "x" tries "/x" in POSIX style.
    bool endsWithSeparator = n != 0 && directory.GetString()[n - 1] == separator[0];
    candidate.Format(format, directory.GetString(), endsWithSeparator ? none : separator, p_strName);
    // Directories are tried in array order, and the first candidate that exists wins.
    if (Attributes(candidate.GetString()) != INVALID_FILE_ATTRIBUTES) {
      p_strResult = candidate.GetString();
      return 1;
    }
  }
  return 0;
}

}  // namespace

int PathFileExistsW(const char16_t* p_strPath) { return GetFileAttributesW(p_strPath) != INVALID_FILE_ATTRIBUTES; }
int PathFileExistsA(const char* p_strPath) { return Attributes(p_strPath) != INVALID_FILE_ATTRIBUTES; }

uint32_t PathIsDirectoryW(const char16_t* p_strPath) {
  uint32_t attributes = GetFileAttributesW(p_strPath);
  // The invalid value is tested first, since masking it alone would report a directory. Otherwise
  // the mask yields 0x10 or 0.
  return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & FILE_ATTRIBUTE_DIRECTORY;
}
uint32_t PathIsDirectoryA(const char* p_strPath) {
  uint32_t attributes = Attributes(p_strPath);
  return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & FILE_ATTRIBUTE_DIRECTORY;
}

int PathSearchW(OString<char16_t>& p_strResult, const char16_t* p_strName,
                const OArray<OString<char16_t>, const OString<char16_t>&>& p_aDirectories, Style p_style) {
  return Search(p_strResult, p_strName, p_aDirectories, p_style);
}
int PathSearchA(OString<char>& p_strResult, const char* p_strName,
                const OArray<OString<char>, const OString<char>&>& p_aDirectories, Style p_style) {
  return Search(p_strResult, p_strName, p_aDirectories, p_style);
}

}  // namespace Path
}  // namespace Quillet
