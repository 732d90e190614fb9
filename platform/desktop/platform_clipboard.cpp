// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_clipboard.h"

#include "platform_picture.h"

#include <algorithm>
#include <optional>
#include <utility>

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

// Other names programs give the registry's MIME types.
const std::pair<const char*, const char*> mimeAliases[] = {
    { "image/x-bmp", "image/bmp" },
    { "image/x-ms-bmp", "image/bmp" },
    { "image/x-icon", "image/vnd.microsoft.icon" },
    { "image/jpg", "image/jpeg" },
};

// The format of the picture registry whose data the MIME type names; null for none.
const PictureFormat* pastedFormat(const QString& mimeType)
{
    QString registered = mimeType;
    for (const auto& [alias, name] : mimeAliases) {
        if (mimeType == QLatin1String(alias))
            registered = QLatin1String(name);
    }
    for (const PictureFormat& format : pictureFormats()) {
        if (registered == format.mimeType)
            return &format;
    }
    return nullptr;
}

// Refusals that say why a picture that is there will not paste, rather than that none reads.
bool namesTheSize(ErrorKind kind)
{
    return kind == ErrorKind::TooLarge || kind == ErrorKind::TooManyPixels
        || kind == ErrorKind::ExceedsMemory;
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

// What another program offers in a format of the picture registry, read by its decoder with
// the limits of opening a file (Qt's own reader stops at 128 MB): the first type offered that
// reads; nullptr when none does, with the first refusal that names the picture's size in
// refusal. Memory running out goes to the caller, who may free some and try again.
std::unique_ptr<TBitmap> decodedByUs(const QMimeData& data, std::optional<PlatformError>& refusal)
{
    for (const QString& mimeType : data.formats()) {
        const PictureFormat* format = pastedFormat(mimeType);
        if (!format)
            continue;
        try {
            return pictureFromFileBytes(format->extensions.front().toString(), data.data(mimeType));
        } catch (const OutOfMemory&) {
            throw;
        } catch (const PlatformError& error) {
            if (!refusal && namesTheSize(error.kind()))
                refusal.emplace(error);
        }
    }
    return nullptr;
}

// The rest through Qt's readers: other image types, and a QImage put there by a Qt program.
QImage decodedByQt(const QMimeData& data)
{
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")) || pastedFormat(format))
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
    throw PlatformError(
        offersBitmap(data) ? ErrorKind::ClipboardUnreadable : ErrorKind::NoPictureOnClipboard);
}

std::unique_ptr<TBitmap> bitmapOverWhite(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw PlatformError(ErrorKind::NoPixels);
    return pictureOverWhite(image);
}
