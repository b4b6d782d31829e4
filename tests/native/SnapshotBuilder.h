// Builds snapshots in memory for the tests, and collects what the command cores
// write. Entries are named as a scan names them (each record its own name; the path
// below the root is its level's path, the platform's separator and the name) and each
// level is sorted into the entry order when the snapshot is taken. Tests write paths with "/"; Native() turns them
// into the platform's form, as root paths are turned when they are added.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TestSystem.h"
#include "commands/Sinks.h"
#include "foundation/OStringFunctions.h"
#include "platform/PlatformConfig.h"
#include "scan/ChecksumKind.h"
#include "scan/State.h"

namespace QuilletTest {

inline std::u16string Native(std::u16string p_str) {
  std::replace(p_str.begin(), p_str.end(), u'/', Quillet::kPathSeparator);
  return p_str;
}
inline std::vector<std::u16string> Native(std::vector<std::u16string> p_a) {
  for (std::u16string& s : p_a) s = Native(std::move(s));
  return p_a;
}

struct Level {
  Quillet::Directory* pDirectory;
  std::u16string strPrefix;  // path of the level below the root, with a trailing separator below the root
};

class SnapshotBuilder {
 public:
  explicit SnapshotBuilder(char16_t p_cKind) : m_pState(std::make_unique<Quillet::State>()) {
    m_pState->m_cType = p_cKind;
  }

  Level Root(const std::u16string& p_strPath, uint8_t p_bDirectory = 1) {
    auto* directory = new Quillet::Directory();
    m_pState->AppendRoot(p_bDirectory, Quillet::OString<char16_t>(Native(p_strPath).c_str()), directory);
    return {directory, u""};
  }

  // A file entry; the times default to distinct values so every field is visible.
  Quillet::Directory::stcItem& File(const Level& p_level, const std::u16string& p_strName, uint64_t p_ullSize,
                                    std::initializer_list<uint32_t> p_words = {}, uint64_t p_ullCreated = 0x1d9b1ded53e8000,
                                    uint64_t p_ullModified = 0x1d9b1ded53e8001, uint32_t p_ulAttributes = 0x20) {
    auto* record = Record(p_strName, p_ulAttributes, p_ullSize, p_ullCreated, p_ullModified);
    p_level.pDirectory->Add(record);
    auto& item = p_level.pDirectory->m_aItems[p_level.pDirectory->m_aItems.GetLength() - 1];
    uint32_t aulWords[Quillet::kMaxChecksumWords] = {};
    int k = 0;
    for (uint32_t w : p_words) aulWords[k++] = w;
    p_level.pDirectory->SetHashWords(item, aulWords, Quillet::ChecksumKindOf(m_pState->m_cType).nWords);
    return item;
  }

  Level Dir(const Level& p_level, const std::u16string& p_strName, uint32_t p_ulAttributes = 0x10) {
    auto* record = Record(p_strName, p_ulAttributes | 0x10, 0, 0x1d9b1ded53e8002, 0x1d9b1ded53e8003);
    p_level.pDirectory->Add(record);
    auto& item = p_level.pDirectory->m_aItems[p_level.pDirectory->m_aItems.GetLength() - 1];
    return {item.pDirectory, p_level.strPrefix + p_strName + Quillet::kPathSeparator};
  }

  // Gives an entry the metadata a scan records (and the snapshot says it carries it).
  static void Meta(Quillet::Directory::stcItem& p_item, const Quillet::ENTRY_METADATA& p_meta,
                   uint8_t p_bSecurity = 0) {
    p_item.pFindData->meta = p_meta;
    std::memset(p_item.pFindData->abSecurity, p_bSecurity, Quillet::kSecurityDigestBytes);
  }

  // Sorts every level into the entry order and hands the snapshot over.
  std::unique_ptr<Quillet::State> Take() {
    for (uint32_t r = 0; r < m_pState->m_aCheckItems.GetLength(); ++r) {
      std::vector<Quillet::Directory*> pending{m_pState->m_aCheckItems[r].pDirectory};
      while (!pending.empty()) {
        Quillet::Directory* d = pending.back();
        pending.pop_back();
        auto* begin = d->m_aItems.GetData();
        std::stable_sort(begin, begin + d->m_aItems.GetLength(), [](const auto& a, const auto& b) {
          return Quillet::_wcsicmp(a.pFindData->cFileName, b.pFindData->cFileName) < 0;
        });
        for (uint32_t i = 0; i < d->m_aItems.GetLength(); ++i) {
          m_pState->m_ulMetadata |= d->m_aItems[i].pFindData->meta.ulBits;
          if (d->m_aItems[i].pDirectory != nullptr) pending.push_back(d->m_aItems[i].pDirectory);
        }
      }
    }
    return std::move(m_pState);
  }

