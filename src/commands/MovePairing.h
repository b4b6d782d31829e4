// Finds the files of a comparison that were moved: a file of a '-' record and a file
// of a '+' record with the same size and the same checksum words (kind 'c': word 0,
// kind 'm': all four) hold the same content, whatever their names. Each file is paired
// at most once: the '+' files, in record order, each take the earliest '-' file of
// the same content that is still free. A hash map keeps it linear in the records.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/ChecksumKind.h"
#include "scan/Entry.h"

namespace Quillet {

class MovePairing {
 public:
  // p_cKind is the kind both snapshots share; only the kinds with checksum words
  // ('c', 'm', 's') carry a content key.
  explicit MovePairing(char16_t p_cKind) : m_nWords(ChecksumKindOf(p_cKind).nWords) {}

  bool IsActive() const { return m_nWords != 0; }

  void AddMissing(uint64_t p_ullRecord, const Entry& p_entry) { Add(m_aMissing, p_ullRecord, p_entry); }
  void AddNew(uint64_t p_ullRecord, const Entry& p_entry) { Add(m_aNew, p_ullRecord, p_entry); }

  // The pairs as (record of the '-' file, record of the '+' file), in the order of
  // the '+' records.
  std::vector<std::pair<uint64_t, uint64_t>> Pair() const;

 private:
  // A file's content key: its size and checksum words (unused words are 0).
  struct Key {
    uint64_t ullSize;
    uint32_t aulWords[kMaxChecksumWords];
    bool operator==(const Key& p_other) const;
  };
  struct KeyHash {
    size_t operator()(const Key& p_key) const;
  };
  struct Candidate {
    uint64_t ullRecord;
    Key key;
  };

  void Add(std::vector<Candidate>& p_aTo, uint64_t p_ullRecord, const Entry& p_entry);

  uint32_t m_nWords;
  std::vector<Candidate> m_aMissing;
  std::vector<Candidate> m_aNew;
};

}  // namespace Quillet
