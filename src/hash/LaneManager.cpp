/*
 * Runs many independent messages through one lane kernel. Prepare cuts each piece into up to three
 * runs of whole blocks: a block joined from the carried bytes, the caller's blocks where they lie,
 * and the padded tail. Enter puts a job in a free lane and Run moves every active lane on by the
 * shortest remaining run; a lane whose last run ends copies its state back and is marked returned.
 * m_ulBusy marks lanes holding a job, m_ulReturned those awaiting TakeReturned. Runs point into
 * the caller's data, which must stay valid until its job comes back.
 */
#include "hash/LaneManager.h"

#include <cstring>

#include "hash/MD5Manager.h"
#include "hash/SHA256Manager.h"

namespace Quillet {

template <class H>
void CLaneManager<H>::stcJob::Begin(void* p_pUser) {
  pUser = p_pUser;
  bFinished = false;
  ullCount = 0;
  uRuns = uRun = 0;
  ulCarry = 0;
  std::memcpy(aulState, H::kStart, sizeof aulState);
}

template <class H>
CLaneManager<H>::CLaneManager(const stcKernel& p_Kernel)
    : m_pKernel(&p_Kernel),
      m_uLanes(p_Kernel.uLanes),
      m_ulAllLanes(p_Kernel.uLanes >= 32 ? ~0u : (1u << p_Kernel.uLanes) - 1) {}

template <class H>
bool CLaneManager<H>::Prepare(stcJob& p_Job, const unsigned char* p_pbData, size_t p_nLength, bool p_bFinal) {
  const unsigned char* p = p_pbData;
  size_t n = p_nLength;
  // The total across all calls, for the bit count of the end step.
  p_Job.ullCount += n;
  p_Job.bFinal = p_bFinal;
  p_Job.uRuns = p_Job.uRun = 0;
  // With 40 bytes carried and 30 new, 24 complete a block and 6 are carried; with 10 new, 50 are
  // carried and no run is made.
  if (p_Job.ulCarry != 0) {
    const size_t nFree = 64 - p_Job.ulCarry;
    if (n < nFree) {
      std::memcpy(p_Job.abCarry + p_Job.ulCarry, p, n);
      p_Job.ulCarry += static_cast<uint32_t>(n);
      n = 0;
    } else {
      // The joined block goes to abHead because abCarry is refilled below while the run still
      // points at it.
      std::memcpy(p_Job.abHead, p_Job.abCarry, p_Job.ulCarry);
      std::memcpy(p_Job.abHead + p_Job.ulCarry, p, nFree);
      p_Job.aRuns[p_Job.uRuns++] = {p_Job.abHead, 1};
      p_Job.ulCarry = 0;
      p += nFree;
      n -= nFree;
    }
  }
  if (n >= 64) {
    p_Job.aRuns[p_Job.uRuns++] = {p, n / 64};
    p += n & ~size_t{63};
    n &= 63;
  }
  if (n != 0) {
    std::memcpy(p_Job.abCarry, p, n);
    p_Job.ulCarry = static_cast<uint32_t>(n);
  }
  if (p_bFinal) {
    // The hash's end step: its pad bytes, then the bit count.
    const uint32_t ulCarry = p_Job.ulCarry;
    // Carried bytes, 0x80 and zeros, then the bit count in H's byte order; a carry of 10 with a
    // pad of 46 makes 64 bytes, one block.
    const uint32_t ulPad = H::PadLength(p_Job.ullCount);
    std::memcpy(p_Job.abTail, p_Job.abCarry, ulCarry);
    if (ulPad != 0) {
      p_Job.abTail[ulCarry] = 0x80;
      std::memset(p_Job.abTail + ulCarry + 1, 0, ulPad - 1);
    }
    const uint64_t ullBits = p_Job.ullCount * 8;
    for (int i = 0; i < 8; i++)
      p_Job.abTail[ulCarry + ulPad + i] = static_cast<unsigned char>(ullBits >> (H::kBigEndianCount ? 56 - 8 * i : 8 * i));
    p_Job.aRuns[p_Job.uRuns++] = {p_Job.abTail, (ulCarry + ulPad + 8) / 64};
    p_Job.ulCarry = 0;
  }
  // False when the piece only grew the carry and is not final.
  return p_Job.uRuns != 0;
}

template <class H>
void CLaneManager<H>::Enter(unsigned p_uLane, stcJob* p_pJob) {
  // Word w of lane i sits at w * m_uLanes + i, as PfnLanes expects.
  for (unsigned w = 0; w < kWords; w++) m_aulState[w * m_uLanes + p_uLane] = p_pJob->aulState[w];
  m_apJobs[p_uLane] = p_pJob;
  m_apbData[p_uLane] = p_pJob->aRuns[0].pbData;
  m_anBlocks[p_uLane] = p_pJob->aRuns[0].nBlocks;
  m_ulBusy |= 1u << p_uLane;
}

template <class H>
void CLaneManager<H>::Move(unsigned p_uFrom, unsigned p_uTo) {
  for (unsigned w = 0; w < kWords; w++) m_aulState[w * m_uLanes + p_uTo] = m_aulState[w * m_uLanes + p_uFrom];
  m_apJobs[p_uTo] = m_apJobs[p_uFrom];
  m_apbData[p_uTo] = m_apbData[p_uFrom];
  m_anBlocks[p_uTo] = m_anBlocks[p_uFrom];
  m_apJobs[p_uFrom] = nullptr;
  m_ulBusy = (m_ulBusy & ~(1u << p_uFrom)) | (1u << p_uTo);
}

template <class H>
void CLaneManager<H>::Run() {
  uint32_t ulActive = m_ulBusy & ~m_ulReturned;
  // Work that fits in the first group of lanes is moved there, so that a kernel of two
  // groups runs only one.
  const unsigned uHalf = m_pKernel->uGroupLanes < m_uLanes ? m_pKernel->uGroupLanes : 0;
  const uint32_t ulLower = uHalf == 0 ? 0 : (1u << uHalf) - 1;
  // Example: 16 lanes in groups of 8 with jobs in lanes 2 and 10 only; lane 10 moves to the lowest
  // free lower lane, so only eight lanes are read.
  if (static_cast<unsigned>(__builtin_popcount(ulActive)) <= uHalf && (ulActive & ~ulLower) != 0) {
    for (uint32_t ulUpper = ulActive & ~ulLower; ulUpper != 0; ulUpper &= ulUpper - 1) {
      const uint32_t ulFree = ~m_ulBusy & ulLower;
      if (ulFree == 0) break;
      Move(static_cast<unsigned>(__builtin_ctz(ulUpper)), static_cast<unsigned>(__builtin_ctz(ulFree)));
    }
    ulActive = m_ulBusy & ~m_ulReturned;
  }
  // Needs at least one active lane; every caller ensures it. uUsed is one past the highest active
  // lane.
  const unsigned uUsed = 32 - static_cast<unsigned>(__builtin_clz(ulActive));
  const unsigned uRead = uUsed <= uHalf ? uHalf : m_uLanes;  // the lanes the kernel reads
  const unsigned uFirst = static_cast<unsigned>(__builtin_ctz(ulActive));
  // The step is the shortest remaining run among active lanes.
  size_t nBlocks = m_anBlocks[uFirst];
  for (unsigned i = 0; i < uRead; i++) {
    if (ulActive & (1u << i)) {
      if (m_anBlocks[i] < nBlocks) nBlocks = m_anBlocks[i];
    } else {
      // An idle lane hashes a copy of a working lane's data; its result is dropped.
      m_apbData[i] = m_apbData[uFirst];
    }
  }
  // uUsed lets a two-group kernel skip a second group with no work.
  m_pKernel->pfnBlocks(m_aulState, m_apbData, nBlocks, uUsed);
  for (unsigned i = 0; i < uUsed; i++) {
    if (!(ulActive & (1u << i))) continue;
    m_apbData[i] += 64 * nBlocks;
    m_anBlocks[i] -= nBlocks;
    if (m_anBlocks[i] != 0) continue;
    stcJob& job = *m_apJobs[i];
    if (++job.uRun < job.uRuns) {
      m_apbData[i] = job.aRuns[job.uRun].pbData;
      m_anBlocks[i] = job.aRuns[job.uRun].nBlocks;
      continue;
    }
    // Non-final jobs keep this chaining state for their next piece.
    for (unsigned w = 0; w < kWords; w++) job.aulState[w] = m_aulState[w * m_uLanes + i];
    if (job.bFinal) {
      std::memcpy(job.aulDigest, job.aulState, sizeof job.aulDigest);
      job.bFinished = true;
    }
    m_ulReturned |= 1u << i;
  }
}

template <class H>
typename CLaneManager<H>::stcJob* CLaneManager<H>::TakeReturned() {
  // The lowest returned lane goes first.
  const unsigned uLane = static_cast<unsigned>(__builtin_ctz(m_ulReturned));
  m_ulReturned &= ~(1u << uLane);
  m_ulBusy &= ~(1u << uLane);
  stcJob* pJob = m_apJobs[uLane];
  m_apJobs[uLane] = nullptr;
  return pJob;
}

template <class H>
typename CLaneManager<H>::stcJob* CLaneManager<H>::Submit(stcJob* p_pJob, const void* p_pData, size_t p_nLength, bool p_bFinal) {
  // A job with no whole block goes straight back.
  if (!Prepare(*p_pJob, static_cast<const unsigned char*>(p_pData), p_nLength, p_bFinal)) return p_pJob;
  // Every call that returns leaves a lane free, so there is one for this job.
  Enter(static_cast<unsigned>(__builtin_ctz(~m_ulBusy & m_ulAllLanes)), p_pJob);
  // A job finished earlier goes back before any more hashing.
  if (m_ulReturned != 0) return TakeReturned();
  // While a lane is free, the caller submits more before anything is hashed.
  if (m_ulBusy != m_ulAllLanes) return nullptr;
  while (m_ulReturned == 0) Run();
  return TakeReturned();
}

template <class H>
typename CLaneManager<H>::stcJob* CLaneManager<H>::Flush() {
  // Runs until one lane finishes; null once every job is back.
  if (m_ulReturned == 0) {
    if (m_ulBusy == 0) return nullptr;
    while (m_ulReturned == 0) Run();
  }
  return TakeReturned();
}

template class CLaneManager<stcMd5Lanes>;
template class CLaneManager<stcSha256Lanes>;

}  // namespace Quillet
