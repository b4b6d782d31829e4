// What a Linux scan records beyond the head: mode, owner, group and identity from its
// statx, and with -Security the digest of the extended attributes. Each case makes one
// real change and Compare-Data sees exactly its flag; a copy with cp -a differs only
// in identity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingHost.h"
#include "ScanTestTree.h"
#include "SnapshotBuilder.h"
#include "commands/CalculateChecksum.h"
#include "commands/CompareData.h"
#include "platform/FileTime.h"
#include "scan/TreeWalk.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

class ScanMetadata : public TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    MakeDir("tree");
    WriteFile("tree/tool", "#!/bin/sh\n");
    ASSERT_EQ(chmod(PathOf("tree/tool").c_str(), 0755), 0);
    MakeDir("tree/conf");
    WriteFile("tree/conf/secret", "s");
  }

  std::unique_ptr<State> Scan(const std::string& p_strRoot, bool p_bSecurity) {
    RecordingHost host;
    host.m_strLocation = U16(m_strRoot);
    const std::u16string path = U16(p_strRoot);
    const char16_t* paths[] = {path.c_str()};
    ScanOptions options;
    options.bSecurity = p_bSecurity;
    std::unique_ptr<State> state;
    EXPECT_EQ(CalculateChecksum(host, paths, 1, u'n', false, false, state, options), CommandStatus::Ok);
    EXPECT_TRUE(host.m_aErrors.empty());
    return state;
  }

  // The records of Compare-Data, each with its change bits.
  static std::vector<std::pair<std::u16string, uint32_t>> Differences(const State& p_first, const State& p_second,
                                                                      uint32_t p_ulFlags = 0) {
    DifferenceCollector out;
    EXPECT_TRUE(CompareData(p_first, p_second, out, p_ulFlags));
    std::vector<std::pair<std::u16string, uint32_t>> records;
    for (size_t k = 0; k < out.m_a.size(); ++k) records.emplace_back(out.m_a[k], out.m_aChanges[k]);
    return records;
  }

  std::u16string Record(const std::string& p_strRelative) { return U16("* " + PathOf(p_strRelative)); }
};

bool Root() { return geteuid() == 0; }

}  // namespace

TEST_F(ScanMetadata, RecordsWhatStatxGivesForEveryEntry) {
  auto state = Scan("tree", false);
  EXPECT_EQ(state->m_ulMetadata, kMetadataPosix | kMetadataIdentity);
  struct stat s {};
  ASSERT_EQ(lstat(PathOf("tree/tool").c_str(), &s), 0);
  bool seen = false;
  WalkState(*state, [&](uint32_t, const Entry& p_entry, const EntryPath& p_path) {
    EXPECT_EQ(p_entry.meta.ulBits, kMetadataPosix | kMetadataIdentity);
    if (p_path.Get() == std::u16string(u"tool")) {
      seen = true;
      EXPECT_EQ(p_entry.meta.ulMode, s.st_mode);
      EXPECT_EQ(p_entry.meta.ulUid, s.st_uid);
      EXPECT_EQ(p_entry.meta.ulGid, s.st_gid);
      EXPECT_EQ(p_entry.meta.ullInode, s.st_ino);
      EXPECT_EQ(p_entry.meta.ullLinks, s.st_nlink);
      EXPECT_EQ(p_entry.meta.ullChange, FileTimeToUInt64(FileTimeStructFromUnix(s.st_ctim.tv_sec, s.st_ctim.tv_nsec)));
    }
    return true;
  });
  EXPECT_TRUE(seen);
}

TEST_F(ScanMetadata, EachChangeShowsExactlyItsFlag) {
  // Each case runs in a new tree.
  std::string tool, secret;
  // A file capability (cap_net_raw+ep) in the form setcap writes.
  const uint8_t capability[20] = {0, 0, 0, 2, 0, 0x20, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* strName;
    std::string strEntry;
    std::function<bool()> change;  // false: the case cannot run here
    uint32_t ulChanges;
    bool bRootOnly;
  } cases[] = {
      {"chmod u+s", "tree/tool", [&] { return chmod(tool.c_str(), 04755) == 0; }, kChangeMode, false},
      {"chmod 600", "tree/conf/secret", [&] { return chmod(secret.c_str(), 0600) == 0; }, kChangeMode, false},
      {"chmod of a directory", "tree/conf", [&] { return chmod(PathOf("tree/conf").c_str(), 0700) == 0; },
       kChangeMode, false},
      {"chown", "tree/tool", [&] { return lchown(tool.c_str(), 4321, -1) == 0; }, kChangeOwner, true},
      {"chgrp", "tree/tool", [&] { return lchown(tool.c_str(), -1, 4321) == 0; }, kChangeGroup, true},
      {"setfattr", "tree/conf/secret",
       [&] { return lsetxattr(secret.c_str(), "user.note", "x", 1, 0) == 0; }, kChangeSecurity, false},
      {"setcap", "tree/tool",
       [&] { return lsetxattr(tool.c_str(), "security.capability", capability, sizeof capability, 0) == 0; },
       kChangeSecurity, true},
      {"setfacl", "tree/conf/secret",
       [&] { return std::system(("setfacl -m u:4321:r '" + secret + "' 2>/dev/null").c_str()) == 0; },
       kChangeSecurity, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    TearDown();
    SetUp();
    tool = PathOf("tree/tool");
    secret = PathOf("tree/conf/secret");
    if (c.bRootOnly && !Root()) continue;
    auto before = Scan("tree", true);
    EXPECT_NE(before->m_ulMetadata & kMetadataSecurity, 0u);
    if (!c.change()) {
      // No user attributes or ACLs on this file system (or no setfacl): nothing to see.
      std::printf("[  SKIPPED ] %s: the change could not be made here\n", c.strName);
      continue;
    }
    auto after = Scan("tree", true);
    using Records = std::vector<std::pair<std::u16string, uint32_t>>;
    EXPECT_EQ(Differences(*before, *after), (Records{{Record(c.strEntry), c.ulChanges}}));
    // Without -Security on one side only what both carry is compared.
    if ((c.ulChanges & kChangeSecurity) != 0 && c.ulChanges != kChangeSecurity) {
      EXPECT_EQ(Differences(*Scan("tree", false), *after), (Records{{Record(c.strEntry), c.ulChanges & ~kChangeSecurity}}));
    }
    if (c.ulChanges == kChangeSecurity) {
      EXPECT_EQ(Differences(*Scan("tree", false), *after), Records{});
    }
  }
}

TEST_F(ScanMetadata, ACopyDiffersOnlyInItsIdentity) {
  lsetxattr(PathOf("tree/tool").c_str(), "user.note", "x", 1, 0);
  ASSERT_EQ(std::system(("cp -a '" + PathOf("tree") + "' '" + PathOf("copy") + "'").c_str()), 0);
  auto original = Scan("tree", true);
  auto copy = Scan("copy", true);
  // The copy's paths are under its own root, so the roots pair by position alone.
  EXPECT_TRUE(Differences(*original, *copy).empty());
  const auto identity = Differences(*original, *copy, kCompareIdentity);
  EXPECT_FALSE(identity.empty());
  for (const auto& [line, changes] : identity) {
    SCOPED_TRACE(U8(line));
    EXPECT_NE(changes & kChangeInode, 0u);
    EXPECT_EQ(changes & (kChangeMode | kChangeOwner | kChangeGroup | kChangeSecurity), 0u);
  }
}
