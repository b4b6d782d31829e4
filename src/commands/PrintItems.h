// Print-Items: the string of one flattened record, chosen by the record's own kind.
#pragma once

#include "commands/Sinks.h"
#include "platform/Host.h"

namespace Quillet {

// Writes the record's string to p_sink. A record of kind 'c' or 'm' without the words
// its kind shows gets an error line naming its path instead. Returns false when the
// sink or the host asked to stop.
bool PrintItem(const ChecksumItem& p_item, StringSink& p_sink, Host& p_host);

}  // namespace Quillet
