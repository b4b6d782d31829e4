// Multi-buffer hashing: one message per lane of a SIMD kernel, all lanes hashed at
// once, for any hash of the Merkle-Damgard kind with 64-byte blocks (MD5, SHA-256).
// A job is one message (one file). The caller hands the manager the job's data in one
// or more pieces, the last one marked final; the manager hands the job back when it
// has used the piece up (bFinished false: submit the job's next piece) or finished the
// message (bFinished true: aulDigest holds the chaining words after the end step). A
// lane that finishes takes the next job, and a long message fed in pieces never holds
// the other lanes up. The bytes of a piece must stay in place until its job comes
// back; jobs come back in any order.
//
// The kernel's lane count (Kernel().uLanes) is how many jobs keep every lane busy; a
// few more let the caller read ahead. One thread owns a manager. Small files, each
// read whole into its own buffer:
//   job.Begin(pFile);
//   if (stcJob* p = manager.Submit(&job, pbData, nSize, true)) Handle(p);
//   ...
//   while (stcJob* p = manager.Flush()) Handle(p);
// A large file is submitted chunk by chunk, final only with its last chunk; each time
// Handle sees it come back unfinished, it reads the next chunk and submits it. Handle
// may submit again from inside; a buffer is free again once its job came back.
//
// H describes the hash: kWords chaining words, kMaxLanes, the kernel type Kernel,
// Start (the start words), PadLength (the pad bytes for a message of n bytes, the
// first of them 0x80) and kBigEndianCount (the byte order of the bit count).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/HashKernels.h"

namespace Quillet {

template <class H>
class CLaneManager {
 public:
  static constexpr unsigned kMaxLanes = H::kMaxLanes;
  static constexpr unsigned kWords = H::kWords;
  using stcKernel = typename H::Kernel;

  struct stcJob {
    void* pUser = nullptr;  // the caller's, never touched by the manager
    uint32_t aulDigest[kWords] = {};
    bool bFinished = false;
    uint64_t ullCount = 0;  // bytes submitted so far

    // Starts a new message; a job is reused by calling Begin again.
    void Begin(void* p_pUser = nullptr);

   private:
    friend class CLaneManager;
    struct stcRun {
      const unsigned char* pbData;
      size_t nBlocks;
    };
    // The blocks of the current piece: the block completed from earlier bytes, whole
    // blocks read in place, and the end step's one or two blocks.
    stcRun aRuns[3] = {};
    unsigned uRuns = 0;
    unsigned uRun = 0;
    bool bFinal = false;
    uint32_t aulState[kWords] = {};
    uint32_t ulCarry = 0;  // bytes of an incomplete block kept from earlier pieces
    unsigned char abCarry[64] = {};
    unsigned char abHead[64] = {};
    unsigned char abTail[128] = {};
  };

  explicit CLaneManager(const stcKernel& p_Kernel = H::DefaultKernel());

  const stcKernel& Kernel() const { return *m_pKernel; }

  // Hands over the next piece of p_pJob's message (a job the manager does not hold).
  // Returns a job that came back, this one or another, or nullptr when every job is
  // still at work; lanes run only once all of them are taken.
  stcJob* Submit(stcJob* p_pJob, const void* p_pData, size_t p_nLength, bool p_bFinal);
  // Runs the lanes until a job comes back; nullptr once the manager holds no job.
  stcJob* Flush();

 private:
  // Lays out the runs of a piece; false when it has no whole block to hash yet.
  static bool Prepare(stcJob& p_Job, const unsigned char* p_pbData, size_t p_nLength, bool p_bFinal);
  void Enter(unsigned p_uLane, stcJob* p_pJob);
  void Move(unsigned p_uFrom, unsigned p_uTo);
  // Runs the kernel until the shortest run ends and moves the lanes on.
  void Run();
  stcJob* TakeReturned();

  const stcKernel* m_pKernel;
  unsigned m_uLanes;
  uint32_t m_ulAllLanes;
  uint32_t m_ulBusy = 0;      // lanes holding a job
  uint32_t m_ulReturned = 0;  // busy lanes whose job waits to be handed back
  alignas(64) uint32_t m_aulState[kWords * kMaxLanes] = {};
  const unsigned char* m_apbData[kMaxLanes] = {};
  size_t m_anBlocks[kMaxLanes] = {};
  stcJob* m_apJobs[kMaxLanes] = {};
};

}  // namespace Quillet
