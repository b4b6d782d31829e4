/*
 * Runs a reader thread that fills two buffers in turn while the calling thread feeds each filled
 * buffer to p_feed in order. A mutex, one condition variable and a Turn per buffer pass each
 * buffer back and forth. The quit flag, set once the caller's loop ends, stops the reader before
 * join.
 */
#include "scan/OverlappedRead.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Quillet {

namespace {

// One buffer's hand-over between the reading thread and the caller.
struct Turn {
  // Empty: the reader may fill the buffer. Full: it holds nBytes for the caller. End and Failed
  // end both loops.
  enum State { Empty, Full, End, Failed } state = Empty;
  size_t nBytes = 0;
};

}  // namespace

bool ReadOverlapped(FileReader& p_file, unsigned char* const p_apBuffers[2], size_t p_nChunk, uint64_t p_ullLimit,
                    const std::function<bool()>& p_stopping,
                    const std::function<void(const unsigned char*, size_t)>& p_feed, uint64_t* p_pullTotal) {
  std::mutex mutex;
  std::condition_variable changed;
  Turn turns[2];
  bool quit = false;
  // Both loops flip k between 0 and 1, so the reader is at most one buffer ahead and chunks arrive
  // in file order.
  std::thread reader([&] {
    uint64_t read = 0;
    for (unsigned k = 0;; k ^= 1) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return quit || turns[k].state == Turn::Empty; });
        if (quit) return;
      }
      size_t n = 0;
      bool ok = p_file.Read(p_apBuffers[k], p_nChunk, &n) >= 0;
      read += n;
      std::lock_guard<std::mutex> lock(mutex);
      turns[k].nBytes = n;
      // A zero-byte read means end of file, and a negative result from Read counts as failure
      // whatever n holds.
      turns[k].state = !ok ? Turn::Failed : (n == 0 ? Turn::End : Turn::Full);
      changed.notify_all();
      // Past the limit the caller fails the file anyway; no need to read on.
      if (turns[k].state != Turn::Full || read > p_ullLimit) return;
    }
  });
  uint64_t total = 0;
  bool ok = true;
  for (unsigned k = 0;; k ^= 1) {
    Turn turn;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return turns[k].state != Turn::Empty; });
      turn = turns[k];
    }
    if (turn.state != Turn::Full) {
      ok = turn.state == Turn::End;
      break;
    }
    p_feed(p_apBuffers[k], turn.nBytes);
    total += turn.nBytes;
    if (total > p_ullLimit || p_stopping()) {
      ok = false;
      break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The buffer goes back to Empty only after p_feed returns, so the reader never overwrites
    // bytes still being fed.
    turns[k].state = Turn::Empty;
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The reader may be waiting for a buffer the caller will never empty again; quit wakes it so
    // join can return.
    quit = true;
    changed.notify_all();
  }
  reader.join();
  *p_pullTotal = total;
  return ok;
}

}  // namespace Quillet
