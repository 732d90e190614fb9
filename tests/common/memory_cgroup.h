// SPDX-License-Identifier: GPL-3.0-or-later
// A memory cgroup made for one test, beside or below the test's own cgroup, with a limit the
// test sets; removed at the end (once the children the test moved into it have ended). cgroup
// v2 at /sys/fs/cgroup, where the test's cgroup or the one above it hands the memory controller
// to its children, else cgroup v1's memory hierarchy at /sys/fs/cgroup/memory; where neither
// lets the test make one (not root, a container's read-only hierarchy), made() is false and
// whyNot() says why.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

class MemoryCgroup {
public:
    // Below the given cgroup, or in a place found for the test's own.
    explicit MemoryCgroup(const MemoryCgroup* parent = nullptr)
    {
        const std::optional<std::string> above = parent ? parent->folder() : placeForTests();
        if (!above)
            return;
        if (parent) {
            unified = parent->unified;
            depth = parent->depth + 1;
            if (unified)
                writeTo(*above + "/cgroup.subtree_control", "+memory");
        }
        const std::string name
            = "/vodra-test-" + std::to_string(::getpid()) + "-" + std::to_string(depth);
        if (::mkdir((*above + name).c_str(), 0755) != 0) {
            reason = "cannot make a cgroup in " + *above;
            return;
        }
        path = *above + name;
    }
    ~MemoryCgroup()
    {
        if (made())
            ::rmdir(path.c_str());
    }
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;

    bool made() const { return !path.empty(); }
    const std::string& whyNot() const { return reason; }
    // "v2" or "v1", for messages.
    const char* version() const { return unified ? "v2" : "v1"; }

    // limit is cgroup v2's "memory.max" or "memory.high"; v1 keeps only the first, as
    // memory.limit_in_bytes. False where this cgroup keeps no such limit.
    bool setLimit(const std::string& limit, std::uint64_t bytes) const
    {
        if (!unified && limit != "memory.max")
            return false;
        return write(unified ? limit : "memory.limit_in_bytes", std::to_string(bytes));
    }

    // Moves the calling process in: call it in a child made for the purpose.
    bool enter() const { return write("cgroup.procs", "0"); }

private:
    static constexpr const char* unifiedRoot = "/sys/fs/cgroup";
    static constexpr const char* memoryRoot = "/sys/fs/cgroup/memory";

    std::optional<std::string> folder() const
    {
        return made() ? std::optional<std::string>(path) : std::nullopt;
    }

    bool write(const std::string& file, const std::string& text) const
    {
        return writeTo(path + "/" + file, text);
    }

    static bool writeTo(const std::string& file, const std::string& text)
    {
        std::ofstream out(file);
        out << text;
        out.flush();
        return bool(out);
    }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file);
        std::string text, line;
        while (std::getline(in, line))
            text += line + "\n";
        return text;
    }

    // The test's cgroup in a hierarchy: the path after "0::" (v2) or after "memory:" (v1).
    static std::optional<std::string> ownCgroup(const std::string& marker)
    {
        std::ifstream in("/proc/self/cgroup");
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find(marker);
            if (at != std::string::npos && (at == 0 || line[at - 1] == ':'))
                return line.substr(at + marker.size());
        }
        return std::nullopt;
    }

    static bool handsOnMemory(const std::string& folder)
    {
        return read(folder + "/cgroup.subtree_control").find("memory") != std::string::npos;
    }

    // v2: the test's cgroup where it hands on the memory controller (or can start to, having no
    // processes or being the root), else the one above it where that one does. v1: the test's.
    std::optional<std::string> placeForTests()
    {
        if (::geteuid() != 0) {
            reason = "only root may make a cgroup";
            return std::nullopt;
        }
        struct stat info { };
        const std::optional<std::string> v2 = ownCgroup("0::");
        if (v2 && ::stat((std::string(unifiedRoot) + "/cgroup.controllers").c_str(), &info) == 0) {
            unified = true;
            const std::string own = unifiedRoot + (*v2 == "/" ? std::string() : *v2);
            if (handsOnMemory(own) || writeTo(own + "/cgroup.subtree_control", "+memory"))
                return own;
            const std::string above = own.substr(0, own.rfind('/'));
            if (own != unifiedRoot && handsOnMemory(above))
                return above;
            reason = "the cgroup v2 hierarchy hands the memory controller to no cgroup here";
            return std::nullopt;
        }
        const std::optional<std::string> v1 = ownCgroup("memory:");
        if (v1 && ::stat(memoryRoot, &info) == 0)
            return memoryRoot + (*v1 == "/" ? std::string() : *v1);
        reason = "no cgroup memory controller here";
        return std::nullopt;
    }

    std::string path;
    std::string reason;
    bool unified = false;
    int depth = 0;
};
