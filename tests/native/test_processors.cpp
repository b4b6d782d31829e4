// The processor count a parallel scan starts from: cgroup quotas as v1 and v2 spell
// them, the lowest one on the way to the root, and the affinity mask.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.h"
#include "platform/Processors.h"

using namespace Quillet;
using namespace QuilletTest;

TEST(Processors, QuotaTexts) {
  struct Case {
    const char* strCpuMax;
    uint32_t nExpected;
  };
  for (const Case& c : {Case{"max 100000\n", 0}, Case{"200000 100000\n", 2}, Case{"150000 100000", 2},
                        Case{"50000 100000", 1}, Case{"100000", 1}, Case{"", 0}, Case{"garbage", 0},
                        Case{"-1 100000", 0}, Case{"400000 0", 0}}) {
    SCOPED_TRACE(c.strCpuMax);
    EXPECT_EQ(ProcessorsFromCpuMax(c.strCpuMax), c.nExpected);
  }
  EXPECT_EQ(ProcessorsFromCfsQuota("-1\n", "100000\n"), 0u);
  EXPECT_EQ(ProcessorsFromCfsQuota("250000\n", "100000\n"), 3u);
  EXPECT_EQ(ProcessorsFromCfsQuota("", "100000"), 0u);
}

TEST(Processors, CgroupLimitIsTheLowestOnTheWayToTheRoot) {
  TempFolder root;
  auto write = [&](const std::string& p_strPath, const std::string& p_strText) {
    std::filesystem::create_directories((root / p_strPath).parent_path());
    std::ofstream(root / p_strPath) << p_strText;
  };
  const std::string mount = root.Path().string();
  // v2: the parent allows 3, the process's own group 6, the root no limit.
  write("cpu.max", "max 100000\n");
  write("user/cpu.max", "300000 100000\n");
  write("user/app/cpu.max", "600000 100000\n");
  EXPECT_EQ(CgroupProcessorLimit("0::/user/app\n", mount), 3u);
  EXPECT_EQ(CgroupProcessorLimit("0::/\n", mount), 0u);
  // A group that does not exist under the mount, as seen inside a container: the root.
  write("cpu.max", "100000 100000\n");
  EXPECT_EQ(CgroupProcessorLimit("0::/elsewhere/abc\n", mount), 1u);
  // v1 under its joined controller name, beside other controllers' lines.
  write("cpu,cpuacct/svc/cpu.cfs_quota_us", "150000\n");
  write("cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(CgroupProcessorLimit("4:memory:/svc\n3:cpu,cpuacct:/svc\n", mount), 2u);
  // Both hierarchies, as a hybrid system shows them: the lower limit counts.
  EXPECT_EQ(CgroupProcessorLimit("3:cpu,cpuacct:/svc\n0::/svc\n", mount), 1u);
  EXPECT_EQ(CgroupProcessorLimit("4:memory:/svc\n", mount), 0u);
}

TEST(Processors, UsableCountFollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  const uint32_t all = GetUsableProcessorCount();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, static_cast<uint32_t>(CPU_COUNT(&saved)));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int k = 0; k < CPU_SETSIZE; ++k) {
    if (CPU_ISSET(k, &saved)) {
      CPU_SET(k, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(GetUsableProcessorCount(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
}
