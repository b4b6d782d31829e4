#include "commands/PathResolution.h"

#include "foundation/Path.h"
#include "platform/PlatformConfig.h"

namespace Quillet {

namespace {

// Windows takes "/" for "\" in a path, but the path functions see only "\": a path
// typed with "/" gets "\" first, or "b/../x" would keep its ".." and print with both
// separators. A "/" right after a separator goes, as Windows drops it ("a//../b" is
// "b" there, where canonicalising "a\\..\b" would give "a\b"); two at the start
// stay, for a UNC path. A "\\?\" path is taken literally, as Windows takes it.
void TakeSlashesAsSeparators(OString<char16_t>& p_strPath) {
  if (kNativePathStyle != PathStyle::Windows) return;
  char16_t* text = p_strPath.GetBuffer(p_strPath.GetLength() + 1);
  const uint32_t length = p_strPath.GetLength();
  if (length >= 4 && text[0] == u'\\' && text[1] == u'\\' && text[2] == u'?' && text[3] == u'\\') return;
  uint32_t kept = 0;
  for (uint32_t k = 0; k < length; ++k) {
    char16_t c = text[k];
    if (c == u'/') {
      if (kept > 1 && text[kept - 1] == u'\\') continue;
      c = u'\\';
    }
    text[kept++] = c;
  }
  p_strPath.ReleaseBuffer(kept);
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
