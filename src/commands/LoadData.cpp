/*
 * Loads a checksum file into a new snapshot, either from a path or from bytes already in memory,
 * using the same ReadChecksumFile reader for both. For a path, the name is resolved against the
 * host's location and the file is opened. FileSource then feeds the file to the reader and checks
 * the host's stop request before each read. A stop ends the load as Stopped with no error line.
 * Any other failure becomes one error line naming the path, or no path for memory.
 */
#include "commands/LoadData.h"

#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/MemoryStreams.h"
#include "commands/ErrorLine.h"
#include "commands/PathResolution.h"
#include "foundation/Messages.h"
#include "platform/Files.h"

namespace Quillet {

namespace {

// Feeds the reader from the open file, and stops when the host does.
class FileSource : public ByteSource {
 public:
  FileSource(Host& p_host, FileReader& p_file) : m_host(p_host), m_file(p_file) {}
  uint64_t GetSize() const override { return m_file.GetSize(); }
  HRESULT Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) override {
    *p_pnRead = 0;
    // The cancel status differs from every read error, which lets LoadData map it to Stopped
    // instead of reporting a failure.
    if (m_host.IsStopping()) return kStreamCancelled;
    return m_file.Read(p_pBuffer, p_nBytes, p_pnRead);
  }
  HRESULT ReadTail(void* p_pBuffer, size_t p_nBytes) override {
    uint64_t size = m_file.GetSize();
    // A tail longer than the file fails here, before size - p_nBytes could wrap; for example, 32
    // bytes from a 20-byte file.
    if (p_nBytes > size) return E_FAIL;
    size_t got = 0;
    HRESULT status = m_file.ReadAt(size - p_nBytes, p_pBuffer, p_nBytes, &got);
    // A file that shrank since it was opened is cut short.
    if (status == S_OK && got != p_nBytes) status = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    return status;
  }

 private:
  Host& m_host;
  FileReader& m_file;
};

}  // namespace

CommandStatus LoadData(Host& p_host, const char16_t* p_strPath, std::unique_ptr<State>& p_pResult) {
  OString<char16_t> path = ResolvePath(p_host, p_strPath);
  FileReader file;
  const char16_t* subject = path.GetString();
  HRESULT status = file.Open(path, true);
  if (status != S_OK) return ReportFailure(p_host, ErrorKind::LoadFailed, subject, MessageText(Message::CannotOpenChecksumFile), status);
  FileSource source(p_host, file);
  status = ReadChecksumFile(source, p_pResult);
  if (status == kStreamCancelled) return CommandStatus::Stopped;
  if (status != S_OK) return ReportFailure(p_host, ErrorKind::LoadFailed, subject, MessageText(Message::CannotReadChecksumFile), status);
  return CommandStatus::Ok;
}

CommandStatus LoadDataFromMemory(Host& p_host, const uint8_t* p_pBytes, size_t p_nBytes,
                                 std::unique_ptr<State>& p_pResult) {
  MemorySource source(p_pBytes, p_nBytes);
  HRESULT status = ReadChecksumFile(source, p_pResult);
  if (status != S_OK) return ReportFailure(p_host, ErrorKind::LoadFailed, nullptr, MessageText(Message::CannotReadChecksumFile), status);
  return CommandStatus::Ok;
}

}  // namespace Quillet
