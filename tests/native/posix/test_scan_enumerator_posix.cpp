// The directory enumerator's statuses where only POSIX can show them: the look-ahead
// counted in getdents64 calls, and failures injected through the system-call table,
// also where the enumerator replays a recorded listing.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScanTestTree.h"
#include "foundation/DirectoryListing.h"
#include "foundation/ODirectoryParser.h"
#include "platform/posix/SysCalls.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

using Enumerator = TempTree;

// Create with flags 0 is refused. Create while a listing is open is refused, including after the
// end has been reached. Close returns the parser to its empty state.
TEST_F(Enumerator, StatusesFollowTheLookAhead) {
  WriteFile("a");
  WriteFile("b");
  auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
  ODirectoryParserW parser;
  // Before any Create there is nothing to read.
  EXPECT_EQ(parser.GetNextElement(record.get()), E_FAIL);
  EXPECT_EQ(parser.Create(U16(m_strRoot).c_str(), 0), E_FAIL);
  ASSERT_EQ(parser.Create(U16(m_strRoot).c_str(), 7), S_OK);
  EXPECT_EQ(U8(parser.GetSearchPath()), m_strRoot + "/");
  EXPECT_EQ(parser.Create(U16(m_strRoot).c_str(), 7), E_FAIL);
  {
    SysCallFailure counter(SysCall::GetDents64, UINT64_MAX, 0);
    EXPECT_EQ(parser.GetNextElement(record.get()), S_OK);
    EXPECT_EQ(parser.GetNextElement(record.get()), S_OK);
    EXPECT_EQ(parser.GetNextElement(record.get()), S_FALSE);
    // Once the end has been reported, asking again gives S_FALSE again without another getdents64
    // call.
    uint64_t calls = counter.GetCalls();
    EXPECT_EQ(parser.GetNextElement(record.get()), S_FALSE);
    EXPECT_EQ(counter.GetCalls(), calls);
  }
  EXPECT_EQ(parser.Create(U16(m_strRoot).c_str(), 7), E_FAIL);  // exhausted is still open
  parser.Close();
  EXPECT_EQ(parser.GetNextElement(record.get()), E_FAIL);
  EXPECT_EQ(parser.GetSearchPath(), nullptr);
  MakeDir("empty");
  ASSERT_EQ(parser.Create(U16(PathOf("empty")).c_str(), 7), S_OK);
  // An empty directory reports its end on the first call.
  EXPECT_EQ(parser.GetNextElement(record.get()), S_FALSE);
}

// The parser reads one entry ahead. A failure met while fetching the next entry is held back and
// reported on the following call, and it stays the answer.
TEST_F(Enumerator, FailureWhileAdvancingIsReportedByTheNextCall) {
  WriteFile("a");
  WriteFile("b");
  auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
  ODirectoryParserW parser;
  // The injector is in place before Create, so Create's look-ahead is the first statx call and the
  // look-ahead after the first delivered entry is the second.
  SysCallFailure failure(SysCall::Statx, 2, EIO);
  ASSERT_EQ(parser.Create(U16(m_strRoot).c_str(), 7), S_OK);
  EXPECT_EQ(parser.GetNextElement(record.get()), S_OK);
  // The listing order is not fixed, so either file may come first. With flags 7, the name holds
  // the full path.
  EXPECT_TRUE(U8(record->cFileName) == PathOf("a") || U8(record->cFileName) == PathOf("b"));
  EXPECT_EQ(parser.GetNextElement(record.get()), static_cast<HRESULT>(0x8007045D));
  EXPECT_EQ(parser.GetNextElement(record.get()), static_cast<HRESULT>(0x8007045D));
  // After the failure, no further statx calls are made.
  EXPECT_EQ(failure.GetCalls(), 2u);
}

