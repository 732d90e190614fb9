#include "platform_clipboard.h"

#include "platform_picture.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>

namespace {

const QString pngFormat = QStringLiteral("image/png");
const QString bmpFormat = QStringLiteral("image/bmp");
const QString qtImageFormat = QStringLiteral("application/x-qt-image");

// What other programs offer a picture as, read by the decoder of the file extension beside it,
// with the limits of opening a file (Qt's own reader stops at 128 MB); the first one offered
// is taken, lossless ones first.
struct PastedFormat {
    const char* mimeType;
    const char16_t* extension;
};

const PastedFormat pastedFormats[] = {
    { "image/png", u".png" },
    { "image/bmp", u".bmp" },
    { "image/x-bmp", u".bmp" },
    { "image/x-ms-bmp", u".bmp" },
    { "image/gif", u".gif" },
    { "image/x-icon", u".ico" },
    { "image/vnd.microsoft.icon", u".ico" },
    { "image/jpeg", u".jpg" },
};

bool readByOurDecoders(const QString& mimeType)
{
    return std::any_of(std::begin(pastedFormats), std::end(pastedFormats),
        [&](const PastedFormat& format) { return mimeType == QLatin1String(format.mimeType); });
}

// Holds its own copy of the pixels; PNG and BMP bytes are made only when a program pastes them,
// so copying a large selection costs one copy of its pixels and no encoding.
class BitmapMimeData final : public QMimeData {
public:
    explicit BitmapMimeData(QImage image)
        : image(std::move(image))
    {
    }

    QStringList formats() const override { return offeredClipboardFormats(); }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }
    const QImage& picture() const { return image; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == qtImageFormat
            || (type.id() == QMetaType::QImage && mimeType.startsWith(QLatin1String("image/"))))
            return image;
        if (mimeType == pngFormat)
            return encoded("PNG");
        if (mimeType == bmpFormat)
            return encoded("BMP");
        return {};
    }

private:
    QByteArray encoded(const char* format) const
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    QImage image;
};

// A deep copy of the bitmap's colours as an opaque QImage that outlives the bitmap.
QImage opaqueCopy(const TBitmap& bitmap)
{
    const QImage view = bitmap.view();
    QImage copy = view.format() == QImage::Format_RGB32
        ? view.copy()
        : view.convertToFormat(QImage::Format_RGB32);
    if (copy.isNull())
        throw OutOfMemory();
    return copy;
}

// The first picture another program offers in a format our decoders read that reads; nullptr
// when none does, with the first one's reason in refusal. Memory running out is no refusal: it
// goes to the caller, who may free some and try again.
std::unique_ptr<TBitmap> decodedByUs(const QMimeData& data, std::optional<PlatformError>& refusal)
{
    for (const PastedFormat& format : pastedFormats) {
        const QString mimeType = QLatin1String(format.mimeType);
        if (!data.hasFormat(mimeType))
            continue;
        try {
            return pictureFromFileBytes(QString::fromUtf16(format.extension), data.data(mimeType));
        } catch (const OutOfMemory&) {
            throw;
        } catch (const PlatformError& error) {
            if (!refusal)
                refusal.emplace(error);
        }
    }
    return nullptr;
}

// The rest through Qt's readers: other image types, and a QImage put there by a Qt program.
QImage decodedByQt(const QMimeData& data)
{
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")) || readByOurDecoders(format))
            continue;
        const QImage image = QImage::fromData(data.data(format));
        if (!image.isNull())
            return image;
    }
    return data.hasImage() ? qvariant_cast<QImage>(data.imageData()) : QImage();
}

class SystemClipboard final : public Clipboard {
public:
    bool HasBitmap() override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && offersBitmap(*data);
    }

    void SetBitmap(const TBitmap& bitmap) override
    {
        QGuiApplication::clipboard()->setMimeData(mimeDataForBitmap(bitmap));
    }

    std::unique_ptr<TBitmap> GetBitmap() override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            throw PlatformError(QStringLiteral("The clipboard holds no picture"));
        return bitmapFromMimeData(*data);
    }
};

std::unique_ptr<Clipboard>& installedClipboard()
{
    static std::unique_ptr<Clipboard> installed;
    return installed;
}

} // namespace

Clipboard& clipboard()
{
    std::unique_ptr<Clipboard>& installed = installedClipboard();
    if (!installed)
        installed = std::make_unique<SystemClipboard>();
    return *installed;
}

std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> replacement)
{
    return std::exchange(installedClipboard(), std::move(replacement));
}

QStringList offeredClipboardFormats() { return { pngFormat, bmpFormat, qtImageFormat }; }

QMimeData* mimeDataForBitmap(const TBitmap& bitmap)
{
    return new BitmapMimeData(opaqueCopy(bitmap));
}

bool offersBitmap(const QMimeData& data)
{
    if (data.hasImage())
        return true;
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(),
        [](const QString& format) { return format.startsWith(QLatin1String("image/")); });
}

std::unique_ptr<TBitmap> bitmapFromMimeData(const QMimeData& data)
{
    if (const auto* ours = dynamic_cast<const BitmapMimeData*>(&data))
        return bitmapOverWhite(ours->picture()); // copied here: its pixels, no codec
    std::optional<PlatformError> refusal;
    if (std::unique_ptr<TBitmap> bitmap = decodedByUs(data, refusal))
        return bitmap;
    const QImage image = decodedByQt(data);
    if (!image.isNull())
        return bitmapOverWhite(image);
    if (refusal)
        throw *refusal;
    throw PlatformError(QStringLiteral("The clipboard holds no picture that can be read"));
}

std::unique_ptr<TBitmap> bitmapOverWhite(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw PlatformError(QStringLiteral("The picture has no pixels"));
    return pictureOverWhite(image);
}
