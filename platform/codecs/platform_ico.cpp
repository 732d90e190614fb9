// Icons, behind the open dialog's "all files": the directory is read here, each image by Qt's
// own reader, and the largest image that reads is the picture.
#include "platform_codecs_internal.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t iconHeaderSize = 6;
constexpr std::size_t iconEntrySize = 16;
// The entries tried, the largest claims first: an icon holds a few sizes of one picture, and a
// directory of thousands that all fail must not cost seconds.
constexpr std::size_t maxEntriesTried = 256;

// The byte source as a random-access device, read without a second buffer.
class SourceDevice final : public QIODevice {
public:
    explicit SourceDevice(ByteSource& file)
        : file(file)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(file.size()); }
    bool seek(qint64 position) override
    {
        return position >= 0 && file.seek(std::uint64_t(position)) && QIODevice::seek(position);
    }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const std::size_t n = file.read(data, std::size_t(most));
        return n == 0 && file.error() != 0 ? -1 : qint64(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    ByteSource& file;
};

struct IconEntry {
    int index = 0;
    std::int64_t area = 0; // as the directory claims it (0 stands for 256)
    std::pair<std::uint32_t, std::uint32_t> data; // offset and size of the image's bytes
};

// The directory's entries with the largest claims, largest first (the first of equal claims
// first), at most maxEntriesTried of them.
std::vector<IconEntry> readDirectory(ByteSource& file)
{
    std::array<std::uint8_t, iconHeaderSize> header {};
    const bool read = file.read(header.data(), header.size()) == header.size();
    const std::uint32_t type = littleEndian16(header, 2);
    if (!read || header[0] != 0 || header[1] != 0 || (type != 1 && type != 2)) {
        file.throwIfFailed();
        throw PlatformError(ErrorKind::WrongFormat, QStringLiteral("ICO"));
    }
    const std::size_t count = littleEndian16(header, 4);
    std::vector<std::uint8_t> directory(count * iconEntrySize);
    if (file.read(directory.data(), directory.size()) != directory.size()) {
        file.throwIfFailed();
        throw PlatformError(ErrorKind::Damaged);
    }
    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const ByteSpan e = ByteSpan(directory).subspan(i * iconEntrySize, iconEntrySize);
        const std::int64_t width = e[0] ? e[0] : 256;
        const std::int64_t height = e[1] ? e[1] : 256;
        entries.push_back(
            { int(i), width * height, { littleEndian32(e, 12), littleEndian32(e, 8) } });
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const IconEntry& a, const IconEntry& b) { return a.area > b.area; });
    entries.resize(std::min(entries.size(), maxEntriesTried));
    return entries;
}

std::int64_t areaOf(const QImage& image) { return std::int64_t(image.width()) * image.height(); }

} // namespace

// Tries the images from the largest claim down and stops once no claim left can beat the best
// image read; images that share their bytes are tried once.
DecodedPicture decodeIcon(ByteSource& file)
{
    const std::vector<IconEntry> entries = readDirectory(file);
    SourceDevice device(file);
    QImageReader reader(&device, "ico");
    QImage best;
    QString failure; // Qt's words for the last image that did not read
    std::set<std::pair<std::uint32_t, std::uint32_t>> tried;
    for (const IconEntry& entry : entries) {
        if (!best.isNull() && areaOf(best) >= entry.area)
            break;
        if (!tried.insert(entry.data).second || !reader.jumpToImage(entry.index))
            continue;
        const QImage image = reader.read();
        file.throwIfFailed();
        if (image.isNull())
            failure = reader.errorString();
        else if (areaOf(image) > areaOf(best))
            best = image;
    }
    if (best.isNull())
        throw PlatformError(ErrorKind::Damaged, failure);
    return { pictureFromImage(best) };
}
