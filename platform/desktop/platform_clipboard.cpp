#include "platform_clipboard.h"

#include "platform_picture.h"

#include <algorithm>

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

QImage imageFromMimeData(const QMimeData& data)
{
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull())
            return image;
    }
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        const QImage image = QImage::fromData(data.data(format));
        if (!image.isNull())
            return image;
    }
    return {};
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
            throw PlatformError(ErrorKind::NoPictureOnClipboard);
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
    const QImage image = imageFromMimeData(data);
    if (image.isNull())
        throw PlatformError(
            offersBitmap(data) ? ErrorKind::ClipboardUnreadable : ErrorKind::NoPictureOnClipboard);
    return bitmapOverWhite(image);
}

std::unique_ptr<TBitmap> bitmapOverWhite(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw PlatformError(ErrorKind::NoPixels);
    return pictureOverWhite(image);
}
