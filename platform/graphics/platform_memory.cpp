// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_memory.h"

#include "platform_error.h"
#include "platform_memory_internal.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

// Length of the mapping that holds a large block: whole huge pages.
std::size_t mappedBytes(std::size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }

// The kernel only backs a block with huge pages where a whole 2 MiB-aligned page fits in it, and
// places a mapping whose size is no multiple of 2 MiB on any 4 KiB boundary: map 2 MiB more,
// then give back what lies before and after the aligned block.
void* mapAligned(std::size_t length)
{
    const std::size_t spare = length + hugePage;
    void* raw = mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + hugePage - 1) & ~std::uintptr_t(hugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::size_t tail = start + spare - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    return reinterpret_cast<void*>(aligned);
}

[[noreturn]] void outOfMemory() { throw OutOfMemory(); }

// Large mappings released lately, most recent last, kept for blocks to be overwritten.
class RecycledMappings {
public:
    // A kept mapping of exactly this length, or nullptr.
    void* take(std::size_t length)
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            if (it->length == length) {
                void* start = it->start;
                kept.erase(std::next(it).base());
                return start;
            }
        return nullptr;
    }

    // Keeps the mapping, letting go of the oldest one beyond the limit; unmaps it at once when
    // it is too large to keep.
    void give(void* start, std::size_t length)
    {
        if (length > maxLength) {
            munmap(start, length);
            return;
        }
        const std::lock_guard<std::mutex> hold(lock);
        kept.push_back(Mapping { start, length });
        if (kept.size() > maxMappings) {
            munmap(kept.front().start, kept.front().length);
            kept.erase(kept.begin());
        }
    }

    // Gives every kept mapping back to the system, for an allocation that found no room.
    void release()
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const Mapping& m : kept)
            munmap(m.start, m.length);
        kept.clear();
    }

private:
    static constexpr std::size_t maxMappings = 2;
    static constexpr std::size_t maxLength = std::size_t(16) << 20;
    struct Mapping {
        void* start;
        std::size_t length;
    };
    std::mutex lock;
    std::vector<Mapping> kept;
};

// Never destroyed: bitmaps in other static objects may be released after this one would be.
RecycledMappings& recycled()
{
    static RecycledMappings& mappings = *new RecycledMappings;
    return mappings;
}

std::uint64_t machineMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return UINT64_MAX;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

// --- cgroups -----------------------------------------------------------------------------------

// cgroup v2's single hierarchy, or the hierarchy of v1's memory controller.
enum class Hierarchy { unified, memoryV1 };

std::vector<std::string> fieldsOf(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, separator);)
        fields.push_back(field);
    return fields;
}

bool lists(const std::string& commaSeparated, const std::string& item)
{
    const std::vector<std::string> items = fieldsOf(commaSeparated, ',');
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The process's cgroup in the hierarchy, from its /proc/self/cgroup ("0::/path" for v2,
// "4:memory:/path" for v1's memory controller).
std::optional<std::string> ownCgroup(Hierarchy hierarchy, const std::string& cgroups)
{
    for (const std::string& line : fieldsOf(cgroups, '\n')) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (hierarchy == Hierarchy::unified ? id == "0" && controllers.empty()
                                            : lists(controllers, "memory"))
            return line.substr(second + 1);
    }
    return std::nullopt;
}

