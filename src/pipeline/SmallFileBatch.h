// A run of jobs a worker takes from the pipeline together, whose small files are read
// whole in one batch (BatchReader) into the batch's own buffer. A job whose content
// the batch holds is hashed from there; every other job of the run (a large file, a
// link, a special file, a file the batch could not read whole) is read the ordinary
// way, which gives it the same outcome as without batches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pipeline/ScanPipeline.h"
#include "platform/BatchReader.h"

namespace Quillet {

class SmallFileBatch {
 public:
  // The largest file a batch reads; longer ones gain little from it.
  static constexpr uint64_t kMaxFileBytes = 256 << 10;

  // p_nBytes: the buffer the batch reads into.
  explicit SmallFileBatch(size_t p_nBytes);

  // Takes up to BatchReader::kMaxFiles jobs from p_pipeline, the first one waiting for
  // work when p_bWait, but no more than p_nMaxLong files too long for a batch, and
  // reads the small files among them with p_reader. False when it took none: without
  // p_bWait there was no job at once, with it the pipeline ends.
  bool Fill(ScanPipeline& p_pipeline, bool p_bWait, BatchReader& p_reader, size_t p_nMaxLong = SIZE_MAX);

  size_t GetCount() const { return m_nCount; }
  ScanPipeline::stcJob& Job(size_t p_nIndex) { return m_aJobs[p_nIndex]; }
  // The whole content of job p_nIndex (its record's size), or null when the job is to
  // be read the ordinary way.
  const unsigned char* Content(size_t p_nIndex) const { return m_aContent[p_nIndex]; }

 private:
  std::unique_ptr<unsigned char, decltype(&std::free)> m_pBuffer;
  size_t m_nBytes;
  size_t m_nCount = 0;
  ScanPipeline::stcJob m_aJobs[BatchReader::kMaxFiles];
  const unsigned char* m_aContent[BatchReader::kMaxFiles] = {};
  BatchReader::stcFile m_aFiles[BatchReader::kMaxFiles];
  size_t m_aFileJob[BatchReader::kMaxFiles] = {};
};

}  // namespace Quillet
