// Makes a new file's written bytes durable on a thread of its own while the writer goes
// on. The device's flush of a large file costs about as much as writing it; synced in
// stretches as it is written, most of that cost overlaps the writing, and the sync that
// closes the file is left the last stretch.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Quillet {
namespace Posix {

class BackgroundSync {
 public:
  // A thread that syncs p_nFd when asked; null where the system gives no thread (the
  // closing sync then does all the work, as it would have anyway).
  static std::unique_ptr<BackgroundSync> Start(int p_nFd);
  // Waits for a sync in progress. The descriptor must stay open until then.
  ~BackgroundSync();
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // Asks for what has been written so far to be synced: at once, or right after the
  // sync in progress.
  void Request();
  // Waits until no sync is asked for or in progress; 0, or the errno of the first sync
  // that failed. A failure must fail the file: the system reports a lost write to one
  // sync only.
  int Finish();

 private:
  explicit BackgroundSync(int p_nFd) : m_nFd(p_nFd) {}
  void Run();

  const int m_nFd;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bRequested = false;
  bool m_bRunning = false;
  bool m_bStop = false;
  int m_nError = 0;
  std::thread m_thread;
};

}  // namespace Posix
}  // namespace Quillet
