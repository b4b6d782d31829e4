// Feeding messages through a multi-buffer manager (hash/LaneManager.h) the way a
// scan's worker does, for the tests of every hash that has one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<unsigned char> RandomBytes(size_t p_nLength, unsigned p_uSeed) {
  std::mt19937 rng(p_uSeed);
  std::vector<unsigned char> v(p_nLength);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

// One message: its bytes, the sizes of the pieces it is submitted in (repeated until
// the data runs out), and whether an empty final piece follows the data instead of
// marking the last data piece final.
struct stcMessage {
  const unsigned char* pbData;
  size_t nLength;
  std::vector<size_t> anPieces;
  bool bEmptyFinalPiece = false;
  size_t nPos = 0;
  size_t nPiece = 0;
  uint32_t aulDigest[8] = {};
  int iReturnedFinished = 0;
};

// Hashes every message through one manager: a small pool of jobs, a new message
// whenever a job is free, the next piece whenever a job comes back unfinished, and a
// flush at the end.
template <class M>
void HashAll(M& p_Manager, std::vector<stcMessage>& p_aMessages, size_t p_nJobs) {
  using stcJob = typename M::stcJob;
  std::vector<stcJob> aJobs(p_nJobs);
  std::vector<stcJob*> apFree, apReady;
  for (auto& job : aJobs) apFree.push_back(&job);
  size_t nNext = 0;
  auto submitNext = [&](stcJob* p_pJob) {
    stcMessage& m = *static_cast<stcMessage*>(p_pJob->pUser);
    const size_t nLeft = m.nLength - m.nPos;
    const size_t n = std::min(m.anPieces[m.nPiece++ % m.anPieces.size()], nLeft);
    const bool bFinal = n == nLeft && !(m.bEmptyFinalPiece && n != 0);
    const unsigned char* pb = m.pbData + m.nPos;
    m.nPos += n;
    return p_Manager.Submit(p_pJob, pb, n, bFinal);
  };
  for (;;) {
    stcJob* pBack;
    if (!apReady.empty()) {
      stcJob* pJob = apReady.back();
      apReady.pop_back();
      pBack = submitNext(pJob);
    } else if (nNext < p_aMessages.size() && !apFree.empty()) {
      stcJob* pJob = apFree.back();
      apFree.pop_back();
      pJob->Begin(&p_aMessages[nNext++]);
      pBack = submitNext(pJob);
    } else {
      pBack = p_Manager.Flush();
      if (pBack == nullptr) break;
    }
    if (pBack == nullptr) continue;
    stcMessage& m = *static_cast<stcMessage*>(pBack->pUser);
    if (pBack->bFinished) {
      m.iReturnedFinished++;
      std::memcpy(m.aulDigest, pBack->aulDigest, sizeof pBack->aulDigest);
      EXPECT_EQ(pBack->ullCount, m.nLength);
      apFree.push_back(pBack);
    } else {
      apReady.push_back(pBack);
    }
  }
  EXPECT_EQ(nNext, p_aMessages.size());
}
