// The C ABI as the module calls it: argument checks, the commands end to end over a
// real scan, and a stop answered by a callback in the middle of a walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "api/quillet.h"

using namespace QuilletTest;

namespace {

// Records every callback; answers "stop" from the m_nStopAt-th output on.
struct Recorder {
  // Each vector keeps the UTF-16 text of one kind of callback, in the order the calls arrived.
  std::vector<std::u16string> aErrors, aStrings, aItems, aDifferences;
  // nOutputs counts String, Item, Detailed and Moved calls together, so a stop threshold carries
  // over from one command to the next when the same Recorder is reused.
  int nOutputs = 0;
  // 1 << 30 is far beyond any output count these scans produce, so by default no callback asks for
  // a stop.
  int nStopAt = 1 << 30;
  int nProgress = 0;
  int nStopProgressAt = 1 << 30;
  // The context is this, so a copy of a Recorder would still report into the original; the last
  // slot is left null.
  quillet_callbacks callbacks{this, &Error, &Progress, &String, &Item, nullptr};

  // Casts the void context back to the Recorder that registered it; every static callback below
  // goes through it.
  static Recorder& Of(void* p) { return *static_cast<Recorder*>(p); }
  // Builds the text from pointer and count rather than from a NUL, so inner NULs and unterminated
  // buffers come out exactly; it relies on quillet_char having the layout of char16_t.
  static std::u16string Text(const quillet_char* p, int32_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(n));
  }
  // Returns 1 from the nStopAt-th output on: with nStopAt = 2 the first output gets 0 and the
  // second gets 1, so exactly two records arrive before the walk ends.
  int32_t Output() { return ++nOutputs >= nStopAt ? 1 : 0; }
  // Keeps only the message text, dropping kind, code and target, and always answers 0, so an error
  // never stops a command.
  static int32_t Error(void* c, const quillet_char* p, int32_t n, int32_t, uint32_t, const quillet_char*, int32_t) {
    Of(c).aErrors.push_back(Text(p, n));
    return 0;
  }
  // The count rises before the comparison, so with nStopProgressAt = 3 the third call returns 1
  // and nProgress ends at 3.
  static int32_t Progress(void* c, uint64_t, int32_t, const quillet_char*, int32_t, const quillet_char*, int32_t) {
    return ++Of(c).nProgress >= Of(c).nStopProgressAt ? 1 : 0;
  }
  static int32_t String(void* c, const quillet_char* p, int32_t n) {
    Of(c).aStrings.push_back(Text(p, n));
    return Of(c).Output();
  }
  static int32_t Item(void* c, const quillet_item* i) {
    // A record is the path, a bar, and the checksum kind, or '0' when the kind is zero; this is
    // how directories show up as "|0".
    Of(c).aItems.push_back(Text(i->path, i->path_length) + u"|" + char16_t(i->checksum_kind ? i->checksum_kind : u'0'));
    return Of(c).Output();
  }
  // quillet_compare_data: the record with its changes in hexadecimal, and the moves.
  std::vector<std::pair<int64_t, int64_t>> aMoves;
  // Detailed and Moved take their first argument as a Recorder, the same way the main callbacks
  // do.
  quillet_difference_callbacks differences{&Detailed, &Moved};
  static int32_t Detailed(void* c, const quillet_difference* d) {
    const char16_t digits[] = u"0123456789abcdef";
    // The low nibble is written before the high one, so the order is the reverse of usual hex:
    // changes 0x02 gives "20" and 0x03 gives "30".
    Of(c).aDifferences.push_back(std::u16string(1, d->type) + digits[d->changes & 0xF] + digits[d->changes >> 4] +
                                 u" " + Text(d->path, d->path_length));
    return Of(c).Output();
  }
  // Stores the two indexes exactly as given, for comparison against expected pairs.
  static int32_t Moved(void* c, int64_t from, int64_t to) {
    Of(c).aMoves.emplace_back(from, to);
    return Of(c).Output();
  }
};

// The pointer is only valid while p_s lives unchanged, so callers keep the strings alive across
// the C call.
const quillet_char* Q(const std::u16string& p_s) { return reinterpret_cast<const quillet_char*>(p_s.c_str()); }
// The length counts code units without the terminating NUL, which is what every length argument of
// the API takes here.
int32_t L(const std::u16string& p_s) { return static_cast<int32_t>(p_s.size()); }

// Splits p_paths into the parallel pointer and length arrays the API expects; the arrays are
// locals, so they stay valid for the whole synchronous call.
int32_t Calculate(Recorder& p_r, const std::u16string& p_location, const std::vector<std::u16string>& p_paths,
                  quillet_char p_kind, quillet_snapshot** p_result) {
  std::vector<const quillet_char*> pointers;
  std::vector<int32_t> lengths;
  for (const auto& p : p_paths) {
    pointers.push_back(Q(p));
    lengths.push_back(L(p));
  }
  // The two zeros and the null options request the defaults, so every scan through this helper
  // behaves like a scan with no options.
  return quillet_calculate_checksum(&p_r.callbacks, Q(p_location), L(p_location), pointers.data(), lengths.data(),
                                    static_cast<int32_t>(p_paths.size()), p_kind, 0, 0, nullptr, p_result);
}

