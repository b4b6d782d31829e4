#include "commands/StoreData.h"

#include "checksumfile/ChecksumFileWriter.h"
#include "commands/ErrorLine.h"
#include "commands/PathResolution.h"
#include "platform/NewFile.h"

namespace Quillet {

namespace {

constexpr char16_t kCannotCreate[] = u"konnte die Prüfsummendatei nicht anlegen (0x%x)";
constexpr char16_t kCannotWrite[] = u"konnte die Prüfsummendatei nicht schreiben (0x%x)";

// Hands the writer's chunks to the new file, and stops when the host does.
class NewFileTarget : public ByteTarget {
 public:
  NewFileTarget(Host& p_host, NewFile& p_file) : m_host(p_host), m_file(p_file) {}
  uint32_t Write(const void* p_pData, size_t p_nBytes) override {
    if (m_host.IsStopping()) return kStreamCancelled;
    return m_file.Write(p_pData, p_nBytes);
  }

 private:
  Host& m_host;
  NewFile& m_file;
};

}  // namespace

CommandStatus StoreData(Host& p_host, const State& p_state, const char16_t* p_strPath, bool p_bReplace) {
  OString<char16_t> target = ResolvePath(p_host, p_strPath);
  NewFile file(p_bReplace ? NewFile::Replace : NewFile::KeepExisting);
  uint32_t code = file.Create(target);
  if (code != 0) return ReportError(p_host, {ErrorKind::StoreFailed, code, target.GetString()}, kCannotCreate, code);
  NewFileTarget sink(p_host, file);
  code = WriteChecksumFile(p_state, sink);
  if (code == kStreamCancelled) return CommandStatus::Stopped;
  if (code == 0) code = file.Sync();
  if (code != 0) return ReportError(p_host, {ErrorKind::StoreFailed, code, target.GetString()}, kCannotWrite, code);
  code = file.Publish();
  if (code != 0) return ReportError(p_host, {ErrorKind::StoreFailed, code, target.GetString()}, kCannotCreate, code);
  return CommandStatus::Ok;
}

}  // namespace Quillet
