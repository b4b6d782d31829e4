#include "platform/posix/BackgroundSync.h"

#include <cerrno>
#include <system_error>

#include "platform/posix/SysCalls.h"

namespace Quillet {
namespace Posix {

std::unique_ptr<BackgroundSync> BackgroundSync::Start(int p_nFd) {
  std::unique_ptr<BackgroundSync> sync(new BackgroundSync(p_nFd));
  try {
    sync->m_thread = std::thread([s = sync.get()] { s->Run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return sync;
}

BackgroundSync::~BackgroundSync() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void BackgroundSync::Request() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRequested = true;
  }
  m_changed.notify_all();
}

int BackgroundSync::Finish() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return !m_bRequested && !m_bRunning; });
  return m_nError;
}

void BackgroundSync::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_bStop || m_bRequested; });
    // A stop drops what was asked for: the file is being given up or closed.
    if (m_bStop) return;
    m_bRequested = false;
    m_bRunning = true;
    lock.unlock();
    // The data and what finding it needs (the size, the blocks); the closing fsync
    // takes the rest.
    const int error = Sys::FDataSync(m_nFd) != 0 ? errno : 0;
    lock.lock();
    m_bRunning = false;
    if (error != 0 && m_nError == 0) m_nError = error;
    m_changed.notify_all();
  }
}

}  // namespace Posix
}  // namespace Quillet
