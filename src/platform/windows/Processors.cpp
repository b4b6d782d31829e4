// The processors of the process's affinity mask on Win32, at least 1. (A job object's
// CPU rate limit is not looked at.)
#include "platform/Processors.h"

#include <bit>

#include "platform/windows/Win32.h"

namespace Quillet {

uint32_t GetUsableProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  uint32_t count = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) count = std::popcount(process);
  return count != 0 ? count : 1;
}

}  // namespace Quillet
