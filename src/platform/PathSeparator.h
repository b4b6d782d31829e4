// The platform's path separator. Wherever the system joins a root path and a name
// ("%s" separator "%s"), this separator stands between them.
#pragma once

#define QUILLET_SEPARATOR_W u"/"
#define QUILLET_JOIN_FORMAT_W u"%s" QUILLET_SEPARATOR_W u"%s"

namespace Quillet {
constexpr char16_t kPathSeparator = u'/';
}  // namespace Quillet
