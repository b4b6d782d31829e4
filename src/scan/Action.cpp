/*
 * Implements Action's reporting and CalculateChecksumAction's handling of each entry. Progress
 * goes to the host as a record, and error lines are dropped once the host reports a stop.
 * ProcessFile builds the entry's full path in the reused buffer, shows it, and has the calculator
 * fill the checksum. When that fails, the walk either ends with an error line, or, when unreadable
 * files are skipped, the file is read again to get the system's status. That status is reported
 * and the entry is marked not read, and the walk goes on.
 */
#include "scan/Action.h"

#include "foundation/ErrorKind.h"
#include "foundation/Messages.h"
#include "foundation/Path.h"
#include "platform/PlatformConfig.h"
#include "scan/ChecksumCalculator.h"

namespace Quillet {

namespace {

// Counts the units before the terminating zero, because the host takes lengths rather than
// terminated texts; u"abc" gives 3.
constexpr uint32_t TextLength(const char16_t* p_str) {
  uint32_t n = 0;
  while (p_str[n] != 0) ++n;
  return n;
}

}  // namespace

void Action::WriteProgress(const char16_t* p_strActivity, const char16_t* p_strStatus, uint32_t p_nStatusLength) {
  m_pConsole.WriteProgress(reinterpret_cast<uint64_t>(this), 1, p_strActivity, TextLength(p_strActivity),
                           p_strStatus, p_nStatusLength);
}

void Action::WriteErrorLine(const OString<char16_t>& p_strText, const ErrorSubject& p_subject) {
  if (!m_pConsole.IsStopping()) m_pConsole.WriteErrorLine(p_strText.GetString(), p_strText.GetLength(), p_subject);
}

void Action::SearchingOf(const char16_t* p_strPath) { WriteProgress(MessageText(Message::Searching), p_strPath, TextLength(p_strPath)); }

// The HRESULT goes into both the text and the subject as an unsigned value with the same bit
// pattern, so a negative failure code is shown unchanged.
void Action::SearchingOfFailed(const char16_t* p_strPath, HRESULT p_hRes) {
  WriteErrorLine(OString<char16_t>::Build(MessageText(Message::SearchFailed), p_strPath,
                                          static_cast<uint32_t>(p_hRes)),
                 SubjectOf(ErrorKind::ScanFailed, static_cast<uint32_t>(p_hRes), p_strPath));
}

bool CalculateChecksumAction::ProcessDirectory(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData,
                                               uint32_t) {
  // Joins the level's path and the entry's name with the platform's join format; the buffer keeps
  // its storage from one entry to the next.
  m_strBuffer.Format(QUILLET_JOIN_FORMAT_W, p_strPath, p_pData->cFileName);
  WriteProgress(MessageText(Message::Processing), m_strBuffer, m_strBuffer.GetLength());
  return true;
}

bool CalculateChecksumAction::ProcessFile(const char16_t* p_strPath, ChecksumCalculator* p_pccCalculator,
                                          uint32_t* p_aulHash, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t,
                                          const DirectoryHandle* p_pDirectory) {
  m_strBuffer.Format(QUILLET_JOIN_FORMAT_W, p_strPath, p_pData->cFileName);
  WriteProgress(MessageText(Message::Processing), m_strBuffer, m_strBuffer.GetLength());
  // With no calculator, or a kind that reads no content, the file is only shown and accepted, and
  // its checksum words are left as they were.
  if (p_pccCalculator == nullptr || !p_pccCalculator->ReadsContent()) return true;
  // Inside its level's directory the entry is its name.
  const char16_t* name = p_pDirectory != nullptr ? p_pData->cFileName : m_strBuffer.GetString();
  // When the entry has no directory (a file root), the calculator opens the full path built above.
  if (p_pccCalculator->CalculateChecksum(p_pDirectory, name, p_pData, p_aulHash, &m_pConsole)) return true;
  // Without skipping, an unreadable file ends the walk. Its error line carries status 0, because
  // the first read gives no system status.
  if (!m_bSkipUnreadable) {
    WriteErrorLine(OString<char16_t>::Build(MessageText(Message::ChecksumFailed), m_strBuffer.GetString()),
                   SubjectOf(ErrorKind::ChecksumFailed, 0, m_strBuffer.GetString()));
    return false;
  }
  // Read once more here, which tells the system's status (a worker's read does not);
  // a file that reads now is taken as read.
  HRESULT failure = S_OK;
  if (p_pccCalculator->CalculateAgain(p_pDirectory, name, p_pData, p_aulHash, &m_pConsole, &failure)) return true;
  // A stop during the second read returns false without an error line, so a stop is never reported
  // as an unreadable file.
  if (IsStopping()) return false;
  const OString<char16_t> line = OString<char16_t>::Build(MessageText(Message::ChecksumFailed), m_strBuffer.GetString());
  const OString<char16_t> code = OString<char16_t>::Build(MessageText(Message::ReadFailed), static_cast<uint32_t>(failure));
  // The line is the checksum-failure text followed by the read-failure text with the status, and
  // the subject carries the same status.
  WriteErrorLine(OString<char16_t>::Build(u"%s%s", line.GetString(), code.GetString()), SubjectOf(ErrorKind::ChecksumFailed, static_cast<uint32_t>(failure), m_strBuffer.GetString()));
  // Tells the walk, through TakeNotRead, that p_aulHash holds no checksum for this file; returning
  // true keeps the walk going.
  m_bNotRead = true;
  return true;
}

}  // namespace Quillet
