/*
 * A reading thread fills the two buffers in turn while the calling thread feeds each filled chunk
 * in order. Each buffer's Turn, guarded by one mutex and condition variable, marks it as ready for
 * the caller or free for the reader. The caller frees a buffer only after feeding it, then sets
 * quit and joins the thread before returning.
 */
#include "pipeline/OverlappedRead.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Quillet {

namespace {

// One buffer's hand-over between the reading thread and the caller.
struct Turn {
  bool bReady = false;
  ContentReader::Step step = ContentReader::Step::More;
  size_t nBytes = 0;
};

}  // namespace

bool ReadOverlapped(ContentReader& p_reader, unsigned char* const p_apBuffers[2], size_t p_nChunk,
                    const std::function<bool()>& p_stopping,
                    const std::function<void(const unsigned char*, size_t)>& p_feed) {
  std::mutex mutex;
  std::condition_variable changed;
  Turn turns[2];
  bool quit = false;
  std::thread reader([&] {
    for (unsigned k = 0;; k ^= 1) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        // The reader waits until the caller has freed this buffer, so an unfed chunk is never
        // overwritten; quit ends the wait when the caller stops early.
        changed.wait(lock, [&] { return quit || !turns[k].bReady; });
        if (quit) return;
      }
      size_t n = 0;
      ContentReader::Step step = p_reader.Read(p_apBuffers[k], p_nChunk, &n);
      std::lock_guard<std::mutex> lock(mutex);
      turns[k] = {true, step, n};
      changed.notify_all();
      // After Done or Failed the reader reads no more; the caller finds that step in this turn.
      if (step != ContentReader::Step::More) return;
    }
  });
  bool ok = false;
  for (unsigned k = 0;; k ^= 1) {
    Turn turn;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return turns[k].bReady; });
      turn = turns[k];
    }
    if (turn.step == ContentReader::Step::Failed) break;
    if (turn.nBytes != 0) p_feed(p_apBuffers[k], turn.nBytes);
    if (turn.step == ContentReader::Step::Done) {
      ok = true;
      break;
    }
    if (p_stopping()) break;
    std::lock_guard<std::mutex> lock(mutex);
    // The buffer is freed only after p_feed has returned, so the reader may now refill it.
    turns[k].bReady = false;
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    changed.notify_all();
  }
  // Joining before the return keeps the buffers and these locals alive while the thread can still
  // touch them.
  reader.join();
  return ok;
}

}  // namespace Quillet
