// An open file or directory of the system, opaque above the platform layer: each
// platform keeps its own kind of handle in it (a descriptor, a HANDLE), and only the
// platform's implementation looks inside.
#pragma once

#include <cstdint>

namespace Quillet {

enum class FileHandle : intptr_t { Invalid = -1 };

}  // namespace Quillet
