// A snapshot stored into memory and loaded back from it, and printed as Print-Data
// prints it: the round trips of the checksum-file tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SnapshotBuilder.h"
#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/DigestTap.h"
#include "checksumfile/MemoryStreams.h"
#include "commands/PrintData.h"

namespace QuilletTest {

// The format's own bytes, without the seal; StoreSealed adds it as Store-Data does.
inline std::vector<uint8_t> Store(const Quillet::State& p_state, Quillet::SealMode p_eSeal = Quillet::SealMode::Unsealed) {
  Quillet::MemoryTarget target;
  EXPECT_EQ(Quillet::WriteChecksumFile(p_state, target, p_eSeal), Quillet::S_OK);
  return target.m_aBytes;
}

inline std::vector<uint8_t> StoreSealed(const Quillet::State& p_state) {
  return Store(p_state, Quillet::SealMode::Sealed);
}

inline Quillet::HRESULT Load(const std::vector<uint8_t>& p_bytes, std::unique_ptr<Quillet::State>& p_state) {
  Quillet::MemorySource source(p_bytes.data(), p_bytes.size());
  return Quillet::ReadChecksumFile(source, p_state);
}

// The SHA-256 of stored bytes, as sha256sum prints it.
inline std::vector<uint8_t> Sha256(const uint8_t* p_pb, size_t p_n) {
  Quillet::DigestTap tap(Quillet::DigestTap::Inline);
  tap.Add(p_pb, p_n);
  std::vector<uint8_t> digest(Quillet::kDigestBytes);
  tap.Current(digest.data());
  return digest;
}

// Stored bytes that are not in memory to the reader, handed out at most p_nStep bytes
// per read (0: as many as asked for).
class DribbleSource : public Quillet::ByteSource {
 public:
  DribbleSource(const std::vector<uint8_t>& p_bytes, size_t p_nStep) : m_bytes(p_bytes), m_nStep(p_nStep) {}
  uint64_t GetSize() const override { return m_bytes.size(); }
  Quillet::HRESULT Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) override {
    *p_pnRead = std::min({p_nBytes, m_nStep == 0 ? p_nBytes : m_nStep, m_bytes.size() - m_nAt});
    std::memcpy(p_pBuffer, m_bytes.data() + m_nAt, *p_pnRead);
    m_nAt += *p_pnRead;
    return Quillet::S_OK;
  }
  Quillet::HRESULT ReadTail(void* p_pBuffer, size_t p_nBytes) override {
    std::memcpy(p_pBuffer, m_bytes.data() + m_bytes.size() - p_nBytes, p_nBytes);
    return Quillet::S_OK;
  }

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_nStep;
  size_t m_nAt = 0;
};

inline std::vector<std::u16string> Print(const Quillet::State& p_state) {
  StringCollector out;
  Quillet::PrintData(p_state, out);
  return out.m_a;
}

}  // namespace QuilletTest
