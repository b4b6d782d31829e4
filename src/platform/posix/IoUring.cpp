/*
 * Sets up an io_uring with its shared rings mapped into memory and a table of empty registered
 * file slots, hands out zeroed submission entries, and submits them. Next reserves entries past
 * the kernel-visible tail, counted in m_nQueued. Enter publishes them by moving the tail, then
 * calls io_uring_enter until all are submitted. Each failing setup step, and each enter error
 * other than EINTR, EAGAIN or EBUSY, releases everything, after which Next returns null.
 */
#include "platform/posix/IoUring.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/Descriptors.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {
namespace Posix {

IoUring::~IoUring() { Release(); }

void IoUring::Release() {
  if (m_pSqes != nullptr) Sys::MUnmap(m_pSqes, m_nSqeBytes);
  if (m_pRing != nullptr) Sys::MUnmap(m_pRing, m_nRingBytes);
  // Counted as any release: a walk that waits for a descriptor may take the ring's.
  if (m_nFd >= 0) CloseFd(m_nFd);
  m_pSqes = nullptr;
  m_pRing = nullptr;
  m_nFd = -1;
  m_nQueued = 0;
  m_nPending = 0;
  m_nUnsubmitted = 0;
}

bool IoUring::Setup(unsigned p_nEntries, unsigned p_nSlots) {
  // A second call keeps the existing ring.
  if (m_nFd >= 0) return true;
  // Hints first (one submitting thread, completions taken only when it waits); a
  // system that does not know them gets the plain ring.
  io_uring_params params;
  std::memset(&params, 0, sizeof(params));
  params.flags = IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN | IORING_SETUP_SINGLE_ISSUER;
  int fd = Sys::IoUringSetup(p_nEntries, &params);
  // EINVAL is taken to mean the hint flags are unknown, and the setup is retried with none.
  if (fd < 0 && errno == EINVAL) {
    std::memset(&params, 0, sizeof(params));
    fd = Sys::IoUringSetup(p_nEntries, &params);
  }
  if (fd < 0) return false;
  m_nFd = fd;
  const uint32_t needed = IORING_FEAT_SINGLE_MMAP | IORING_FEAT_NODROP | IORING_FEAT_LINKED_FILE;
  // Single mmap lets one mapping hold both rings, as the code below assumes. No-drop keeps
  // completions from being lost. Linked-file resolves a linked request's slot only when it runs,
  // so an open into a slot feeds the read after it.
  if ((params.features & needed) != needed) {
    Release();
    return false;
  }
  const size_t sqBytes = params.sq_off.array + params.sq_entries * sizeof(uint32_t);
  const size_t cqBytes = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  // The one mapping has to cover the larger of the two rings.
  m_nRingBytes = sqBytes > cqBytes ? sqBytes : cqBytes;
  void* ring = Sys::MMap(nullptr, m_nRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                         IORING_OFF_SQ_RING);
  if (ring == MAP_FAILED) {
    Release();
    return false;
  }
  m_pRing = ring;
  m_nSqeBytes = params.sq_entries * sizeof(io_uring_sqe);
  void* sqes = Sys::MMap(nullptr, m_nSqeBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
  if (sqes == MAP_FAILED) {
    Release();
    return false;
  }
  m_pSqes = static_cast<io_uring_sqe*>(sqes);
  char* base = static_cast<char*>(ring);
  m_pSqTail = reinterpret_cast<uint32_t*>(base + params.sq_off.tail);
  m_nSqMask = *reinterpret_cast<uint32_t*>(base + params.sq_off.ring_mask);
  m_nSqEntries = params.sq_entries;
  // Submission slot k always carries entry k: the array maps them one to one.
  uint32_t* array = reinterpret_cast<uint32_t*>(base + params.sq_off.array);
  // An identity array, so the entry at tail & mask is the one the kernel takes.
  for (uint32_t k = 0; k < params.sq_entries; ++k) array[k] = k;
  m_pCqHead = reinterpret_cast<uint32_t*>(base + params.cq_off.head);
  m_pCqTail = reinterpret_cast<uint32_t*>(base + params.cq_off.tail);
  m_nCqMask = *reinterpret_cast<uint32_t*>(base + params.cq_off.ring_mask);
  m_pCqes = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);
  // Empty slots: -1 registers a slot with no file in it.
  std::vector<int> slots(p_nSlots, -1);
  // One failure here releases the ring, so the batch reader falls back to plain calls.
  if (Sys::IoUringRegister(fd, IORING_REGISTER_FILES, slots.data(), p_nSlots) < 0) {
    Release();
    return false;
  }
  return true;
}

io_uring_sqe* IoUring::Next() {
  // Returns null once the queued and pending entries fill the submission ring.
  if (m_nFd < 0 || m_nQueued + m_nPending >= m_nSqEntries) return nullptr;
  // Unpublished entries sit past the kernel's tail: with tail 10 and 2 queued, the next entry
  // lands at 12 & mask.
  const uint32_t tail = *m_pSqTail + m_nQueued;
  io_uring_sqe* sqe = &m_pSqes[tail & m_nSqMask];
  std::memset(sqe, 0, sizeof(*sqe));
  ++m_nQueued;
  return sqe;
}

bool IoUring::Enter() {
  if (m_nQueued != 0) {
    // The release store puts the filled entries before the new tail that the kernel reads.
    __atomic_store_n(m_pSqTail, *m_pSqTail + m_nQueued, __ATOMIC_RELEASE);
    m_nPending += m_nQueued;
    m_nUnsubmitted += m_nQueued;
    m_nQueued = 0;
  }
  for (;;) {
    const int n = Sys::IoUringEnter(m_nFd, m_nUnsubmitted, m_nPending, IORING_ENTER_GETEVENTS);
    if (n >= 0) {
      // n is the number of entries the kernel consumed. The clamp keeps the unsigned count from
      // wrapping below zero.
      m_nUnsubmitted -= static_cast<uint32_t>(n) < m_nUnsubmitted ? static_cast<uint32_t>(n) : m_nUnsubmitted;
      if (m_nUnsubmitted == 0) return true;
      continue;
    }
    // Interruptions and busy or full rings are retried. Any other error gives up the ring.
    if (errno != EINTR && errno != EAGAIN && errno != EBUSY) {
      Release();
      return false;
    }
  }
}

}  // namespace Posix
}  // namespace Quillet
