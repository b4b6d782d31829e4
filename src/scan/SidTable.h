// The owner and group SIDs of Windows entries, kept once for the whole process: an
// entry with kMetadataSids holds the numbers of its owner's and group's SID text in
// ulUid and ulGid. A system has few distinct SIDs, and one table for every snapshot
// makes equal numbers mean equal SIDs, so snapshots compare them as numbers.
#pragma once

#include <cstdint>
#include <string>

namespace Quillet {
namespace SidTable {

// The number of p_str, given it anew when the table does not hold it yet. Throws
// std::bad_alloc. Safe from any thread.
uint32_t Intern(const std::u16string& p_str);
// The text of number p_n (valid as long as the process runs); empty for a number
// never given. Safe from any thread.
const std::u16string& At(uint32_t p_n);

}  // namespace SidTable
}  // namespace Quillet