// Move detection is on by default; passing 0 as the flags compares without it.
int32_t Compare(Recorder& p_r, const quillet_snapshot* p_first, const quillet_snapshot* p_second,
                uint32_t p_flags = QUILLET_COMPARE_MOVES) {
  return quillet_compare_data(&p_r.callbacks, &p_r.differences, p_first, p_second, p_flags);
}

class CApi : public ::testing::Test {
 protected:
  // Four files of 5, 2, 0 and 6 bytes, two of them under D1, so roots can be files, directories or
  // nested directories.
  void SetUp() override {
    m_dir.Write("tree/a.txt", "alpha");
    m_dir.Write("tree/D1/x", "xx");
    m_dir.Write("tree/D1/deeper/y", "");
    m_dir.Write("tree/b.txt", "bravo!");
    // m_location is the tree's own path in UTF-16, the location that every relative root and file
    // name below is resolved against.
    m_location = m_dir.Wide("tree");
  }
  TempFolder m_dir;
  std::u16string m_location;
};

}  // namespace

// Every call here must return QUILLET_INVALID_ARGUMENT without producing an error line or a
// string, as the checks at the end require.
TEST_F(CApi, RefusesUnsoundArguments) {
  Recorder r;
  quillet_snapshot* state = quillet_snapshot_create(u'm');
  quillet_snapshot* result = reinterpret_cast<quillet_snapshot*>(&r);
  // withNul is built with an explicit count of 3, so its inner NUL is part of the string instead
  // of ending it.
  const std::u16string path = u"p", withNul(u"a\0b", 3);
  EXPECT_EQ(quillet_print_data(nullptr, state), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_print_data(&r.callbacks, nullptr), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_get_items(&r.callbacks, nullptr), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(Compare(r, state, nullptr), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_compare_data(&r.callbacks, nullptr, state, state, 1), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(Compare(r, nullptr, state), QUILLET_INVALID_ARGUMENT);
  // Every error line needs its callback: callbacks without one are refused.
  quillet_callbacks mute = r.callbacks;
  mute.error = nullptr;
  EXPECT_EQ(quillet_print_data(&mute, state), QUILLET_INVALID_ARGUMENT);
  // A comparison of the snapshot with itself is the accepted case, showing that the refusals above
  // come from the arguments and not from state.
  EXPECT_EQ(Compare(r, state, state), QUILLET_OK);
  EXPECT_EQ(quillet_print_item(&r.callbacks, nullptr), QUILLET_INVALID_ARGUMENT);
  // A null path with a length of 3 is refused.
  quillet_item item{nullptr, 3, u'c', 0, 0, 0, nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0};
  EXPECT_EQ(quillet_print_item(&r.callbacks, &item), QUILLET_INVALID_ARGUMENT);
  // A real one-unit path is not enough to make this item acceptable either.
  item = {Q(path), 1, u'c', 0, 0, 0, nullptr, 2, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0};
  EXPECT_EQ(quillet_print_item(&r.callbacks, &item), QUILLET_INVALID_ARGUMENT);
  // Negative lengths are refused, here for a difference path and, on the next line, for the
  // location.
  EXPECT_EQ(quillet_print_difference(&r.callbacks, Q(path), -1, u'+'), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_store_data(&r.callbacks, state, Q(path), -1, Q(path), 1, 0), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_store_data(&r.callbacks, state, Q(path), 1, Q(withNul), 3, 0), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_store_data(&r.callbacks, state, Q(path), 1, Q(path), 1, 4), QUILLET_INVALID_ARGUMENT);
  // A null file name with a non-zero length is refused, and null is written to the result.
  EXPECT_EQ(quillet_load_data(&r.callbacks, Q(path), 1, nullptr, 2, &result), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(quillet_load_data(&r.callbacks, Q(path), 1, Q(path), 1, nullptr), QUILLET_INVALID_ARGUMENT);
  // The checksum kind u'x' is refused by the scan, as is a root path with an inner NUL on the next
  // line.
  EXPECT_EQ(Calculate(r, m_location, {u"a.txt"}, u'x', &result), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(Calculate(r, m_location, {withNul}, u'm', &result), QUILLET_INVALID_ARGUMENT);
  // Null path arrays with a count of 1 are refused, and the result is again set to null.
  EXPECT_EQ(quillet_calculate_checksum(&r.callbacks, Q(path), 1, nullptr, nullptr, 1, u'm', 0, 0, nullptr, &result),
            QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(result, nullptr);
  EXPECT_TRUE(r.aErrors.empty());
  EXPECT_TRUE(r.aStrings.empty());
  quillet_snapshot_free(state);
  // Freeing a null snapshot is accepted.
  quillet_snapshot_free(nullptr);
}

TEST_F(CApi, ScanOptionsSetTheWorkersAndKeepTheOutcome) {
  const std::u16string root = u".";
  const quillet_char* paths[] = {Q(root)};
  const int32_t lengths[] = {L(root)};
  // Scans the whole tree with the given options, prints any snapshot it produced, frees it and
  // passes the status out; the printed lines are copied out only when a vector is given.
  auto scan = [&](const quillet_scan_options* p_pOptions, std::vector<std::u16string>* p_pStrings) {
    Recorder r;
    quillet_snapshot* state = nullptr;
    int32_t status = quillet_calculate_checksum(&r.callbacks, Q(m_location), L(m_location), paths, lengths, 1, u'm',
                                                0, 0, p_pOptions, &state);
    // A refused scan leaves state null, so printing happens only for a snapshot that actually
    // exists.
    if (state != nullptr) {
      EXPECT_EQ(quillet_print_data(&r.callbacks, state), QUILLET_OK);
    }
    quillet_snapshot_free(state);
    if (p_pStrings != nullptr) *p_pStrings = r.aStrings;
    return status;
  };
  std::vector<std::u16string> expected, actual;
  // The scan with null options is the baseline that every accepted option set must reproduce line
  // for line.
  ASSERT_EQ(scan(nullptr, &expected), QUILLET_OK);
  // Sets only size and throttle_limit, so every other field keeps its zero default; flags stay 0
  // for a full-size struct.
  auto options = [](int32_t p_size, int32_t p_throttle) {
    quillet_scan_options o{};
    o.size = p_size;
    o.throttle_limit = p_throttle;
    // Past an older caller's size, whatever lies there is not read.
    o.flags = p_size < static_cast<int32_t>(sizeof o) ? 0xff : 0;
    return o;
  };
  // An older caller's shorter struct takes the defaults for the fields it lacks.
  for (quillet_scan_options options : {options(sizeof(quillet_scan_options), 1),
                                       options(sizeof(quillet_scan_options), 3), options(sizeof(int32_t), -5),
                                       options(2 * sizeof(int32_t), 1)}) {
    SCOPED_TRACE(options.throttle_limit);
    ASSERT_EQ(scan(&options, &actual), QUILLET_OK);
    // The worker setting changes how the scan runs but must not change its output.
    EXPECT_EQ(actual, expected);
  }
  for (quillet_scan_options options :
       {options(sizeof(quillet_scan_options), -1), options(0, 2)}) {
    SCOPED_TRACE(options.size);
    // A negative throttle in a full-size struct and a size of 0 are both refused.
    EXPECT_EQ(scan(&options, nullptr), QUILLET_INVALID_ARGUMENT);
  }
}

TEST_F(CApi, TakesStoresLoadsAndComparesASnapshot) {
  Recorder r;
  quillet_snapshot* state = nullptr;
  // File roots come first, whatever the order of the arguments; a directory's
  // trailing separator is dropped.
  ASSERT_EQ(Calculate(r, m_location, {u"a.txt", u"D1/", u"./b.txt"}, u'c', &state), QUILLET_OK);
  ASSERT_NE(state, nullptr);
  EXPECT_GT(quillet_snapshot_memory(state), 0u);
  ASSERT_EQ(quillet_print_data(&r.callbacks, state), QUILLET_OK);
  const std::u16string base = m_location + u"/";
  // Five lines: the file roots a.txt and b.txt, then D1's contents (deeper, deeper/y, x); the
  // directory root D1 gets no line of its own.
  ASSERT_EQ(r.aStrings.size(), 5u);
  const std::u16string first = base + u"a.txt\n   -> Länge: 5 -> Prüfsumme: ";
  EXPECT_EQ(r.aStrings[0].substr(0, first.size()), first);
  // After the label, the checksum text for kind c takes exactly nine more units here.
  EXPECT_EQ(r.aStrings[0].size(), first.size() + 9);
  // "./b.txt" comes out as base + "b.txt", so the "./" step is removed from the root.
  EXPECT_EQ(r.aStrings[1].substr(0, base.size() + 6), base + u"b.txt\n");
  // A directory line is its path alone, with no length or checksum part.
  EXPECT_EQ(r.aStrings[2], base + u"D1/deeper");
  EXPECT_EQ(r.aStrings[4].substr(0, base.size() + 5), base + u"D1/x\n");

  // Items come in the same order as the printed lines.
  ASSERT_EQ(quillet_get_items(&r.callbacks, state), QUILLET_OK);
  EXPECT_EQ(r.aItems, (std::vector<std::u16string>{base + u"a.txt|c", base + u"b.txt|c", base + u"D1/deeper|0",
                                                    base + u"D1/deeper/y|c", base + u"D1/x|c"}));

  const std::u16string file = u"../snap.qcs";
  ASSERT_EQ(quillet_store_data(&r.callbacks, state, Q(m_location), L(m_location), Q(file), L(file), 0), QUILLET_OK);
  quillet_snapshot* loaded = nullptr;
  ASSERT_EQ(quillet_load_data(&r.callbacks, Q(m_location), L(m_location), Q(file), L(file), &loaded), QUILLET_OK);
  ASSERT_NE(loaded, nullptr);
  // A snapshot compared with its stored-and-loaded copy gives no difference records.
  ASSERT_EQ(Compare(r, state, loaded), QUILLET_OK);
  EXPECT_TRUE(r.aDifferences.empty());

  // A changed file and a new one show up against a fresh scan.
  m_dir.Write("tree/D1/x", "xy");
  m_dir.Write("tree/D1/new", "");
  quillet_snapshot* later = nullptr;
  // The roots are spelled without "./" and without a trailing slash here, yet they still line up
  // with the stored snapshot's roots in the comparison.
  ASSERT_EQ(Calculate(r, m_location, {u"a.txt", u"b.txt", u"D1"}, u'c', &later), QUILLET_OK);
  ASSERT_EQ(Compare(r, loaded, later), QUILLET_OK);
  // D1/x went from "xx" to "xy", same length, and is reported with changes 0x02; the new empty
  // file has changes 0.
  EXPECT_EQ(r.aDifferences, (std::vector<std::u16string>{u"+00 " + base + u"D1/new", u"*20 " + base + u"D1/x"}));
  EXPECT_TRUE(r.aErrors.empty());

  // Storing again to the same name fails and leaves the file alone.
  ASSERT_EQ(quillet_store_data(&r.callbacks, later, Q(m_location), L(m_location), Q(file), L(file), 0), QUILLET_FAILED);
  EXPECT_EQ(r.aErrors, std::vector<std::u16string>{u"konnte die Prüfsummendatei nicht anlegen (0x50)"});
  // Each snapshot the API returned is released by the caller, including the loaded one.
  quillet_snapshot_free(state);
  quillet_snapshot_free(loaded);
  quillet_snapshot_free(later);
}

TEST_F(CApi, ComparesWithWhatChangedAndWhatMoved) {
  Recorder r;
  quillet_snapshot* before = nullptr;
  ASSERT_EQ(Calculate(r, m_location, {u"."}, u'm', &before), QUILLET_OK);
  m_dir.Write("tree/D1/x", "xyz");
  // Moves a.txt unchanged into D1/deeper, so its content appears once as removed and once as
  // added.
  std::filesystem::rename(m_dir / "tree/a.txt", m_dir / "tree/D1/deeper/a-moved");
  quillet_snapshot* after = nullptr;
  ASSERT_EQ(Calculate(r, m_location, {u"."}, u'm', &after), QUILLET_OK);
  ASSERT_EQ(Compare(r, before, after), QUILLET_OK);
  const std::u16string base = m_location + u"/";
  // Removed record, added record, then the changed D1/x, which went from 2 to 3 bytes and carries
  // changes 0x03.
  EXPECT_EQ(r.aDifferences, (std::vector<std::u16string>{u"-00 " + base + u"a.txt", u"+00 " + base + u"D1/deeper/a-moved",
                                                         u"*30 " + base + u"D1/x"}));
  // The removed and added records sit at positions 0 and 1 of aDifferences, the two numbers of
  // this pair.
  EXPECT_EQ(r.aMoves, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
  // Without looking for moves: the same records, and no move.
  const std::vector<std::u16string> records = r.aDifferences;
  r.aDifferences.clear();
  r.aMoves.clear();
  // The flags argument 0 turns move detection off.
  ASSERT_EQ(Compare(r, before, after, 0), QUILLET_OK);
  EXPECT_EQ(r.aDifferences, records);
  EXPECT_TRUE(r.aMoves.empty());
  quillet_snapshot_free(before);
  quillet_snapshot_free(after);
}

TEST_F(CApi, ScansWithAReferenceAndExcludePatterns) {
  Recorder r;
  // "D?" matches D1, "[z-a]" has a reversed range, and withNul carries an explicit inner NUL in
  // its two units.
  const std::u16string dot = u".", obj = u"D?", bad = u"[z-a]", withNul(u"a\0", 2);
  const quillet_char* paths[] = {Q(dot)};
  // Written out as 1, which is L(dot).
  const int32_t pathLengths[] = {1};
  quillet_snapshot* before = nullptr;
  // This scan becomes the reference for the filtered scan that follows.
  ASSERT_EQ(Calculate(r, m_location, {u"."}, u'm', &before), QUILLET_OK);
  const quillet_char* good[] = {Q(obj)};
  const int32_t goodLengths[] = {L(obj)};
  quillet_snapshot* after = nullptr;
  // Sets the full size, so every field given here is read.
  auto options = [](const quillet_snapshot* p_reference, const quillet_char* const* p_excludes,
                    const int32_t* p_lengths, int32_t p_count) {
    quillet_scan_options o{};
    o.size = sizeof o;
    o.reference = p_reference;
    o.excludes = p_excludes;
    o.exclude_lengths = p_lengths;
    o.exclude_count = p_count;
    return o;
  };
  quillet_scan_options given = options(before, good, goodLengths, 1);
  ASSERT_EQ(quillet_calculate_checksum(&r.callbacks, Q(m_location), L(m_location), paths, pathLengths, 1, u'm', 0, 0,
                                       &given, &after),
            QUILLET_OK);
  ASSERT_EQ(quillet_print_data(&r.callbacks, after), QUILLET_OK);
  EXPECT_EQ(r.aStrings.size(), 2u);  // a.txt and b.txt; D1 and all below it are left out

  const quillet_char* refused[] = {Q(bad)};
  const int32_t refusedLengths[] = {L(bad)};
  quillet_snapshot* none = nullptr;
  given = options(nullptr, refused, refusedLengths, 1);
  // A malformed pattern fails the scan with QUILLET_FAILED and an error line, while the unsound
  // inputs below are refused as arguments.
  EXPECT_EQ(quillet_calculate_checksum(&r.callbacks, Q(m_location), L(m_location), paths, pathLengths, 1, u'm', 0,
                                       0, &given, &none),
            QUILLET_FAILED);
  EXPECT_EQ(r.aErrors, std::vector<std::u16string>{u"ungültiges Platzhaltermuster '[z-a]'"});
  const quillet_char* unsound[] = {Q(withNul)};
  const int32_t unsoundLengths[] = {2};
  given = options(nullptr, unsound, unsoundLengths, 1);
  EXPECT_EQ(quillet_calculate_checksum(&r.callbacks, Q(m_location), L(m_location), paths, pathLengths, 1, u'm', 0,
                                       0, &given, &none),
            QUILLET_INVALID_ARGUMENT);
  // A negative exclude count is refused even with null arrays.
  given = options(nullptr, nullptr, nullptr, -1);
  EXPECT_EQ(quillet_calculate_checksum(&r.callbacks, Q(m_location), L(m_location), paths, pathLengths, 1, u'm', 0,
                                       0, &given, &none),
            QUILLET_INVALID_ARGUMENT);
  // A reserved flag is refused.
  given = options(nullptr, nullptr, nullptr, 0);
  // The flag 0x8 is refused even though every other field holds an accepted value.
  given.flags = 0x8u;
  EXPECT_EQ(quillet_calculate_checksum(&r.callbacks, Q(m_location), L(m_location), paths, pathLengths, 1, u'm', 0,
                                       0, &given, &none),
            QUILLET_INVALID_ARGUMENT);
  // none started null and stays null through all three refused calls.
  EXPECT_EQ(none, nullptr);
  quillet_snapshot_free(before);
  quillet_snapshot_free(after);
}

// Every missing root is reported, not just the first, and no scan starts at all when one is
// missing, so nProgress stays 0.
TEST_F(CApi, ReportsEveryMissingPathAndMakesNoSnapshot) {
  Recorder r;
  quillet_snapshot* state = reinterpret_cast<quillet_snapshot*>(&r);
  // "sub/../also-gone" is reported as location + "/also-gone", so the path is normalised before
  // its existence is checked.
  EXPECT_EQ(Calculate(r, m_location, {u"a.txt", u"gone", u"D1", u"sub/../also-gone", u"b.txt"}, u'm', &state),
            QUILLET_FAILED);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(r.aErrors, (std::vector<std::u16string>{u"Datei oder Ordner '" + m_location + u"/gone' nicht gefunden",
                                                    u"Datei oder Ordner '" + m_location + u"/also-gone' nicht gefunden"}));
  EXPECT_EQ(r.nProgress, 0);
}

TEST_F(CApi, StopsAtOnceWhenACallbackSaysSo) {
  Recorder setup;
  quillet_snapshot* state = nullptr;
  // The snapshot is built with its own Recorder, so the stop counters below start from zero.
  ASSERT_EQ(Calculate(setup, m_location, {u"."}, u'm', &state), QUILLET_OK);

  Recorder r;
  // With nStopAt = 2, the second printed line is answered with stop: two strings arrive and the
  // command returns QUILLET_STOPPED.
  r.nStopAt = 2;
  EXPECT_EQ(quillet_print_data(&r.callbacks, state), QUILLET_STOPPED);
  EXPECT_EQ(r.aStrings.size(), 2u);
  // The same Recorder already counts two outputs, so the very first item is answered with stop,
  // leaving one item.
  EXPECT_EQ(quillet_get_items(&r.callbacks, state), QUILLET_STOPPED);
  EXPECT_EQ(r.aItems.size(), 1u);
  // A snapshot with no roots at all, used as the second side of the comparison.
  quillet_snapshot* empty = quillet_snapshot_create(u'm');
  // A fresh Recorder, so the comparison's count starts from zero.
  Recorder d;
  d.nStopAt = 2;
  // The second snapshot lacks the root: every entry is missing, and the walk stops at the second.
  EXPECT_EQ(Compare(d, state, empty), QUILLET_STOPPED);
  EXPECT_EQ(d.aDifferences.size(), 2u);

  Recorder scan;
  // The third progress call asks for a stop; the scan then yields no snapshot.
  scan.nStopProgressAt = 3;
  quillet_snapshot* stopped = reinterpret_cast<quillet_snapshot*>(&scan);
  EXPECT_EQ(Calculate(scan, m_location, {u"."}, u'm', &stopped), QUILLET_STOPPED);
  EXPECT_EQ(stopped, nullptr);
  EXPECT_EQ(scan.nProgress, 3);
  quillet_snapshot_free(empty);
  quillet_snapshot_free(state);
}

// Every error line arrives filed by kind with the number it shows and the path it concerns.
TEST_F(CApi, FilesEachErrorLineUnderItsKindAndPath) {
  // Collects each error as its text, a bar, the kind and the code in decimal, another bar, and the
  // target path.
  struct Filed {
    std::vector<std::u16string> aLines;
    static int32_t Error(void* c, const quillet_char* p, int32_t n, int32_t kind, uint32_t code,
                         const quillet_char* target, int32_t targetLength) {
      // The digits and bars are ASCII, so widening each char into a char16_t keeps them unchanged.
      const std::string numbers = "|" + std::to_string(kind) + "|" + std::to_string(code) + "|";
      static_cast<Filed*>(c)->aLines.push_back(std::u16string(reinterpret_cast<const char16_t*>(p), n) +
                                               std::u16string(numbers.begin(), numbers.end()) +
                                               std::u16string(reinterpret_cast<const char16_t*>(target), targetLength));
      return 0;
    }
  } filed;
  Recorder r;
  // Errors now go to Filed through a Filed context; progress is cleared because Recorder::Progress
  // would cast &filed to a Recorder.
  r.callbacks.context = &filed;
  r.callbacks.progress = nullptr;
  r.callbacks.error = &Filed::Error;
  quillet_snapshot* state = nullptr;
  // snap and absent are resolved against m_location, which is why they show up as m_location +
  // "/snap.qcs" and "/absent.qcs".
  const std::u16string missing = u"gone", snap = u"snap.qcs", absent = u"absent.qcs";
  const quillet_char* paths[] = {Q(missing)};
  const int32_t lengths[] = {L(missing)};
  EXPECT_EQ(quillet_calculate_checksum(&r.callbacks, Q(m_location), L(m_location), paths, lengths, 1, u'm', 0, 0,
                                       nullptr, &state),
            QUILLET_FAILED);
  quillet_snapshot* empty = quillet_snapshot_create(u'c');
  // Storing an empty snapshot succeeds once; the second store under the same name yields the kind
  // 5 line.
  ASSERT_EQ(quillet_store_data(&r.callbacks, empty, Q(m_location), L(m_location), Q(snap), L(snap), 0), QUILLET_OK);
  EXPECT_EQ(quillet_store_data(&r.callbacks, empty, Q(m_location), L(m_location), Q(snap), L(snap), 0), QUILLET_FAILED);
  EXPECT_EQ(quillet_load_data(&r.callbacks, Q(m_location), L(m_location), Q(absent), L(absent), &state), QUILLET_FAILED);
  // Exactly one line from each of the three failures, in call order, with kinds 1, 5 and 4 and
  // codes 0, 80 and 2.
  EXPECT_EQ(filed.aLines,
            (std::vector<std::u16string>{
                u"Datei oder Ordner '" + m_location + u"/gone' nicht gefunden|1|0|" + m_location + u"/gone",
                u"konnte die Prüfsummendatei nicht anlegen (0x50)|5|80|" + m_location + u"/snap.qcs",
                u"konnte die Prüfsummendatei nicht öffnen (0x2)|4|2|" + m_location + u"/absent.qcs"}));
  quillet_snapshot_free(empty);
}

// Replacing swaps the whole file in one step; the plain store still refuses to.
TEST_F(CApi, ReplacingStoreTakesTheExistingFilesPlace) {
  Recorder r;
  // An empty snapshot of kind n, whose stored form is far smaller than the tree's.
  quillet_snapshot* empty = quillet_snapshot_create(u'n');
  quillet_snapshot* tree = nullptr;
  ASSERT_EQ(Calculate(r, m_location, {u"."}, u'c', &tree), QUILLET_OK);
  const std::u16string snap = u"../snap.qcs";
  ASSERT_EQ(quillet_store_data(&r.callbacks, tree, Q(m_location), L(m_location), Q(snap), L(snap), 0), QUILLET_OK);
  // The store lands beside the tree, so Read of "snap.qcs" within the temporary folder returns it.
  const std::string before = m_dir.Read("snap.qcs");
  // Without the replace flag the existing file stays byte for byte as it was.
  EXPECT_EQ(quillet_store_data(&r.callbacks, empty, Q(m_location), L(m_location), Q(snap), L(snap), 0), QUILLET_FAILED);
  EXPECT_EQ(m_dir.Read("snap.qcs"), before);
  ASSERT_EQ(quillet_store_data(&r.callbacks, empty, Q(m_location), L(m_location), Q(snap), L(snap), QUILLET_STORE_REPLACE),
            QUILLET_OK);
  // The six-byte body of an empty snapshot, then the seal's marker text.
  EXPECT_EQ(m_dir.Read("snap.qcs").substr(0, 14), std::string("n\0\0\0\0\0QSEALC32", 14));
  // Without the seal, the bytes earlier versions wrote.
  ASSERT_EQ(quillet_store_data(&r.callbacks, empty, Q(m_location), L(m_location), Q(snap), L(snap),
                               QUILLET_STORE_REPLACE | QUILLET_STORE_NO_SEAL),
            QUILLET_OK);
  // Exactly the six-byte body, with nothing after it.
  EXPECT_EQ(m_dir.Read("snap.qcs"), std::string("n\0\0\0\0\0", 6));
  size_t files = 0;
  // Only regular files count, and the tree is a directory, so the single file must be snap.qcs
  // itself.
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left beside it
  // A directory in the target's place is not replaced.
  const std::u16string folder = u"D1";
  // D1 resolves to the directory inside the tree, and replacing it fails with code 0x5.
  EXPECT_EQ(quillet_store_data(&r.callbacks, empty, Q(m_location), L(m_location), Q(folder), L(folder), QUILLET_STORE_REPLACE),
            QUILLET_FAILED);
  EXPECT_EQ(r.aErrors.back(), u"konnte die Prüfsummendatei nicht anlegen (0x5)");
  quillet_snapshot_free(empty);
  quillet_snapshot_free(tree);
}

TEST_F(CApi, TellsASnapshotsKindRootsAndEntries) {
  Recorder r;
  quillet_snapshot* state = nullptr;
  ASSERT_EQ(Calculate(r, m_location, {u"D1", u"a.txt"}, u'd', &state), QUILLET_OK);
  quillet_snapshot_summary info{};
  ASSERT_EQ(quillet_snapshot_info(state, &info), QUILLET_OK);
  EXPECT_EQ(info.kind, u'd');
  EXPECT_EQ(info.root_count, 2);
  EXPECT_EQ(info.entry_count, 4u);  // a.txt; deeper, deeper/y and x
  const quillet_char* path = nullptr;
  int32_t length = -1;
  ASSERT_EQ(quillet_snapshot_root(state, 1, &path, &length), QUILLET_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(path), length), m_location + u"/D1");
  // Roots are indexed from 0, so 2 is past the two roots and is refused.
  EXPECT_EQ(quillet_snapshot_root(state, 2, &path, &length), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_snapshot_info(nullptr, &info), QUILLET_INVALID_ARGUMENT);
  quillet_snapshot_free(state);
}

TEST_F(CApi, CarriesASnapshotAsTheBytesOfItsStoredFile) {
  Recorder r;
  quillet_snapshot* state = nullptr;
  ASSERT_EQ(Calculate(r, m_location, {u"."}, u'm', &state), QUILLET_OK);
  const std::u16string file = u"../snap.qcs";
  ASSERT_EQ(quillet_store_data(&r.callbacks, state, Q(m_location), L(m_location), Q(file), L(file), 0), QUILLET_OK);
  const std::string stored = m_dir.Read("snap.qcs");

  uint64_t size = 0;
  // A null buffer with capacity 0 only reports the size needed, which equals the length of the
  // stored file.
  ASSERT_EQ(quillet_snapshot_to_bytes(state, nullptr, 0, &size), QUILLET_OK);
  ASSERT_EQ(size, stored.size());
  // One spare byte and a 0xAB fill act as guards for writes outside the reported size.
  std::vector<uint8_t> bytes(size + 1, 0xAB);
  // A capacity one short is refused without writing anything, so bytes[0] keeps its fill.
  EXPECT_EQ(quillet_snapshot_to_bytes(state, bytes.data(), size - 1, &size), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(bytes[0], 0xAB);
  // The bytes equal the stored file, and the guard just past them is left untouched.
  ASSERT_EQ(quillet_snapshot_to_bytes(state, bytes.data(), bytes.size(), &size), QUILLET_OK);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + size), stored);
  EXPECT_EQ(bytes[size], 0xAB);

  quillet_snapshot* revived = nullptr;
  ASSERT_EQ(quillet_snapshot_from_bytes(&r.callbacks, bytes.data(), size, &revived), QUILLET_OK);
  ASSERT_EQ(Compare(r, state, revived), QUILLET_OK);
  EXPECT_TRUE(r.aDifferences.empty());
  ASSERT_EQ(quillet_print_data(&r.callbacks, revived), QUILLET_OK);
  // Six lines for the whole tree: four files plus D1 and deeper.
  EXPECT_EQ(r.aStrings.size(), 6u);
  quillet_snapshot_free(revived);

  // What arrives from elsewhere is untrusted: every damage gets the load error line;
  // the seal travels with the bytes and refuses what it no longer matches.
  std::vector<uint8_t> flipped(bytes.begin(), bytes.begin() + size);
  flipped[6] ^= 0x40;  // the first root path's length
  std::vector<uint8_t> longer(bytes.begin(), bytes.begin() + size);
  longer.push_back(0);
  // Kind 'm' and a root count of 0xFFFFFFFF, with no data and no seal after it.
  std::vector<uint8_t> hostile{'m', 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const struct {
    const char* name;
    const uint8_t* bytes;
    uint64_t length;
    const char16_t* line;
  } cases[] = {
      {"empty", nullptr, 0, u"konnte die Prüfsummendatei nicht lesen (0x26)"},
      {"truncated", bytes.data(), size - 3, u"konnte die Prüfsummendatei nicht lesen (0xd)"},
      {"bit flipped", flipped.data(), flipped.size(), u"konnte die Prüfsummendatei nicht lesen (0xd)"},
      {"trailing byte", longer.data(), longer.size(), u"konnte die Prüfsummendatei nicht lesen (0xd)"},
      {"huge root count, unsealed", hostile.data(), hostile.size(), u"konnte die Prüfsummendatei nicht lesen (0x26)"},
  };
  // Each damaged input must fail with exactly one error line and must reset revived from its
  // non-null seed to nullptr.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r.aErrors.clear();
    revived = reinterpret_cast<quillet_snapshot*>(&r);
    EXPECT_EQ(quillet_snapshot_from_bytes(&r.callbacks, c.bytes, c.length, &revived), QUILLET_FAILED);
    EXPECT_EQ(revived, nullptr);
    EXPECT_EQ(r.aErrors, std::vector<std::u16string>{c.line});
  }
  // A null buffer with a non-zero length is an argument error, unlike the empty case above, which
  // fails with a load error line.
  EXPECT_EQ(quillet_snapshot_from_bytes(&r.callbacks, nullptr, 4, &revived), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_snapshot_to_bytes(nullptr, nullptr, 0, &size), QUILLET_INVALID_ARGUMENT);
  quillet_snapshot_free(state);
}

// The module asks for its texts by these numbers (module/Messages.cs): each must give
// the text the module shows, and a number past the table none.
TEST_F(CApi, GivesTheModuleItsTextsByNumber) {
  const struct {
    int32_t id;
    const char16_t* text;
  } cases[] = {
      {19, u"die Prüfsummenarten unterscheiden sich (Reference: {0}, Type: {1}); die Referenz wird nicht benutzt"},
      {20, u"die Wurzelpfade unterscheiden sich (Data1: '{0}', Data2: '{1}'); verglichen wurde nach der Position"},
      {21, u"die Prüfsummenarten unterscheiden sich (Data1: {0}, Data2: {1}); verglichen wurde nur die Länge"},
      {22, u"Data2 hat 1 Wurzel mehr als Data1; sie wurde nicht verglichen"},
      {23, u"Data2 hat {0} Wurzeln mehr als Data1; sie wurden nicht verglichen"},
      {24, u"Data2 hat 1 Wurzel weniger als Data1; die Einträge der letzten Wurzel von Data1 sind als fehlend aufgeführt"},
      {25, u"Data2 hat {0} Wurzeln weniger als Data1; die Einträge der letzten {0} Wurzeln von Data1 sind als fehlend "
           u"aufgeführt"},
      {26, u"die Prüfsummendaten wurden bereits freigegeben"},
      {27, u"ungültiges Argument (0x80070057)"},
      {28, u"interner Fehler der Prüfsummenbibliothek ({0})"},
      {29, u"Prüfsummendatei anlegen"},
      {30, u"Prüfsummendatei anlegen oder ersetzen"},
      {32, u"{0} ist kein übertragener Prüfsummendatensatz"},
      {33, u"{0} ist kein übertragener Datensatz vom Typ {1}"},
      {34, u"die Prüfsummendaten sind mit {0} Bytes zu groß für die Übertragung"},
      {50, u"der übertragene Prüfsummendatensatz enthält keine Prüfsummendaten"},
  };
  // Each known number yields its exact text, with the {0} and {1} placeholders kept literally.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const quillet_char* text = nullptr;
    int32_t length = -1;
    ASSERT_EQ(quillet_message_text(c.id, &text, &length), QUILLET_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text), length), c.text);
  }
  const quillet_char* text = nullptr;
  int32_t length = -1;
  // A negative number, a number past the table and a null text pointer are each refused.
  EXPECT_EQ(quillet_message_text(-1, &text, &length), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_message_text(94, &text, &length), QUILLET_INVALID_ARGUMENT);
  EXPECT_EQ(quillet_message_text(0, nullptr, &length), QUILLET_INVALID_ARGUMENT);
}
