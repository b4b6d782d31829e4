#include "platform/BatchReader.h"

#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Utf.h"
#include "platform/posix/Descriptors.h"
#include "platform/posix/IoUring.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {

using namespace Posix;

namespace {

// Three requests a file: open into the file's slot, read, close the slot.
constexpr unsigned kRequests = 4 * BatchReader::kMaxFiles;
static_assert(kRequests >= 3 * BatchReader::kMaxFiles, "the ring holds a whole batch");
constexpr int32_t kNotDone = INT32_MIN;
constexpr unsigned kMaxRead = 1u << 30;

}  // namespace

// The ring and what a batch keeps until its requests complete.
struct BatchReader::Ring {
  IoUring ring;
  bool bTried = false;
  bool bNoAtime = true;  // dropped once the system refuses it (files of another owner)
  std::string aNames[kMaxFiles];
  int32_t anOpened[kMaxFiles];
  int32_t anRead[kMaxFiles];
};

BatchReader::BatchReader() : m_pRing(std::make_unique<Ring>()) {}

BatchReader::~BatchReader() = default;

bool BatchReader::IsAvailable() const { return !m_pRing->bTried || m_pRing->ring.IsSetUp(); }

void BatchReader::Read(stcFile* p_aFiles, size_t p_nCount) {
  if (p_nCount > kMaxFiles) p_nCount = kMaxFiles;
  for (size_t k = 0; k < p_nCount; ++k) p_aFiles[k].bRead = false;
  Ring& r = *m_pRing;
  if (!r.bTried) {
    r.bTried = true;
    // QUILLET_BATCH_READS=off measures the plain calls beside the ring.
    const char* setting = std::getenv("QUILLET_BATCH_READS");
    if (setting == nullptr || std::strcmp(setting, "off") != 0) r.ring.Setup(kRequests, kMaxFiles);
  }
  if (!r.ring.IsSetUp()) return;
  // The ring's requests pass by the system-call table; while a test sets a fault on
  // the calls they stand for, the files take the plain calls that meet it.
  for (SysCall call : {SysCall::OpenAt, SysCall::Read, SysCall::FStat, SysCall::Close})
    if (SysCallArmed(call)) return;

  // A slot's file is never in the descriptor table, so O_CLOEXEC has no place (the
  // system refuses it there).
  const uint32_t openFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | (r.bNoAtime ? O_NOATIME : 0);
  size_t queued = 0;
  for (size_t k = 0; k < p_nCount; ++k) {
    stcFile& file = p_aFiles[k];
    r.anOpened[k] = kNotDone;
    r.anRead[k] = kNotDone;
    if (file.pDirectory == nullptr || !file.pDirectory->IsOpen() || file.ullExpected == 0 ||
        file.ullExpected >= kMaxRead)
      continue;
    // Converted into the batch's own string, whose room is kept from batch to batch. A
    // name of PATH_MAX bytes or more is left to the ordinary reading before it takes
    // room, so the strings a ring keeps stay below kMaxFiles * PATH_MAX bytes (256 KiB)
    // however long the names it meets.
    std::string& name = r.aNames[k];
    const size_t units = std::char_traits<char16_t>::length(file.strName);
    const size_t bytes = Utf16ToUtf8(file.strName, units, nullptr);
    if (bytes == 0 || bytes >= PATH_MAX) continue;
    name.resize(bytes);
    Utf16ToUtf8(file.strName, units, name.data());
    if (name.find('/') != std::string::npos) continue;
    io_uring_sqe* open = r.ring.Next();
    io_uring_sqe* read = r.ring.Next();
    io_uring_sqe* close = r.ring.Next();
    if (close == nullptr) return;  // cannot happen: the ring holds a whole batch
    // Hard links keep the chain going whatever a request's outcome: the close always
    // runs, and a read after a failed open fails on the empty slot.
    open->opcode = IORING_OP_OPENAT;
    open->fd = FdOf(file.pDirectory->GetHandle());
    open->addr = reinterpret_cast<uintptr_t>(name.c_str());
    open->open_flags = openFlags;
    open->file_index = static_cast<uint32_t>(k) + 1;
    open->flags = IOSQE_IO_HARDLINK;
    open->user_data = 4 * k;
    // One byte more than listed: a file that grew reads long and is left to the
    // ordinary reading.
    read->opcode = IORING_OP_READ;
    read->fd = static_cast<int32_t>(k);
    read->addr = reinterpret_cast<uintptr_t>(file.pBuffer);
    read->len = static_cast<uint32_t>(file.ullExpected) + 1;
    read->off = 0;
    read->flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    read->user_data = 4 * k + 1;
    close->opcode = IORING_OP_CLOSE;
    close->file_index = static_cast<uint32_t>(k) + 1;
    close->user_data = 4 * k + 2;
    ++queued;
  }
  if (queued == 0) return;
  for (SysCall call : {SysCall::OpenAt, SysCall::Read, SysCall::Close}) CountSysCalls(call, queued);
  bool refusedNoAtime = false;
  const bool done = r.ring.SubmitAndWait([&r, &refusedNoAtime](uint64_t p_ullData, int32_t p_nResult) {
    const size_t k = static_cast<size_t>(p_ullData / 4);
    if (k >= kMaxFiles) return;
    if (p_ullData % 4 == 0) {
      r.anOpened[k] = p_nResult;
      if (p_nResult == -EPERM) refusedNoAtime = true;
    } else if (p_ullData % 4 == 1) {
      r.anRead[k] = p_nResult;
    }
  });
  if (!done) return;
  if (refusedNoAtime) r.bNoAtime = false;
  for (size_t k = 0; k < p_nCount; ++k) {
    p_aFiles[k].bRead = r.anOpened[k] >= 0 && r.anRead[k] >= 0 &&
                        static_cast<uint64_t>(r.anRead[k]) == p_aFiles[k].ullExpected;
  }
}

}  // namespace Quillet
