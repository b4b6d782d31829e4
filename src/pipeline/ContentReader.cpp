/*
 * Open resets the reader, sorts the entry by its find record into link, special or regular file,
 * and opens and size-checks only a regular file. Read then hands out pieces until Done or Failed;
 * m_bEnd, set on every final step, makes later calls fail.
 */
#include "pipeline/ContentReader.h"

namespace Quillet {

bool ContentReader::Open(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                         const _WIN32_FIND_DATA_EXW* p_pData, bool p_bFollowLink, bool p_bWaitForDescriptor) {
  // Closing first lets one reader serve entry after entry; every field is reset so no earlier
  // failure or count carries over.
  m_file.Close();
  m_hrOpen = S_OK;
  m_hrFailure = S_OK;
  m_pDirectory = p_pDirectory;
  m_strName = p_strName;
  m_ullExpected = FindDataSize(p_pData);
  m_ullTotal = 0;
  m_bEnd = false;
  if ((p_pData->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    m_kind = Kind::Link;
    return true;
  }
  if ((p_pData->dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
    m_kind = Kind::Special;
    // A special file is never read, so a nonzero listed size can only fail.
    if (m_ullExpected != 0) m_hrFailure = kLonger;
    return m_ullExpected == 0;
  }
  m_kind = Kind::File;
  auto open = [&] { return m_file.Open(p_pDirectory, p_strName, p_bFollowLink); };
  m_hrOpen = p_bWaitForDescriptor ? RetryWhileOutOfDescriptors(open) : open();
  if (m_hrOpen < 0) {
    m_hrFailure = m_hrOpen;
    return false;
  }
  if (m_file.GetSize() == m_ullExpected) return true;
  m_hrFailure = m_file.GetSize() < m_ullExpected ? kShorter : kLonger;
  return false;
}

ContentReader::Step ContentReader::Read(unsigned char* p_pBuffer, size_t p_nSize, size_t* p_pnRead) {
  *p_pnRead = 0;
  if (m_bEnd) return Step::Failed;
  if (m_kind == Kind::Special) {
    m_bEnd = true;
    return Step::Done;
  }
  if (m_kind == Kind::Link) {
    // One byte more than expected shows a target that grew.
    m_bEnd = true;
    // The link text is read up to expected+1 bytes: expected 10 with a 10-byte buffer fails as
    // longer at once.
    if (m_ullExpected >= p_nSize) return Fail(kLonger);
    size_t length = 0;
    const HRESULT read = ReadLink(m_pDirectory, m_strName, p_pBuffer, static_cast<size_t>(m_ullExpected) + 1, &length);
    if (read < 0) return Fail(read);
    *p_pnRead = length;
    if (length == m_ullExpected) return Step::Done;
    return Fail(length < m_ullExpected ? kShorter : kLonger);
  }
  const uint64_t rest = m_ullExpected - m_ullTotal;
  // Expected 100, total 60, chunk 64: rest 40 gives want 41; 40 back reaches 100 short of want, so
  // Done comes without an empty read.
  const size_t want = rest < p_nSize ? static_cast<size_t>(rest) + 1 : p_nSize;
  size_t n = 0;
  const HRESULT read = m_file.Read(p_pBuffer, want, &n);
  if (read < 0) {
    m_bEnd = true;
    return Fail(read);
  }
  *p_pnRead = n;
  m_ullTotal += n;
  if (m_ullTotal > m_ullExpected || (n == 0 && m_ullTotal != m_ullExpected)) {
    m_bEnd = true;
    return Fail(m_ullTotal > m_ullExpected ? kLonger : kShorter);
  }
  if (n == 0 || (m_ullTotal == m_ullExpected && n < want)) {
    m_bEnd = true;
    return Step::Done;
  }
  return Step::More;
}

}  // namespace Quillet
