// SPDX-License-Identifier: GPL-3.0-or-later
// The picture loader, the size rule every decoder obeys, and the encoder front ends.
#include "platform_picture.h"

#include "platform_atomic_file.h"
#include "platform_codecs_internal.h"
#include "platform_orientation.h"

#include <QFile>
#include <QImage>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns an open descriptor and closes it on every way out, exceptions included. It cannot be
// copied, since two owners would close the same number twice; a negative number is held but not
// closed.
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

// Non-blocking, so that a named pipe is refused instead of waiting for a writer.
int openPictureFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        cannotRead(errno);
    return fd;
}

std::uint64_t regularFileSize(int fd)
{
    // Asks about the open descriptor, not the path, so the file judged is the one that will be
    // read even if the path is replaced meanwhile.
    struct stat info { };
    if (fstat(fd, &info) != 0)
        cannotRead(errno);
    // Opening a directory read-only succeeds, so it has to be recognised here.
    if (S_ISDIR(info.st_mode))
        cannotRead(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw PlatformError(ErrorKind::NotRegularFile);
    return std::uint64_t(info.st_size);
}

// As many first bytes as the signatures look at (fewer only in a shorter file); the file is read
// from its start again after.
std::vector<std::uint8_t> firstBytes(ByteSource& file)
{
    std::vector<std::uint8_t> first(longestSignature());
    first.resize(file.read(first.data(), first.size()));
    // A short count alone could mean a short file or a failed read; this keeps a read error from
    // being judged as a file with few bytes.
    file.throwIfFailed();
    file.seek(0);
    return first;
}

// The content chooses; the extension only when no signature matches, and then its format's
// signatures say what is wrong with the first bytes.
const PictureFormat& formatToDecode(const QString& extension, std::span<const std::uint8_t> first)
{
    if (const PictureFormat* format = formatForContent(first))
        return *format;
    // An unknown extension is refused first, even when the file is empty. Past this point every
    // path throws: the content matched no format, so the named one serves only to choose the
    // error.
    const PictureFormat& named = formatOrRefuse(extension);
    if (first.empty())
        throw PlatformError(ErrorKind::EmptyFile);
    if (matchSignature(named, first) == SignatureMatch::CutShort)
        throw PlatformError(ErrorKind::Damaged);
    throw PlatformError(ErrorKind::WrongFormat, named.name.toString());
}

} // namespace

QString pictureExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: in "/my.dir/photo" the dot is at 3 and the
    // slash at 7, so there is no extension. Without a slash its position is -1 and any dot counts.
    if (dot < 0 || dot < slash)
        return QString();
    QString extension = path.mid(dot);
    for (QChar& c : extension) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return extension;
}

std::optional<TPictureEncoder> encoderForPath(const QString& path)
{
    const PictureFormat* format = formatForExtension(pictureExtension(path));
    // No row at all gives the fallback, while a row without an encoder passes its nullopt on;
    // encoderOrRefuse depends on that difference.
    return format ? format->encoder : fallbackEncoder;
}

TPictureEncoder encoderOrRefuse(const QString& path)
{
    if (const std::optional<TPictureEncoder> encoder = encoderForPath(path))
        return *encoder;
    // The lookup cannot give null here: an extension without a row would have received the
    // fallback above.
    throw PlatformError(
        ErrorKind::ReadOnlyFormat, formatForExtension(pictureExtension(path))->name.toString());
}

const PictureFormat& formatOrRefuse(const QString& extension)
{
    const PictureFormat* format = formatForExtension(extension);
    // The detail is the extension without its dot, and empty when the path had none.
    if (!format)
        throw PlatformError(ErrorKind::UnknownExtension, extension.mid(1));
    return *format;
}

void checkPictureSize(std::int64_t width, std::int64_t height)
{
    // Comes first because the pixel limit below divides by height.
    if (width < 1 || height < 1)
        throw PlatformError(ErrorKind::Damaged);
    if (width > maxPictureSide || height > maxPictureSide)
        throw PlatformError(ErrorKind::TooLarge, sizeDetail(width, height));
    // Division gives the same answer as comparing the product with the limit. At 16000LL * 16000LL
    // and a height of 16000 the quotient is 16000, so a width of 16000 passes and 16001 is
    // refused.
    if (width > maxPicturePixels / height)
        throw PlatformError(ErrorKind::TooManyPixels, sizeDetail(width, height));
    if (std::uint64_t(width) * std::uint64_t(height) * 4 > physicalMemoryBytes())
        throw PlatformError(ErrorKind::ExceedsMemory, sizeDetail(width, height));
}

// Callers pass the least a file could need for the picture it declares, so a header that promises
// far more than the file holds is refused before the pixels are allocated. An exact fit passes.
void checkFileCanHold(std::uint64_t bytesLeft, std::uint64_t leastBytes)
{
    if (bytesLeft < leastBytes)
        throw PlatformError(ErrorKind::Damaged);
}

