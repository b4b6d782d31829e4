// Reading extended attributes: the list of an entry's names and each value come from
// calls that give their size when asked with no buffer, and the bytes when given one.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace Quillet {
namespace Posix {

// Reads a list or a value whose size is asked for first: p_call(nullptr, 0) gives the
// size, p_call(buffer, size) the bytes, which p_aBytes then holds exactly. A value that
// grew in between is asked for again. 0, or the failure's errno.
template <typename Call>
int ReadSized(std::vector<char>& p_aBytes, Call p_call) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = p_call(nullptr, 0);
    if (size < 0) return errno;
    p_aBytes.resize(static_cast<size_t>(size));
    ssize_t read = p_call(p_aBytes.data(), p_aBytes.size());
    if (read >= 0) {
      p_aBytes.resize(static_cast<size_t>(read));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

}  // namespace Posix
}  // namespace Quillet
