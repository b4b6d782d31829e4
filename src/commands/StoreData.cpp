/*
 * Writes a snapshot either as a new checksum file or as raw bytes to any target. StoreData
 * resolves the path and creates a NewFile. NewFileTarget then hands the writer's chunks to that
 * file and checks the host's stop request before each write. After a clean write the file is
 * synced and then published, in that order.
 */
#include "commands/StoreData.h"

#include "checksumfile/ChecksumFileWriter.h"
#include "commands/ErrorLine.h"
#include "commands/PathResolution.h"
#include "foundation/Messages.h"
#include "platform/NewFile.h"

namespace Quillet {

namespace {

// Hands the writer's chunks to the new file, and stops when the host does.
class NewFileTarget : public ByteTarget {
 public:
  NewFileTarget(Host& p_host, NewFile& p_file) : m_host(p_host), m_file(p_file) {}
  HRESULT Write(const void* p_pData, size_t p_nBytes) override {
    if (m_host.IsStopping()) return kStreamCancelled;
    return m_file.Write(p_pData, p_nBytes);
  }
  bool CanReadWritten() const override { return m_file.CanReadWritten(); }
  HRESULT ReadWritten(uint64_t p_ullOffset, void* p_pBuffer, size_t p_nBytes) override {
    return m_file.ReadWritten(p_ullOffset, p_pBuffer, p_nBytes);
  }
  HRESULT SyncWritten() override { return m_file.Sync(); }

 private:
  Host& m_host;
  NewFile& m_file;
};

}  // namespace

HRESULT WriteStoredBytes(const State& p_state, ByteTarget& p_target, SealMode p_eSeal) {
  stcWriteSignature carry;
  // bCarry asks the writer to keep a loaded snapshot's signature in the bytes rather than sign
  // again.
  carry.bCarry = true;
  return WriteChecksumFile(p_state, p_target, p_eSeal, carry);
}

CommandStatus StoreData(Host& p_host, const State& p_state, const char16_t* p_strPath, bool p_bReplace,
                        SealMode p_eSeal, Signer* p_pSigner) {
  OString<char16_t> target = ResolvePath(p_host, p_strPath);
  NewFile file(p_bReplace ? NewFile::Replace : NewFile::KeepExisting);
  const char16_t* subject = target.GetString();
  HRESULT status = file.Create(target);
  if (status != S_OK) return ReportFailure(p_host, ErrorKind::StoreFailed, subject, MessageText(Message::CannotCreateChecksumFile), status);
  NewFileTarget sink(p_host, file);
  stcWriteSignature signature;
  signature.pSigner = p_pSigner;
  status = WriteChecksumFile(p_state, sink, p_eSeal, signature);
  // Neither a stop nor a signing failure writes a line here; for the signing failure, the signer
  // has already written its own.
  if (status == kStreamCancelled) return CommandStatus::Stopped;
  if (status == kSigningFailed) return CommandStatus::Failed;
  // The sync runs only after a clean write, so a failure from either one is reported with the
  // write message.
  if (status == S_OK) status = file.Sync();
  if (status != S_OK) return ReportFailure(p_host, ErrorKind::StoreFailed, subject, MessageText(Message::CannotWriteChecksumFile), status);
  // A failure to publish is reported with the create message, not the write one.
  status = file.Publish();
  if (status != S_OK) return ReportFailure(p_host, ErrorKind::StoreFailed, subject, MessageText(Message::CannotCreateChecksumFile), status);
  return CommandStatus::Ok;
}

}  // namespace Quillet
