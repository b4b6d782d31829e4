#include "commands/PathResolution.h"

#include "foundation/Path.h"
#include "platform/PlatformConfig.h"

namespace Quillet {

namespace {

// Windows takes "/" for "\" in a path, but the path functions see only "\": a path
// typed with "/" gets "\" first, or "b/../x" would keep its ".." and print with both
// separators. A "\\?\" path is taken literally, as Windows takes it.
void TakeSlashesAsSeparators(OString<char16_t>& p_strPath) {
  if (kNativePathStyle != PathStyle::Windows) return;
  char16_t* text = p_strPath.GetBuffer(p_strPath.GetLength() + 1);
  uint32_t length = p_strPath.GetLength();
  bool literal = length >= 4 && text[0] == u'\\' && text[1] == u'\\' && text[2] == u'?' && text[3] == u'\\';
  if (!literal)
    for (uint32_t k = 0; k < length; ++k)
      if (text[k] == u'/') text[k] = u'\\';
  p_strPath.ReleaseBuffer(length);
}

}  // namespace

OString<char16_t> ResolvePath(Host& p_host, const char16_t* p_strPath) {
  OString<char16_t> path(p_strPath);
  TakeSlashesAsSeparators(path);
  if (Path::PathIsRelativeW(path)) path = Path::_PathCombineW(p_host.CurrentLocation(), path);
  Path::PathCanonicalizeW(path);
  return path;
}

}  // namespace Quillet
