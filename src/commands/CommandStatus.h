// How a command core ended: done, failed (its error line is written and no object was
// made), or stopped by the host.
#pragma once

namespace Quillet {

enum class CommandStatus { Ok, Failed, Stopped };

}  // namespace Quillet
