/*
 * Collects the '-' and '+' candidates with their content keys, then pairs them. For each key, Pair
 * keeps a chain of free '-' candidates, and each '+' candidate in turn takes the head of its
 * chain. Add copies only m_nWords words and leaves the rest zero, so the unused slots never tell
 * two keys apart.
 */
#include "commands/MovePairing.h"

#include <cstring>
#include <unordered_map>

#include "platform/WinTypes.h"

namespace Quillet {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

}  // namespace

bool MovePairing::Key::operator==(const Key& p_other) const {
  return ullSize == p_other.ullSize && std::memcmp(aulWords, p_other.aulWords, sizeof(aulWords)) == 0;
}

size_t MovePairing::KeyHash::operator()(const Key& p_key) const {
  uint64_t h = p_key.ullSize * 0x9E3779B97F4A7C15ull;
  for (uint32_t w : p_key.aulWords) h = (h ^ w) * 0x100000001B3ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

void MovePairing::Add(std::vector<Candidate>& p_aTo, uint64_t p_ullRecord, const Entry& p_entry) {
  Candidate c{p_ullRecord, {p_entry.GetSize(), {}}};
  std::memcpy(c.key.aulWords, p_entry.aulWords, m_nWords * sizeof(uint32_t));
  p_aTo.push_back(c);
}

std::vector<std::pair<uint64_t, uint64_t>> MovePairing::Pair() const {
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  if (m_aMissing.empty() || m_aNew.empty()) return pairs;
  // For every content, the free '-' files as a list in record order: the map holds the
  // first, next links each to the one after it.
  std::unordered_map<Key, uint32_t, KeyHash> first;
  first.reserve(m_aMissing.size());
  std::vector<uint32_t> next(m_aMissing.size(), kNone);
  // Walking backwards and putting each index in front of its chain leaves the lowest record first.
  // For example, '-' records at 0, 3 and 5 with one key give 0, then 3, then 5.
  for (size_t k = m_aMissing.size(); k-- > 0;) {
    const Candidate& c = m_aMissing[k];
    auto [slot, added] = first.try_emplace(c.key, static_cast<uint32_t>(k));
    if (!added) {
      next[k] = slot->second;
      slot->second = static_cast<uint32_t>(k);
    }
  }
  for (const Candidate& c : m_aNew) {
    auto slot = first.find(c.key);
    // kNone means every '-' candidate of this content is already taken.
    if (slot == first.end() || slot->second == kNone) continue;
    const uint32_t taken = slot->second;
    slot->second = next[taken];
    pairs.emplace_back(m_aMissing[taken].ullRecord, c.ullRecord);
  }
  return pairs;
}

}  // namespace Quillet