TEST_F(Enumerator, CreateReportsWhyTheDirectoryCannotBeRead) {
  WriteFile("file");
  MakeDir("dir");
  WriteFile("dir/x");
  struct Case {
    const char* title;
    std::string path;
    SysCall call;
    int error;
    HRESULT status;
  } cases[] = {
      {"missing", PathOf("missing"), SysCall::OpenAt, 0, static_cast<HRESULT>(0x80070003)},
      {"missing parent", PathOf("missing/deeper"), SysCall::OpenAt, 0, static_cast<HRESULT>(0x80070003)},
      {"a file", PathOf("file"), SysCall::OpenAt, 0, static_cast<HRESULT>(0x8007010B)},
      {"empty path", "", SysCall::OpenAt, 0, static_cast<HRESULT>(0x80070003)},
      {"access denied", PathOf("dir"), SysCall::OpenAt, EACCES, static_cast<HRESULT>(0x80070005)},
      {"too many open files", PathOf("dir"), SysCall::OpenAt, EMFILE, static_cast<HRESULT>(0x80070004)},
      {"first entry fails", PathOf("dir"), SysCall::Statx, EACCES, static_cast<HRESULT>(0x80070005)},
      {"read fails", PathOf("dir"), SysCall::GetDents64, EIO, static_cast<HRESULT>(0x8007045D)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ODirectoryParserW parser;
    {
      // Cases with no error only count calls and rely on the real file system. Cases with an error
      // fail the first call of that kind. Statx and getdents64 fail inside Create because Create
      // already reads the first entry.
      SysCallFailure failure(c.call, c.error != 0 ? 1 : UINT64_MAX, c.error);
      EXPECT_EQ(parser.Create(U16(c.path).c_str(), 7), c.status);
    }
    // Still closed: nothing to read, and a new Create is accepted.
    auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
    EXPECT_EQ(parser.GetNextElement(record.get()), E_FAIL);
    // After any failed Create, the parser remains closed, so a new Create on a good directory
    // succeeds.
    EXPECT_EQ(parser.Create(U16(PathOf("dir")).c_str(), 7), S_OK);
  }
}

// What an enumerator delivers from Create on: each status, and each entry's name.
std::vector<std::string> Trace(ODirectoryParserW& p_parser, HRESULT p_hCreated) {
  // The trace starts with the Create status; a failed Create contributes nothing more.
  std::vector<std::string> trace{std::to_string(p_hCreated)};
  if (p_hCreated != S_OK) return trace;
  auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
  // Entries are collected until the first status that is not S_OK, and that closing status is
  // recorded too.
  for (HRESULT status = S_OK; status == S_OK;) {
    status = p_parser.GetNextElement(record.get());
    trace.push_back(status == S_OK ? U8(record->cFileName) : std::to_string(status));
  }
  return trace;
}

// Each case runs the same injected failure twice, once against the live directory and once while
// recording a listing. A parser built from the listing must then deliver the identical trace.
TEST_F(Enumerator, AReplayedListingGivesWhatTheLiveDirectoryGives) {
  for (const char* name : {"a", ".hidden", "c", "d"}) WriteFile(name);
  MakeDir("sub");
  // Five entries, so five statx calls; the second getdents64 call finds the end.
  struct Case {
    const char* title;
    SysCall call;
    uint64_t nth;
    int error;
  } cases[] = {
      {"complete", SysCall::Statx, UINT64_MAX, 0},
      {"the first entry fails", SysCall::Statx, 1, EACCES},
      {"an entry in the middle fails", SysCall::Statx, 3, EIO},
      {"the last entry fails", SysCall::Statx, 5, EIO},
      {"the directory cannot be read", SysCall::GetDents64, 1, EIO},
      {"its end cannot be read", SysCall::GetDents64, 2, EIO},
  };
  const std::u16string path = U16(m_strRoot);
  // The full-path variant changes the names delivered. The files-plus-hidden variant filters out
  // "sub" and keeps ".hidden".
  for (uint32_t flags : {ODP_FILES | ODP_DIRECTORIES | ODP_FULLPATH, ODP_FILES | ODP_HIDDEN}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.title) + " " + std::to_string(flags));
      std::vector<std::string> live;
      {
        ODirectoryParserW parser;
        SysCallFailure failure(c.call, c.nth, c.error);
        const HRESULT created = parser.Create(path.c_str(), flags);
        live = Trace(parser, created);
      }
      DirectoryListing listing;
      {
        DirectoryHandle directory;
        // The directory is opened before the injector exists, so only the recording's own calls
        // are counted.
        ASSERT_EQ(directory.Open(path.c_str()), S_OK);
        DirectoryReader reader;
        SysCallFailure failure(c.call, c.nth, c.error);
        listing.Record(reader, directory);
      }
      ODirectoryParserW parser;
      const HRESULT created = parser.Create(listing, path.c_str(), flags);
      EXPECT_EQ(Trace(parser, created), live);
    }
  }
}

// A listing read for the walking thread asks it about a stop every kStopInterval
// entries and ends there, cancelled, once the answer is yes.
TEST_F(Enumerator, AListingAsksAboutAStopAtIntervalsAndEndsThere) {
  const uint32_t interval = DirectoryListing::kStopInterval;
  for (uint32_t i = 0; i < 2 * interval + 10; ++i) WriteFile("f" + std::to_string(i));
  for (bool stops : {false, true}) {
    SCOPED_TRACE(stops);
    int asked = 0;
    // Answers yes only on the second question, and only when stops is set.
    const std::function<bool()> stopping = [&asked, stops] { return ++asked == 2 && stops; };
    DirectoryHandle directory;
    ASSERT_EQ(directory.Open(U16(m_strRoot).c_str()), S_OK);
    DirectoryReader reader;
    DirectoryListing listing;
    listing.Record(reader, directory, nullptr, &stopping);
    // With 2·interval+10 entries, the stop question is asked exactly twice in both runs.
    EXPECT_EQ(asked, 2);
    // A stop at the second question ends the listing after exactly 2·interval entries.
    EXPECT_EQ(listing.GetCount(), stops ? 2 * interval : 2 * interval + 10);
    EXPECT_EQ(listing.GetEnd(), stops ? HRESULT_FROM_WIN32(ERROR_CANCELLED) : S_FALSE);
  }
}

// A listing given a byte bound ends, cancelled, at the entry that would take it past
// the bound, and its memory never exceeds it; with room enough it reads to the end.
TEST_F(Enumerator, AListingEndsBeforeItsEntriesExceedItsByteBound) {
  const std::string longName(200, 'n');
  // 300 names of about 203 characters each. Only the 1 MiB bound holds all of them, while 16 KiB
  // and 100,000 bytes cut the listing short.
  for (int i = 0; i < 300; ++i) WriteFile(longName + std::to_string(i));
  for (size_t bound : {size_t{1} << 14, size_t{100000}, size_t{1} << 20}) {
    SCOPED_TRACE(bound);
    DirectoryHandle directory;
    ASSERT_EQ(directory.Open(U16(m_strRoot).c_str()), S_OK);
    DirectoryReader reader;
    DirectoryListing listing;
    listing.Record(reader, directory, nullptr, nullptr, bound);
    EXPECT_LE(listing.GetCapacity(), bound);
    const bool fits = bound == (size_t{1} << 20);
    EXPECT_EQ(listing.GetEnd(), fits ? S_FALSE : HRESULT_FROM_WIN32(ERROR_CANCELLED));
    if (fits) EXPECT_EQ(listing.GetCount(), 300u);
    else EXPECT_LT(listing.GetCount(), 300u);
    // Even the smallest bound takes at least one entry.
    EXPECT_GT(listing.GetCount(), 0u);
  }
}

}  // namespace