  Quillet::State& Peek() { return *m_pState; }

 private:
  Quillet::_WIN32_FIND_DATA_EXW* Record(const std::u16string& p_strName, uint32_t p_ulAttributes,
                                        uint64_t p_ullSize, uint64_t p_ullCreated, uint64_t p_ullModified) {
    auto* record = m_pState->m_Memory.GetCurrent();
    record->dwFileAttributes = p_ulAttributes;
    record->ftCreationTime = Quillet::UInt64ToFileTime(p_ullCreated);
    record->ftLastAccessTime = Quillet::UInt64ToFileTime(0x1d9b1ded53e80aa);
    record->ftLastWriteTime = Quillet::UInt64ToFileTime(p_ullModified);
    record->nFileSizeHigh = static_cast<uint32_t>(p_ullSize >> 32);
    record->nFileSizeLow = static_cast<uint32_t>(p_ullSize);
    record->dwReserved0 = record->dwReserved1 = 0;
    record->meta = {};
    std::memcpy(record->cFileName, p_strName.c_str(), (p_strName.size() + 1) * 2);
    m_pState->m_Memory.GetNext();
    return record;
  }

  std::unique_ptr<Quillet::State> m_pState;
};

// A chain of p_nDepth nested directories under one root, a file at the bottom, each
// entry with the path "d" (or "f") as a crafted file may name it: no path grows with
// the depth.
inline std::unique_ptr<Quillet::State> DeepSnapshot(char16_t p_cKind, uint32_t p_nDepth) {
  SnapshotBuilder builder(p_cKind);
  Level level = builder.Root(u"/deep");
  for (uint32_t k = 0; k < p_nDepth; ++k) {
    Level next = builder.Dir(level, u"d");
    level.pDirectory->m_aItems[0].pFindData->dwReserved0 = Quillet::kRecordHoldsPath;
    level = next;
  }
  builder.File(level, u"f", 1, {1, 2, 3, 4}).pFindData->dwReserved0 = Quillet::kRecordHoldsPath;
  return builder.Take();
}

struct StringCollector : Quillet::StringSink {
  bool Write(const char16_t* p_str, uint32_t p_n) override {
    m_a.emplace_back(p_str, p_n);
    return m_a.size() < m_nStopAt;
  }
  std::vector<std::u16string> m_a;
  size_t m_nStopAt = SIZE_MAX;
};

struct CollectedItem {
  std::u16string strPath;
  char16_t cType;
  uint64_t ullSize, ullCreated, ullModified;
  std::vector<uint32_t> aWords;
  bool bHasChecksum;
};

struct ItemCollector : Quillet::ItemSink {
  bool Write(const Quillet::ChecksumItem& p_item) override {
    CollectedItem c{std::u16string(p_item.pPath, p_item.nPathLength), p_item.cChecksumType, p_item.ullSize,
                    p_item.ullTimeCreated, p_item.ullTimeModified, {}, p_item.nChecksumLength >= 0};
    if (c.bHasChecksum) c.aWords.assign(p_item.pChecksum, p_item.pChecksum + p_item.nChecksumLength);
    m_a.push_back(std::move(c));
    return true;
  }
  std::vector<CollectedItem> m_a;
};

// Lines "<code> <path>", the changes of each record and the moves as record pairs.
struct DifferenceCollector : Quillet::DifferenceSink {
  bool Write(const char16_t* p_str, uint32_t p_n, char16_t p_c, uint32_t p_ulChanges) override {
    m_a.push_back(std::u16string(1, p_c) + u" " + std::u16string(p_str, p_n));
    m_aChanges.push_back(p_ulChanges);
    return true;
  }
  bool WriteMove(uint64_t p_ullFrom, uint64_t p_ullTo) override {
    m_aMoves.emplace_back(m_a.at(p_ullFrom), m_a.at(p_ullTo));
    return true;
  }
  std::vector<std::u16string> m_a;
  std::vector<uint32_t> m_aChanges;
  std::vector<std::pair<std::u16string, std::u16string>> m_aMoves;
};

}  // namespace QuilletTest
