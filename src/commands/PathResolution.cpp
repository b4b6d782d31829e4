#include "commands/PathResolution.h"

#include "foundation/Path.h"

namespace Quillet {

OString<char16_t> ResolvePath(Host& p_host, const char16_t* p_strPath) {
  OString<char16_t> path(p_strPath);
  if (Path::PathIsRelativeW(path)) path = Path::_PathCombineW(p_host.CurrentLocation(), path);
  Path::PathCanonicalizeW(path);
  return path;
}

}  // namespace Quillet
