// Turns a path as the user gave it into a full, canonical path: a relative path is
// joined to the host's current file-system location (never the process's own
// directory), then "." and ".." are resolved and runs of separators shrink to one.
#pragma once

#include "foundation/OString.h"
#include "platform/Host.h"

namespace Quillet {

OString<char16_t> ResolvePath(Host& p_host, const char16_t* p_strPath);

}  // namespace Quillet
