// SPDX-License-Identifier: GPL-3.0-or-later
// The cgroup memory limit physicalMemoryBytes() takes into account, worked out from the text of
// the process's /proc/self/cgroup and /proc/self/mountinfo and the limit files they lead to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The bytes a limit file holds (memory.max, memory.high, memory.limit_in_bytes); UINT64_MAX for
// "max" or a file that is not there.
using MemoryLimitReader = std::function<std::uint64_t(const std::string& file)>;

// The least limit on the process's cgroup and the cgroups above it: cgroup v2's memory.max and
// memory.high, v1's memory.limit_in_bytes, each file read through limitIn at the place the
// mount table gives its hierarchy; UINT64_MAX when none is limited.
std::uint64_t cgroupMemoryLimit(
    const std::string& cgroups, const std::string& mountinfo, const MemoryLimitReader& limitIn);
