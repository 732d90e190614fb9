// SPDX-License-Identifier: GPL-3.0-or-later
// The memory the editor sizes its history and its largest picture by: the machine's, or less in
// a cgroup whose memory is limited, its own or one above it.
#include "child_process.h"
#include "memory_cgroup.h"
#include "platform_graphics.h"
#include "platform_memory_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

// What a system's /proc/self/cgroup and /proc/self/mountinfo say, and the limit files there.
struct CgroupSystem {
    const char* name;
    const char* cgroups;
    const char* mountinfo;
    std::map<std::string, std::uint64_t> limits; // file -> bytes; the others say "max"
    // The smallest limit that applies, or UINT64_MAX where none does.
    std::uint64_t limit;
};

// The fourth field is the root of the mount, the fifth is where it is mounted, and the file system
// type follows the lone dash. With root / the cgroup's path is simply appended to /sys/fs/cgroup.
const char* const unifiedMount = "30 24 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 "
                                 "cgroup2 rw,nsdelegate\n";
// Memory has a v1 hierarchy of its own here beside a v2 mount, so the cgroup's path must come from
// the line that names memory, not from the 0:: line.
const char* const hybridMounts
    = "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
      "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// In the container row the mount's root /docker/abc is cut from the path, so /docker/abc/sub is
// found at /sys/fs/cgroup/sub with 800 and its parent at the mount point with 400: the answer is
// 400. In the row with a space, \040 is mountinfo's octal escape for it, and the file names looked
// up hold the plain space.
const CgroupSystem cgroupSystems[] = {
    { "v2_own_memory_max", "0::/user.slice/app.scope\n", unifiedMount,
        { { "/sys/fs/cgroup/user.slice/app.scope/memory.max", 1000 } }, 1000 },
    { "v2_memory_high_below_memory_max", "0::/user.slice/app.scope\n", unifiedMount,
        { { "/sys/fs/cgroup/user.slice/app.scope/memory.max", 1000 },
            { "/sys/fs/cgroup/user.slice/app.scope/memory.high", 700 } },
        700 },
    { "v2_a_slice_above", "0::/user.slice/app.scope\n", unifiedMount,
        { { "/sys/fs/cgroup/user.slice/memory.max", 5000 },
            { "/sys/fs/cgroup/user.slice/app.scope/memory.max", 9000 } },
        5000 },
    { "v2_no_limit", "0::/user.slice/app.scope\n", unifiedMount, {}, UINT64_MAX },
    { "v2_container_without_its_own_namespace", "0::/docker/abc/sub\n",
        "30 24 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n",
        { { "/sys/fs/cgroup/memory.max", 400 }, { "/sys/fs/cgroup/sub/memory.max", 800 } }, 400 },
    { "v2_mounted_where_the_path_has_a_space", "0::/a\n",
        "30 24 0:26 / /run/my\\040cgroups rw - cgroup2 none rw\n",
        { { "/run/my cgroups/a/memory.max", 300 } }, 300 },
    { "v1_memory_controller", "4:memory:/process_api/job\n0::/\n", hybridMounts,
        { { "/sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes", 2000 },
            { "/sys/fs/cgroup/memory/memory.limit_in_bytes", 9223372036854771712u } },
        2000 },
    { "v1_memory_shared_with_another_controller", "5:cpu,memory:/job\n",
        "40 36 0:36 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n",
        { { "/sys/fs/cgroup/cpu,memory/job/memory.limit_in_bytes", 600 } }, 600 },
    { "v1_limit_files_named_for_v2_are_not_read", "4:memory:/job\n", hybridMounts,
        { { "/sys/fs/cgroup/memory/job/memory.max", 10 } }, UINT64_MAX },
    { "no_cgroups_at_all", "", "", {}, UINT64_MAX },
};

class MemoryCgroupLimit : public ::testing::TestWithParam<CgroupSystem> { };

TEST_P(MemoryCgroupLimit, IsTheLeastOnTheWayUp)
{
    const CgroupSystem& c = GetParam();
    // Answers from the map, so no real cgroup is needed. UINT64_MAX for an absent file can never
    // lower a minimum, which makes it the value for no limit.
    const auto limitIn = [&](const std::string& file) {
        const auto it = c.limits.find(file);
        return it == c.limits.end() ? UINT64_MAX : it->second;
    };
    EXPECT_EQ(cgroupMemoryLimit(c.cgroups, c.mountinfo, limitIn), c.limit);
}

INSTANTIATE_TEST_SUITE_P(Systems, MemoryCgroupLimit, ::testing::ValuesIn(cgroupSystems),
    [](const auto& info) { return std::string(info.param.name); });

// 192 MiB, 201326592 bytes. It is a whole number of memory pages, the unit the kernel keeps these
// limits in, so the test can ask for exactly this figure back.
constexpr std::uint64_t limit = std::uint64_t(192) << 20;

struct CgroupLimit {
    const char* name;
    const char* file; // as cgroup v2 names it
    // When true the child enters a cgroup with no limit set on it, inside the limited one, so the
    // figure can only come from looking upwards.
    bool onTheCgroupAbove;
};

const CgroupLimit cgroupLimits[] = {
    { "memory_max", "memory.max", false },
    { "memory_high", "memory.high", false },
    { "memory_max_of_the_cgroup_above", "memory.max", true },
};

class MemoryInACgroup : public ::testing::TestWithParam<CgroupLimit> { };

TEST_P(MemoryInACgroup, IsTheSmallerOfTheMachinesAndTheLimit)
{
    const CgroupLimit& c = GetParam();
    // On a machine with less memory than the limit the smaller of the two would be the machine's,
    // and the test would prove nothing.
    ASSERT_GT(physicalMemoryBytes(), limit) << "the machine itself has no more than the limit";
    MemoryCgroup limited;
    if (!limited.made())
        GTEST_SKIP() << limited.whyNot();
    if (!limited.setLimit(c.file, limit))
        GTEST_SKIP() << "cgroup " << limited.version() << " keeps no " << c.file;
    // Made for all the cases, though only one enters it. Being declared after its parent it is
    // destroyed first, and the kernel removes a cgroup only when it has no children.
    const MemoryCgroup below(&limited);
    ASSERT_TRUE(below.made()) << below.whyNot();
    const MemoryCgroup& entered = c.onTheCgroupAbove ? below : limited;
    // The lambda's result tells the failures apart: 2 for not getting into the cgroup, 1 for a
    // wrong figure, 0 for the right one.
    const int outcome = runChild([&] {
        if (!entered.enter())
            return 2;
        const std::uint64_t seen = physicalMemoryBytes();
        std::fprintf(stderr, "in the cgroup: %llu bytes\n", static_cast<unsigned long long>(seen));
        return seen == limit ? 0 : 1;
    });
    EXPECT_NE(outcome, 2) << "could not enter the cgroup";
    EXPECT_EQ(outcome, 0) << "not the cgroup's limit (cgroup " << limited.version() << ")";
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryInACgroup, ::testing::ValuesIn(cgroupLimits),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
