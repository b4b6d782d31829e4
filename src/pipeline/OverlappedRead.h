// Reads an entry on a helper thread into two buffers in turn, so that reading the next
// chunk overlaps hashing the current one: one MD5 stream cannot be split, but its
// reads need not wait for it. The chunks reach the caller in file order, on its own
// thread, exactly as its own read loop would hand them over.
#pragma once

#include <cstddef>
#include <functional>

#include "pipeline/ContentReader.h"

namespace Quillet {

// Reads p_reader to its end in chunks of up to p_nChunk bytes into p_apBuffers[0] and
// [1] and calls p_feed with each chunk. True when the content was complete; false on a
// failed read or when p_stopping() answered true between chunks. No helper thread is
// left when it returns; std::system_error when none could be started (nothing was
// read then).
bool ReadOverlapped(ContentReader& p_reader, unsigned char* const p_apBuffers[2], size_t p_nChunk,
                    const std::function<bool()>& p_stopping,
                    const std::function<void(const unsigned char*, size_t)>& p_feed);

}  // namespace Quillet
