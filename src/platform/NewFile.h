// A file that comes into being whole or not at all, and never in place of another:
// the content goes to a temporary file in the target's folder (an unnamed one where
// the file system has it, else a uniquely named file), is synced, and only then gets
// the target's name, and only if that name is still free. Until Publish succeeds the
// destructor removes every trace. The names kept inside are the system's own form.
// In Replace mode Publish renames the temporary file over the target: a reader sees
// the old file or the new one, never a mix. Only a regular file is replaced: a link
// has the file it names replaced (the link stays), anything else in the target's
// place (a device, a FIFO, a socket, a directory) is refused with ERROR_ACCESS_DENIED
// and left as it is; the new file keeps the replaced one's permissions, its access
// control (POSIX ACL and extended attributes, or the Windows security descriptor) and,
// where the process may set them, its owner and group; access control that cannot be
// carried over fails Create. A hard link to the old file keeps the old content: the
// new file is another file under the one name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileHandle.h"
#include "platform/PlatformConfig.h"
#include "platform/WinTypes.h"

namespace Quillet {

namespace Posix {
class BackgroundSync;
}

class NewFile {
 public:
  enum Mode { KeepExisting, Replace };

  explicit NewFile(Mode p_mode = KeepExisting) : m_mode(p_mode) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the temporary file. S_OK, or the failure's status: ERROR_FILE_EXISTS when
  // the target exists (whatever it is, a dangling link included) and the mode keeps it,
  // ERROR_ACCESS_DENIED when the mode replaces and the target is no regular file.
  HRESULT Create(const char16_t* p_strTarget);
  // Writes all bytes; S_OK or the failure's status (ERROR_DISK_FULL when full).
  HRESULT Write(const void* p_pData, size_t p_nBytes);
  // Reads p_nBytes written earlier, at p_ullOffset, while Write may go on on another
  // thread: the new file's pages are still in the system's cache, so the bytes come
  // back at the speed of a copy. S_OK, or the failure's status (ERROR_HANDLE_EOF where
  // fewer were written). Only where CanReadWritten says so.
  HRESULT ReadWritten(uint64_t p_ullOffset, void* p_pBuffer, size_t p_nBytes);
  bool CanReadWritten() const;
  // Flushes the content to the device; S_OK or the failure's status. May be called
  // more than once: a flush while the writer waits anyway leaves the last one little.
  HRESULT Sync();
  // Gives the file its name if the name is free; ERROR_FILE_EXISTS when it was taken.
  // In Replace mode the name is given whether it is free or not.
  HRESULT Publish();

 private:
  using SystemString = std::basic_string<SystemChar>;
  HRESULT CreateTemporary(const SystemString& p_strDirectory);
  HRESULT CreateNamed(const SystemString& p_strDirectory);
  HRESULT NameTemporary();
  HRESULT PublishReplacing();
  // Closes the file; on POSIX the background sync ends first, as it syncs the
  // descriptor.
  void Close();

  // Waits for the background sync, if any, and ends it; before the file is closed.
  struct BackgroundSyncEnd {
    void operator()(Posix::BackgroundSync* p_pSync) const;
  };

  Mode m_mode;
  // POSIX: syncs a large file in stretches while it is written (platform/posix/
  // BackgroundSync.h). Windows has none: a flush there would hold up the writes.
  std::unique_ptr<Posix::BackgroundSync, BackgroundSyncEnd> m_pBackgroundSync;
  uint64_t m_ullSyncAsked = 0;  // where the background sync was last asked for
  FileHandle m_hFile = FileHandle::Invalid;
  SystemString m_strTarget;
  SystemString m_strTemporary;  // empty while the temporary file has no name
  bool m_bPublished = false;
  uint64_t m_ullWritten = 0;
  uint64_t m_ullFlushStarted = 0;  // where the last writeback request ended
};

}  // namespace Quillet
