// How many processors the process may run on: the processors of its affinity mask,
// lowered to the CPU quota of its control group where one is set (cgroup v2 cpu.max,
// or cgroup v1 cpu.cfs_quota_us / cpu.cfs_period_us), rounded up, at least 1. The
// default worker count of a parallel scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Quillet {

uint32_t GetUsableProcessorCount();

// The pieces, for tests over a fake file tree.

// Processors a cgroup quota allows, rounded up; 0 when the texts set no limit.
// cgroup v2 cpu.max holds "max 100000" or "QUOTA PERIOD"; v1 has the two numbers in
// separate files, where a quota of -1 means no limit.
uint32_t ProcessorsFromCpuMax(std::string_view p_strCpuMax);
uint32_t ProcessorsFromCfsQuota(std::string_view p_strQuota, std::string_view p_strPeriod);

// The lowest quota on the way from the process's cgroup to the root, read from
// p_strProcCgroup (the text of /proc/self/cgroup) under the mount point
// p_strCgroupRoot (/sys/fs/cgroup); 0 when none is set.
uint32_t CgroupProcessorLimit(std::string_view p_strProcCgroup, const std::string& p_strCgroupRoot);

}  // namespace Quillet
