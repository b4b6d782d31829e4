#include "pipeline/SmallFileBatch.h"

#include "foundation/Memory.h"
#include "foundation/Path.h"

namespace Quillet {

namespace {

// Each file's place in the buffer starts on a cache line.
constexpr size_t kAlign = 64;

}  // namespace

SmallFileBatch::SmallFileBatch(size_t p_nBytes)
    : m_pBuffer(static_cast<unsigned char*>(CheckedMalloc(p_nBytes)), &std::free), m_nBytes(p_nBytes) {}

bool SmallFileBatch::Fill(ScanPipeline& p_pipeline, bool p_bWait, BatchReader& p_reader, size_t p_nMaxLong) {
  m_nCount = p_pipeline.NextJobs(m_aJobs, BatchReader::kMaxFiles, p_bWait, p_nMaxLong, kMaxFileBytes);
  if (m_nCount == 0) return false;

  // Only a regular file (neither a link nor a special file) with content goes into
  // the batch, and only while the buffer has room for it and one byte more.
  size_t used = 0;
  size_t files = 0;
  const bool batching = p_reader.IsAvailable();
  for (size_t k = 0; k < m_nCount; ++k) {
    m_aContent[k] = nullptr;
    const _WIN32_FIND_DATA_EXW* data = m_aJobs[k].pData;
    const uint64_t size = FindDataSize(data);
    if (!batching || size == 0 || size > kMaxFileBytes ||
        (data->dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM)) != 0)
      continue;
    const size_t room = (static_cast<size_t>(size) + 1 + kAlign - 1) / kAlign * kAlign;
    if (room > m_nBytes - used) continue;
    BatchReader::stcFile& file = m_aFiles[files];
    file.pDirectory = &m_aJobs[k].directory;
    file.strName = Path::PathFindFileNameW(data->cFileName);
    file.ullExpected = size;
    file.pBuffer = m_pBuffer.get() + used;
    m_aFileJob[files++] = k;
    used += room;
  }
  if (files == 0) return true;
  p_reader.Read(m_aFiles, files);
  for (size_t f = 0; f < files; ++f)
    if (m_aFiles[f].bRead) m_aContent[m_aFileJob[f]] = m_aFiles[f].pBuffer;
  return true;
}

}  // namespace Quillet
