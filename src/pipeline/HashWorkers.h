// The workers that read and hash files for a ScanPipeline, one worker to a thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "pipeline/ScanPipeline.h"
#include "platform/Directories.h"
#include "platform/WinTypes.h"

namespace Quillet {

// The checksum of one file, of whichever kind, for one worker: each worker holds its
// own, with its own engine and read buffers.
class FileDigest {
 public:
  virtual ~FileDigest() = default;
  // Of p_nSize bytes of content already in memory, into p_aulHash (room for
  // kMaxDigestWords).
  virtual void OfContent(const unsigned char* p_pContent, size_t p_nSize, uint32_t* p_aulHash) = 0;
  // Of the entry p_strName inside p_pDirectory, whose record is p_pData; false when it
  // cannot be read whole or *p_pbCancel turns true between chunks. An open that finds
  // no descriptor free fails at once and sets *p_pbNoDescriptor.
  virtual bool OfEntry(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                       const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash,
                       const std::atomic<bool>* p_pbCancel, bool* p_pbNoDescriptor) = 0;
};
// Makes the digest of a worker that reads in chunks of p_nChunk bytes.
using DigestFactory = std::function<std::unique_ptr<FileDigest>(uint32_t p_nChunk)>;

// A worker that reads and hashes one file at a time through a digest of its own,
// taking its jobs in batches whose small files are read all at once.
std::unique_ptr<ScanPipeline::Worker> MakeFileWorker(const DigestFactory& p_makeDigest, size_t p_nBytes);

// A worker that hashes MD5 in the lanes of a multi-buffer manager: a file per lane,
// long files fed piece by piece beside the others, small files hashed straight from
// their batch while a second batch is read.
std::unique_ptr<ScanPipeline::Worker> MakeMd5LanesWorker(size_t p_nBytes);
// The same for SHA-256: two files at once in the SHA instructions, or one per SIMD lane.
std::unique_ptr<ScanPipeline::Worker> MakeSha256LanesWorker(size_t p_nBytes);

}  // namespace Quillet