// A path of /proc/self/mountinfo with its octal escapes ("\040" for a space) undone.
std::string unescaped(const std::string& field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* digits = field.data() + i + 1;
            int code = 0;
            const auto [end, error] = std::from_chars(digits, digits + 3, code, 8);
            if (error == std::errc() && end == digits + 3) {
                path += char(code);
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return path;
}

// Whether the cgroup is the one at root or below it.
bool isWithin(const std::string& cgroup, const std::string& root)
{
    return cgroup.compare(0, root.size(), root) == 0
        && (root == "/" || cgroup.size() == root.size() || cgroup[root.size()] == '/');
}

// Where the process's cgroup of a hierarchy lies: its folder and the mount point above it.
struct CgroupFolder {
    std::string folder;
    std::string mountPoint;
};

// Each line of /proc/self/mountinfo holds: id, parent, device, the mount's root in its file
// system, the mount point, options, optional fields, "-", the type, the source, its options.
std::optional<CgroupFolder> ownCgroupFolder(
    Hierarchy hierarchy, const std::string& cgroups, const std::string& mountinfo)
{
    const std::optional<std::string> cgroup = ownCgroup(hierarchy, cgroups);
    if (!cgroup)
        return std::nullopt;
    for (const std::string& line : fieldsOf(mountinfo, '\n')) {
        const std::vector<std::string> f = fieldsOf(line, ' ');
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || f.end() - dash < 4)
            continue;
        const std::string& type = dash[1];
        const bool matches = hierarchy == Hierarchy::unified
            ? type == "cgroup2"
            : type == "cgroup" && lists(dash[3], "memory");
        const std::string root = unescaped(f[3]);
        if (!matches || !isWithin(*cgroup, root))
            continue;
        const std::string mountPoint = unescaped(f[4]);
        return CgroupFolder { mountPoint + cgroup->substr(root == "/" ? 0 : root.size()),
            mountPoint };
    }
    return std::nullopt;
}

// The least of the limits in the named files of the process's cgroup and of every cgroup above
// it, whose limits bind it too.
std::uint64_t leastLimit(const std::optional<CgroupFolder>& place,
    std::initializer_list<const char*> files, const MemoryLimitReader& limitIn)
{
    std::uint64_t least = UINT64_MAX;
    if (!place)
        return least;
    for (std::string folder = place->folder; folder.size() >= place->mountPoint.size();
         folder = folder.substr(0, folder.rfind('/'))) {
        for (const char* file : files)
            least = std::min(least, limitIn(folder + '/' + file));
        if (folder.size() == place->mountPoint.size())
            break;
    }
    return least;
}

std::string contentsOf(const char* file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number a limit file holds; UINT64_MAX for "max" (no limit) or no file.
std::uint64_t limitInFile(const std::string& file)
{
    std::ifstream in(file);
    std::string text;
    std::uint64_t bytes = 0;
    if (!(in >> text))
        return UINT64_MAX;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    return error == std::errc() && end == text.data() + text.size() ? bytes : UINT64_MAX;
}

} // namespace

ZeroedBlock::ZeroedBlock(std::size_t bytes, BlockContents contents)
{
    if (bytes == 0)
        return;
    const bool zeroed = contents == BlockContents::zeroed;
    if (bytes < hugePage) {
        void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
        if (!p)
            outOfMemory();
        this->bytes = static_cast<std::uint8_t*>(p);
    } else {
        if (bytes > SIZE_MAX - 2 * hugePage)
            outOfMemory();
        void* p = zeroed ? nullptr : recycled().take(mappedBytes(bytes));
        if (!p) {
            p = mapAligned(mappedBytes(bytes));
            if (!p) {
                recycled().release(); // what is kept for later must not stand in the way
                p = mapAligned(mappedBytes(bytes));
            }
            if (!p)
                outOfMemory();
            madvise(p, mappedBytes(bytes), MADV_HUGEPAGE);
        }
        this->bytes = static_cast<std::uint8_t*>(p);
    }
    length = bytes;
}

ZeroedBlock::~ZeroedBlock() { release(); }

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr))
    , length(std::exchange(other.length, 0))
{
}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept
{
    if (this != &other) {
        release();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

void ZeroedBlock::release() noexcept
{
    if (!bytes)
        return;
    if (length < hugePage)
        std::free(bytes);
    else
        recycled().give(bytes, mappedBytes(length));
    bytes = nullptr;
    length = 0;
}

std::uint64_t cgroupMemoryLimit(
    const std::string& cgroups, const std::string& mountinfo, const MemoryLimitReader& limitIn)
{
    return std::min(leastLimit(ownCgroupFolder(Hierarchy::unified, cgroups, mountinfo),
                        { "memory.max", "memory.high" }, limitIn),
        leastLimit(ownCgroupFolder(Hierarchy::memoryV1, cgroups, mountinfo),
            { "memory.limit_in_bytes" }, limitIn));
}

std::uint64_t physicalMemoryBytes()
{
    return std::min(machineMemoryBytes(),
        cgroupMemoryLimit(
            contentsOf("/proc/self/cgroup"), contentsOf("/proc/self/mountinfo"), limitInFile));
}