std::unique_ptr<TBitmap> newPicture(std::int64_t width, std::int64_t height)
{
    // Must precede the allocation; it also guarantees that both sides fit the int casts below.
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
    // An empty image was already refused by newPicture, so a null result here means the conversion
    // found no memory.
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

// Whole words for the opaque and the fully transparent pixels, which are nearly all of them: a
// huge picture that a tiny file leaves unset costs one pass at memory speed.
void composeOverWhite(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* word = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::uint32_t a = word[x] >> 24;
            if (a == 255)
                continue;
            // The colour bytes of a fully transparent pixel are ignored; the formula below would
            // give white as well, only slower.
            if (a == 0) {
                word[x] = 0xFFFFFFFFu;
                continue;
            }
            std::uint32_t composed = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t c = (word[x] >> shift) & 0xFF;
                // Adding 127 before dividing rounds to nearest. For c 100 and a 128: 12800 + 32385
                // + 127 = 45312, and 45312 / 255 gives 177. The largest sum, 65152, still gives
                // 255, so no channel spills into the next.
                composed |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
            }
            word[x] = composed;
        }
    }
}

void checkEncodable(const TBitmap& bitmap)
{
    if (bitmap.Width() < 1 || bitmap.Height() < 1)
        throw PlatformError(ErrorKind::NoPixels);
}

// graphic is never null, from here on and after TakeGraphic too, so the accessors dereference it
// without a check.
TPicture::TPicture()
    : graphic(std::make_unique<TBitmap>())
{
}

TPicture::~TPicture() = default;

namespace {

// A decoder meets a stopped read as any failed read, and some take what they read as the
// picture: whatever it did, a decode asked to stop is Cancelled.
DecodedPicture decodeUnlessStopped(const PictureFormat& format, ByteSource& file)
{
    // A stop can show as the source's read error or as the request itself, so both are asked.
    const auto stopped = [&file] { return file.error() == ECANCELED || stopRequested(); };
    try {
        DecodedPicture decoded = format.decode(file);
        // Thrown inside the try, so the handler below sees it too and rethrows it unchanged
        // because its kind is already Cancelled.
        if (stopped())
            throw PlatformError(ErrorKind::Cancelled);
        return decoded;
    } catch (const PlatformError& error) {
        if (stopped() && error.kind() != ErrorKind::Cancelled)
            throw PlatformError(ErrorKind::Cancelled);
        throw;
    }
}

} // namespace

// The one path for files and for bytes in memory. firstBytes rewinds the source, so the decoder
// starts at the beginning; the result has alpha 255 throughout and its orientation is back to
// AsStored.
DecodedPicture loadPicture(const QString& extension, ByteSource& file)
{
    const PictureFormat& format = formatToDecode(extension, firstBytes(file));
    DecodedPicture decoded = decodeUnlessStopped(format, file);
    if (!decoded.opaque)
        composeOverWhite(*decoded.bitmap);
    turnUpright(decoded);
    return decoded;
}

// The extension is compared exactly as given, so it must be lower case with its dot, as
// pictureExtension returns it.
std::unique_ptr<TBitmap> pictureFromFileBytes(const QString& extension, const QByteArray& bytes)
{
    ByteSource source(ByteSpan(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    return loadPicture(extension, source).bitmap;
}

void TPicture::LoadFromFile(const QString& path)
{
    // Owned before the size is asked for, so a refusal there still closes the file; declared
    // before source, it also outlives it.
    Descriptor file(openPictureFile(path));
    ByteSource source(file.fd, regularFileSize(file.fd));
    // graphic is assigned only once loadPicture has returned, which is what keeps the previous
    // picture when anything throws.
    graphic = loadPicture(pictureExtension(path), source).bitmap;
}

std::unique_ptr<TBitmap> TPicture::TakeGraphic()
{
    // A new empty bitmap takes the old one's place in the same step, so graphic does not become
    // null.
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
    // The derived class supplies only encode, which runs inside the atomic write.
    writeFileAtomically(path, [this](FileSink& sink) { encode(sink); });
}

void TPngImage::encode(FileSink& sink) const { encodePng(pixels(), sink); }

// The quality is read when saving, so a change made after Assign still counts.
void TJPEGImage::encode(FileSink& sink) const { encodeJpeg(pixels(), CompressionQuality, sink); }

void TGIFImage::encode(FileSink& sink) const { encodeGif(pixels(), sink); }

void TWebPImage::encode(FileSink& sink) const { encodeWebp(pixels(), CompressionQuality, sink); }

void TTIFFImage::encode(FileSink& sink) const { encodeTiff(pixels(), sink); }

void SaveToFileBmp(const TBitmap& bmp, const QString& path)
{
    writeFileAtomically(path, [&bmp](FileSink& sink) { encodeBmp(bmp, sink); });
}

void savePictureFile(const TBitmap& bmp, const QString& path, int lossyQuality)
{
    // Chosen before the write begins, so a read-only format is refused without touching the file
    // system.
    const TPictureEncoder encoder = encoderOrRefuse(path);
    writeFileAtomically(path, [&](FileSink& sink) {
        // Each encoder has its case and there is no default: a new TPictureEncoder value needs one
        // here, or nothing would be written for it.
        switch (encoder) {
        case TPictureEncoder::Png:
            return encodePng(bmp, sink);
        case TPictureEncoder::Jpeg:
            return encodeJpeg(bmp, lossyQuality, sink);
        case TPictureEncoder::Gif:
            return encodeGif(bmp, sink);
        case TPictureEncoder::Bmp:
            return encodeBmp(bmp, sink);
        case TPictureEncoder::Webp:
            return encodeWebp(bmp, lossyQuality, sink);
        case TPictureEncoder::Tiff:
            return encodeTiff(bmp, sink);
        }
    });
}
