// TBitmap storage: large blocks come straight from mmap with transparent huge pages, because
// editing a 16000 x 16000 image allocates gigabyte buffers for every snapshot and rotation.
#include "platform_graphics.h"
#include "platform_raster_canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t hugePage = 2u << 20;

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

std::uint8_t* allocatePixels(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes < hugePage) {
        void* p = std::calloc(1, bytes);
        if (!p)
            throw PlatformError(QStringLiteral("Out of memory"));
        return static_cast<std::uint8_t*>(p);
    }
    void* p = mapAligned(mappedBytes(bytes));
    if (!p)
        throw PlatformError(QStringLiteral("Out of memory"));
    madvise(p, mappedBytes(bytes), MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(p);
}

void freePixels(std::uint8_t* p, std::size_t bytes)
{
    if (!p)
        return;
    if (bytes < hugePage)
        std::free(p);
    else
        munmap(p, mappedBytes(bytes));
}

// Bytes for height rows of stride bytes, refusing sizes no allocation could hold.
std::size_t blockBytes(std::ptrdiff_t stride, int height)
{
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / 2;
    if (height > 0 && std::size_t(stride) > limit / std::size_t(height))
        throw PlatformError(QStringLiteral("Out of memory"));
    return std::size_t(stride) * std::size_t(height);
}

} // namespace

void rowTo32(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t word = wordFrom24(src + std::ptrdiff_t(x) * 3);
        std::memcpy(dst + std::ptrdiff_t(x) * 4, &word, 4);
    }
}

void rowTo24(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    int x = 0;
    // Four pixels become three whole words.
    for (; x + 4 <= width; x += 4) {
        std::uint32_t in[4];
        std::memcpy(in, src + std::ptrdiff_t(x) * 4, 16);
        const std::uint32_t out[3] = { (in[0] & 0xFFFFFFu) | (in[1] << 24),
            ((in[1] >> 8) & 0xFFFFu) | (in[2] << 16), ((in[2] >> 16) & 0xFFu) | (in[3] << 8) };
        std::memcpy(dst + std::ptrdiff_t(x) * 3, out, 12);
    }
    for (; x < width; ++x)
        std::memcpy(dst + std::ptrdiff_t(x) * 3, src + std::ptrdiff_t(x) * 4, 3);
}

PlatformError::PlatformError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r { std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
        std::min(a.Bottom, b.Bottom) };
    if (r.IsEmpty())
        return TRect {};
    return r;
}

std::ptrdiff_t bytesPerLine(TPixelFormat format, int width)
{
    const std::ptrdiff_t bytes = std::ptrdiff_t(width) * (format == pf32bit ? 4 : 3);
    return (bytes + 3) & ~std::ptrdiff_t(3);
}

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() { release(); }

void TBitmap::release()
{
    freePixels(pixels, capacity);
    pixels = nullptr;
    capacity = 0;
}

void TBitmap::SetSize(int W, int H)
{
    W = std::max(W, 0);
    H = std::max(H, 0);
    const std::ptrdiff_t newStride = bytesPerLine(format, W);
    const std::size_t bytes = blockBytes(newStride, H);
    std::uint8_t* fresh = allocatePixels(bytes);
    release();
    pixels = fresh;
    capacity = bytes;
    stride = newStride;
    width = W;
    height = H;
}

void TBitmap::SetPixelFormat(TPixelFormat f)
{
    if (f == format)
        return;
    const std::ptrdiff_t newStride = bytesPerLine(f, width);
    const std::size_t bytes = blockBytes(newStride, height);
    std::uint8_t* fresh = allocatePixels(bytes);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels + std::ptrdiff_t(y) * stride;
        std::uint8_t* dst = fresh + std::ptrdiff_t(y) * newStride;
        if (f == pf32bit)
            rowTo32(src, dst, width);
        else
            rowTo24(src, dst, width);
    }
    release();
    pixels = fresh;
    capacity = bytes;
    stride = newStride;
    format = f;
}

TCanvas& TBitmap::Canvas()
{
    if (!canvas)
        canvas = std::make_unique<TCanvas>(*this);
    return *canvas;
}

QImage TBitmap::view()
{
    if (!pixels)
        return QImage();
    return QImage(pixels, width, height, stride,
        format == pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888);
}

QImage TBitmap::view() const
{
    if (!pixels)
        return QImage();
    return QImage(static_cast<const uchar*>(pixels), width, height, stride,
        format == pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888);
}
