// A snapshot stored into memory and loaded back from it, and printed as Print-Data
// prints it: the round trips of the checksum-file tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SnapshotBuilder.h"
#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/ChecksumFileWriter.h"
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

inline std::vector<std::u16string> Print(const Quillet::State& p_state) {
  StringCollector out;
  Quillet::PrintData(p_state, out);
  return out.m_a;
}

}  // namespace QuilletTest
