/*
 * Lowers the calling thread's scheduling priority to below normal on Win32.
 */
#include "platform/Threads.h"

#include "platform/windows/Win32.h"

namespace Quillet {

void LowerThreadPriority() { ::SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace Quillet
