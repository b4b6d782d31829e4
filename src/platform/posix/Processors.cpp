/*
 * Counts the processors the process may use: those in its affinity mask, lowered by the tightest
 * CPU bandwidth quota found in the cgroup files. /proc/self/cgroup names the process's cgroup for
 * each hierarchy. For the v2 hierarchy, cpu.max is read in each folder from that cgroup up to the
 * mount. For a v1 hierarchy that holds the cpu controller, the cpu.cfs_quota_us and
 * cpu.cfs_period_us pair is read instead. The lowest rounded-up quota over all of them wins, and
 * throughout, a limit of 0 means none.
 */
#include "platform/Processors.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

namespace Quillet {

namespace {

std::string_view Trim(std::string_view p_str) {
  while (!p_str.empty() && (p_str.front() == ' ' || p_str.front() == '\t' || p_str.front() == '\n'))
    p_str.remove_prefix(1);
  while (!p_str.empty() && (p_str.back() == ' ' || p_str.back() == '\t' || p_str.back() == '\n'))
    p_str.remove_suffix(1);
  return p_str;
}

// Accepts only a string that is wholly an integer once trimmed: "12\n" gives 12, while "" or "12x"
// gives false.
bool ParseInt(std::string_view p_str, int64_t* p_pValue) {
  p_str = Trim(p_str);
  auto [end, error] = std::from_chars(p_str.data(), p_str.data() + p_str.size(), *p_pValue);
  return error == std::errc() && end == p_str.data() + p_str.size();
}

// Rounds up, so a quota of 150000 over a period of 100000 allows 2 processors; a quota or period
// that is not positive (v1 writes -1 for none) gives 0, no limit.
uint32_t QuotaProcessors(int64_t p_llQuota, int64_t p_llPeriod) {
  if (p_llQuota <= 0 || p_llPeriod <= 0) return 0;
  int64_t n = (p_llQuota + p_llPeriod - 1) / p_llPeriod;
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// A small text file's content; empty when it cannot be read.
std::string ReadSmallFile(const std::string& p_strPath) {
  std::string text;
  FILE* file = std::fopen(p_strPath.c_str(), "re");
  if (file == nullptr) return text;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < 65536) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The lowest non-zero limit, 0 when neither is set.
uint32_t Lower(uint32_t p_nA, uint32_t p_nB) {
  if (p_nA == 0) return p_nB;
  if (p_nB == 0) return p_nA;
  return p_nA < p_nB ? p_nA : p_nB;
}

// Applies p_limit(folder) to the cgroup folder p_strPath and each of its ancestors up
// to p_strRoot. A path that does not exist under the mount (a container sees its own
// cgroup as the root) is read from the root alone.
template <typename Limit>
uint32_t LowestOnTheWay(const std::string& p_strRoot, std::string_view p_strPath, Limit p_limit) {
  std::string path(p_strPath);
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (access((p_strRoot + path).c_str(), F_OK) != 0) path.clear();
  uint32_t lowest = 0;
  for (;;) {
    lowest = Lower(lowest, p_limit(p_strRoot + path));
    if (path.empty()) return lowest;
    // Cuts the last component: for "/a/b" the folders read are root/a/b, root/a, then the root
    // itself once the path is empty.
    path.resize(path.find_last_of('/'));
  }
}

}  // namespace

uint32_t ProcessorsFromCpuMax(std::string_view p_strCpuMax) {
  std::string_view text = Trim(p_strCpuMax);
  size_t blank = text.find(' ');
  std::string_view quota = text.substr(0, blank);
  // cpu.max holds "quota period", and a lone quota takes the default period of 100000: "max
  // 100000" gives 0, "200000 100000" gives 2.
  std::string_view period = blank == std::string_view::npos ? std::string_view("100000") : text.substr(blank + 1);
  int64_t q = 0, p = 0;
  if (quota == "max" || !ParseInt(quota, &q) || !ParseInt(period, &p)) return 0;
  return QuotaProcessors(q, p);
}

uint32_t ProcessorsFromCfsQuota(std::string_view p_strQuota, std::string_view p_strPeriod) {
  int64_t q = 0, p = 0;
  if (!ParseInt(p_strQuota, &q) || !ParseInt(p_strPeriod, &p)) return 0;
  return QuotaProcessors(q, p);
}

uint32_t CgroupProcessorLimit(std::string_view p_strProcCgroup, const std::string& p_strCgroupRoot) {
  uint32_t lowest = 0;
  // Each line is taken in turn; the text after the final newline is an empty view, which ends the
  // loop.
  while (!p_strProcCgroup.empty()) {
    size_t end = p_strProcCgroup.find('\n');
    std::string_view line = p_strProcCgroup.substr(0, end);
    p_strProcCgroup.remove_prefix(end == std::string_view::npos ? p_strProcCgroup.size() : end + 1);
    // hierarchy-id:controller-list:path
    size_t first = line.find(':');
    size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    // A line with fewer than two colons is skipped.
    if (second == std::string_view::npos) continue;
    std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string_view path = line.substr(second + 1);
    // The unified v2 hierarchy appears as hierarchy 0 with no controllers, as in "0::/user.slice".
    if (line.substr(0, first) == "0" && controllers.empty()) {
      lowest = Lower(lowest, LowestOnTheWay(p_strCgroupRoot, path, [](const std::string& p_strFolder) {
                       return ProcessorsFromCpuMax(ReadSmallFile(p_strFolder + "/cpu.max"));
                     }));
      continue;
    }
    bool cpu = false;
    // Matches "cpu" only as a whole entry of the comma list, so "cpuset" or "cpuacct" alone do not
    // count; "<=" lets the entry after the last comma be checked too.
    for (size_t start = 0; start <= controllers.size();) {
      size_t comma = controllers.find(',', start);
      if (comma == std::string_view::npos) comma = controllers.size();
      if (controllers.substr(start, comma - start) == "cpu") cpu = true;
      start = comma + 1;
    }
    if (!cpu) continue;
    // v1 mounts the controller as "cpu" or under its joined list, such as "cpu,cpuacct".
    std::string joined = "/";
    joined.append(controllers);
    // When the list is just "cpu", both mounts name the same folder; reading it twice leaves the
    // minimum unchanged.
    for (const std::string& mount : {std::string("/cpu"), joined}) {
      lowest = Lower(lowest, LowestOnTheWay(p_strCgroupRoot + mount, path, [](const std::string& p_strFolder) {
                       return ProcessorsFromCfsQuota(ReadSmallFile(p_strFolder + "/cpu.cfs_quota_us"),
                                                     ReadSmallFile(p_strFolder + "/cpu.cfs_period_us"));
                     }));
    }
  }
  return lowest;
}

uint32_t GetUsableProcessorCount() {
  uint32_t count = 0;
  // The mask grows until it holds every processor the system numbers.
  for (size_t processors = 1024; processors <= (1u << 20) && count == 0; processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) break;
    size_t bytes = CPU_ALLOC_SIZE(processors);
    // sched_getaffinity answers EINVAL when the mask is smaller than the kernel's, so the size
    // doubles from 1024 up to 1 << 20 processors; any other error ends the search.
    if (sched_getaffinity(0, bytes, set) == 0) {
      count = static_cast<uint32_t>(CPU_COUNT_S(bytes, set));
    } else if (errno != EINVAL) {
      CPU_FREE(set);
      break;
    }
    CPU_FREE(set);
  }
  // With no count from the mask, one processor is assumed.
  if (count == 0) count = 1;
  uint32_t quota = CgroupProcessorLimit(ReadSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup");
  // A quota only lowers the count: 4 processors in the mask and cpu.max "150000 100000" give 2,
  // while a quota of 8 leaves 4.
  if (quota != 0 && quota < count) count = quota;
  return count;
}

}  // namespace Quillet
