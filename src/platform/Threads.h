// What a thread of the engine asks of the system about itself.
#pragma once

namespace Quillet {

// Lowers the calling thread's priority below the process's other threads, for work
// that runs ahead of what the others need now: the system then gives a woken thread
// on the critical path a processor at once instead of finishing this one's time slice.
// The thread still runs whenever a processor is free. Best effort: without the
// system's leave nothing changes.
void LowerThreadPriority();

}  // namespace Quillet
