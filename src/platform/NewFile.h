// A file that comes into being whole or not at all, and never in place of another:
// the content goes to a temporary file in the target's folder (an unnamed one where
// the file system has it, else a uniquely named file), is synced, and only then gets
// the target's name, and only if that name is still free. Until Publish succeeds the
// destructor removes every trace. The names kept inside are the system's own form.
// In Replace mode the temporary file is always named and Publish renames it over the
// target: a reader sees the old file or the new one, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileHandle.h"
#include "platform/PlatformConfig.h"
#include "platform/WinTypes.h"

namespace Quillet {

class NewFile {
 public:
  enum Mode { KeepExisting, Replace };

  explicit NewFile(Mode p_mode = KeepExisting) : m_mode(p_mode) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the temporary file. S_OK, or the failure's status: ERROR_FILE_EXISTS when
  // the target exists (whatever it is, a dangling link included) and the mode keeps it.
  HRESULT Create(const char16_t* p_strTarget);
  // Writes all bytes; S_OK or the failure's status (ERROR_DISK_FULL when full).
  HRESULT Write(const void* p_pData, size_t p_nBytes);
  // Flushes the content to the device; S_OK or the failure's status.
  HRESULT Sync();
  // Gives the file its name if the name is free; ERROR_FILE_EXISTS when it was taken.
  // In Replace mode the name is given whether it is free or not.
  HRESULT Publish();

 private:
  using SystemString = std::basic_string<SystemChar>;
  HRESULT CreateNamed(const SystemString& p_strDirectory);
  HRESULT PublishReplacing();

  Mode m_mode;
  FileHandle m_hFile = FileHandle::Invalid;
  SystemString m_strTarget;
  SystemString m_strTemporary;  // empty for an unnamed temporary file
  bool m_bPublished = false;
  uint64_t m_ullWritten = 0;
  uint64_t m_ullFlushStarted = 0;  // where the last writeback request ended
};

}  // namespace Quillet
