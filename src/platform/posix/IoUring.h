// A minimal io_uring of one thread: the submission and completion queues mapped from
// the system, and a table of registered file slots for opens whose descriptor only
// the ring sees. Set up only where the system links requests that use a slot an
// earlier request of the same chain fills (IORING_FEAT_LINKED_FILE).
#pragma once

#include <linux/io_uring.h>

#include <cstddef>
#include <cstdint>

namespace Quillet {
namespace Posix {

class IoUring {
 public:
  IoUring() = default;
  ~IoUring();
  IoUring(const IoUring&) = delete;
  IoUring& operator=(const IoUring&) = delete;

  // A ring of p_nEntries submissions with p_nSlots empty file slots, owned by the
  // calling thread. False (and nothing held) when the system offers none.
  bool Setup(unsigned p_nEntries, unsigned p_nSlots);
  bool IsSetUp() const { return m_nFd >= 0; }

  // The next free submission, cleared; null when the queue is full.
  io_uring_sqe* Next();
  // Submits what Next handed out and waits until every one of them has completed;
  // p_onCompletion(user_data, res) is called for each. False when the system refused
  // the submission (the ring is unusable then).
  template <typename OnCompletion>
  bool SubmitAndWait(OnCompletion p_onCompletion) {
    for (uint32_t head = *m_pCqHead; m_nQueued + m_nPending != 0;) {
      const uint32_t tail = __atomic_load_n(m_pCqTail, __ATOMIC_ACQUIRE);
      if (head == tail) {
        if (!Enter()) return false;
        continue;
      }
      for (; head != tail; ++head, --m_nPending) {
        const io_uring_cqe& cqe = m_pCqes[head & m_nCqMask];
        p_onCompletion(cqe.user_data, cqe.res);
      }
      __atomic_store_n(m_pCqHead, head, __ATOMIC_RELEASE);
    }
    return true;
  }

 private:
  // One system call: submits what is queued and waits for everything pending.
  bool Enter();
  void Release();

  int m_nFd = -1;
  void* m_pRing = nullptr;
  size_t m_nRingBytes = 0;
  io_uring_sqe* m_pSqes = nullptr;
  size_t m_nSqeBytes = 0;
  uint32_t* m_pSqTail = nullptr;
  uint32_t m_nSqMask = 0;
  uint32_t m_nSqEntries = 0;
  uint32_t* m_pCqHead = nullptr;
  uint32_t* m_pCqTail = nullptr;
  io_uring_cqe* m_pCqes = nullptr;
  uint32_t m_nCqMask = 0;
  uint32_t m_nQueued = 0;   // handed out by Next, not yet submitted
  uint32_t m_nPending = 0;  // handed to the system, completion not yet seen
  uint32_t m_nUnsubmitted = 0;  // of these, not yet taken by the system
};

}  // namespace Posix
}  // namespace Quillet
