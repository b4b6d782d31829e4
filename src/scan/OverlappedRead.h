// Reads a file on a helper thread into two buffers in turn, so that reading the next
// chunk overlaps hashing the current one: one MD5 stream cannot be split, but its
// reads need not wait for it. The chunks reach the caller in file order, on its own
// thread, exactly as a plain read loop would hand them over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Files.h"

namespace Quillet {

// Reads p_file to its end in chunks of up to p_nChunk bytes into p_apBuffers[0] and [1]
// and calls p_feed with each chunk. Stops early, with false, on a read error, once more
// than p_ullLimit bytes came, or when p_stopping() answers true between chunks.
// *p_pullTotal is the number of bytes fed. No helper thread is left when it returns.
bool ReadOverlapped(FileReader& p_file, unsigned char* const p_apBuffers[2], size_t p_nChunk, uint64_t p_ullLimit,
                    const std::function<bool()>& p_stopping,
                    const std::function<void(const unsigned char*, size_t)>& p_feed, uint64_t* p_pullTotal);

}  // namespace Quillet
