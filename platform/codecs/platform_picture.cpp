// The picture loader, the size rule every decoder obeys, and the encoder front ends.
#include "platform_picture.h"

#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

[[noreturn]] void cannotRead(int error)
{
    throw PlatformError(QStringLiteral("Cannot read the file: %1").arg(errnoText(error)));
}

std::vector<std::uint8_t> readWholeFile(const QString& path)
{
    // Non-blocking, so that a named pipe is refused instead of waiting for a writer.
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0)
        cannotRead(errno);
    struct stat info { };
    if (fstat(file.fd, &info) != 0)
        cannotRead(errno);
    if (S_ISDIR(info.st_mode))
        cannotRead(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw PlatformError(QStringLiteral("Cannot read the file: not a regular file"));
    if (std::uint64_t(info.st_size) > physicalMemoryBytes())
        throw PlatformError(QStringLiteral("The file is too large to open"));
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(std::size_t(info.st_size));
    } catch (const std::bad_alloc&) {
        throw PlatformError(QStringLiteral("Not enough memory to read the file"));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            cannotRead(errno);
        if (n == 0)
            break; // shrank while we read; the decoder sees a short file
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

// Icons, behind the open dialog's "all files", come through Qt's own reader.
std::unique_ptr<TBitmap> decodeIcon(ByteSpan file)
{
    QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const QSize size = reader.size();
    if (!size.isValid())
        throw PlatformError(QStringLiteral("Not an icon file"));
    checkPictureSize(size.width(), size.height());
    const QImage image = reader.read();
    if (image.isNull())
        throw PlatformError(reader.errorString());
    return pictureFromImage(image);
}

using Decoder = std::unique_ptr<TBitmap> (*)(ByteSpan);

// What each extension opens with and is saved as. Icons open but are written as BMP, as is any
// extension missing here.
struct PictureFormat {
    const char16_t* extension;
    Decoder decode;
    TPictureEncoder encoder;
};

const PictureFormat pictureFormats[] = {
    { u".png", decodePng, TPictureEncoder::Png },
    { u".jpg", decodeJpeg, TPictureEncoder::Jpeg },
    { u".jpeg", decodeJpeg, TPictureEncoder::Jpeg },
    { u".gif", decodeGif, TPictureEncoder::Gif },
    { u".bmp", decodeBmp, TPictureEncoder::Bmp },
    { u".ico", decodeIcon, TPictureEncoder::Bmp },
};

const PictureFormat* formatFor(const QString& extension)
{
    for (const PictureFormat& format : pictureFormats) {
        if (extension == format.extension)
            return &format;
    }
    return nullptr;
}

} // namespace

QString pictureExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return QString();
    QString extension = path.mid(dot);
    for (QChar& c : extension) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return extension;
}

TPictureEncoder encoderForPath(const QString& path)
{
    const PictureFormat* format = formatFor(pictureExtension(path));
    return format ? format->encoder : TPictureEncoder::Bmp;
}

void checkPictureSize(std::int64_t width, std::int64_t height)
{
    const QString size = QStringLiteral("%1 x %2").arg(width).arg(height);
    if (width < 1 || height < 1)
        throw PlatformError(
            QStringLiteral("The picture has an invalid size (%1 pixels)").arg(size));
    if (width > maxPicturePixels / height) {
        throw PlatformError(
            QStringLiteral("The picture is too large (%1 pixels; at most %2 million pixels)")
                .arg(size)
                .arg(maxPicturePixels / 1000000));
    }
    if (std::uint64_t(width) * std::uint64_t(height) * 4 > physicalMemoryBytes()) {
        throw PlatformError(
            QStringLiteral("Not enough memory for a picture of %1 pixels").arg(size));
    }
}

std::unique_ptr<TBitmap> newPicture(std::int64_t width, std::int64_t height)
{
    checkPictureSize(width, height);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(int(width), int(height)); // zeroed: alpha 0, white once composed
    return bitmap;
}

std::unique_ptr<TBitmap> pictureFromImage(const QImage& image)
{
    std::unique_ptr<TBitmap> bitmap = newPicture(image.width(), image.height());
    // Format_ARGB32 rows are B, G, R, A in memory, as the bitmap's, with straight alpha.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull())
        throw OutOfMemory();
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap->ScanLine(y), straight.constScanLine(y), rowBytes);
    return bitmap;
}

std::unique_ptr<TBitmap> pictureOverWhite(const QImage& image)
{
    std::unique_ptr<TBitmap> bitmap = pictureFromImage(image);
    composeOverWhite(*bitmap);
    return bitmap;
}

void composeOverWhite(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t((p[c] * a + 255 * (255 - a) + 127) / 255);
            p[3] = 255;
        }
    }
}

void checkEncodable(const TBitmap& bitmap)
{
    if (bitmap.Width() < 1 || bitmap.Height() < 1)
        throw PlatformError(QStringLiteral("The image has no pixels to write"));
}

TPicture::TPicture()
    : graphic(std::make_unique<TBitmap>())
{
}

TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const QString& path)
{
    const QString extension = pictureExtension(path);
    const PictureFormat* format = formatFor(extension);
    if (!format) {
        throw PlatformError(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension.mid(1)));
    }
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    std::unique_ptr<TBitmap> decoded = format->decode(ByteSpan(bytes.data(), bytes.size()));
    composeOverWhite(*decoded);
    graphic = std::move(decoded);
}

std::unique_ptr<TBitmap> TPicture::TakeGraphic()
{
    return std::exchange(graphic, std::make_unique<TBitmap>());
}

int TPicture::Width() const { return graphic->Width(); }

int TPicture::Height() const { return graphic->Height(); }

const TBitmap& TGraphicEncoder::pixels() const
{
    static const TBitmap nothing; // never assigned: no pixels, which the encoders refuse
    return image ? *image : nothing;
}

void TGraphicEncoder::SaveToFile(const QString& path) const
{
    writeFileAtomically(path, [this](FileSink& sink) { encode(sink); });
}

void TPngImage::encode(FileSink& sink) const { encodePng(pixels(), sink); }

void TJPEGImage::encode(FileSink& sink) const { encodeJpeg(pixels(), CompressionQuality, sink); }

void TGIFImage::encode(FileSink& sink) const { encodeGif(pixels(), sink); }

void SaveToFileBmp(const TBitmap& bmp, const QString& path)
{
    writeFileAtomically(path, [&bmp](FileSink& sink) { encodeBmp(bmp, sink); });
}
