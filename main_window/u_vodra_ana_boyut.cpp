// SPDX-License-Identifier: GPL-3.0-or-later
// Image > Resize and Image > Canvas size, and the answers of the size questions turned into image
// sizes.
#include "u_vodra_ana_boyut.h"

#include "platform_runtime.h"
#include "platform_wait_cursor.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"

#include <cmath>

#include <QLocale>

namespace {

// p percent of the current side, rounded half to even.
double percentageOf(int side, double p) { return std::nearbyint(side * p / 100.0); }

// The number of "%p", the Turkish way of writing a percentage: a decimal comma ("%50,5"), or a
// point; failing both, the user's own number format; 100 when it is no number.
double leadingPercentage(const QString& number)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double p = c.toDouble(Trim(number).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok && std::isfinite(p) ? p : StrToFloatDef(number, 100.0);
}

// Kept as a double so that a huge percentage cannot overflow before it is clamped. "p%" reads p
// in the user's number format.
double sideFrom(int side, const QString& answer)
{
    if (answer.endsWith(QLatin1Char('%')))
        return percentageOf(side, StrToFloatDef(answer.chopped(1), 100.0));
    if (answer.startsWith(QLatin1Char('%')))
        return percentageOf(side, leadingPercentage(answer.mid(1)));
    return StrToIntDef(answer, side);
}

// A side typed as a whole number, read as StrToIntDef reads it: text that is none falls back to
// either default, a number comes back the same from both.
std::optional<int> typedSide(const QString& answer)
{
    const int side = StrToIntDef(answer, 0);
    if (side != StrToIntDef(answer, 1))
        return std::nullopt;
    return side;
}

// Where the picture stays, row by row from the top left, as the canvas-size question offers it.
const QStringList ANCHOR_NAMES { QStringLiteral("Sol üst"), QStringLiteral("Üst"),
    QStringLiteral("Sağ üst"), QStringLiteral("Sol"), QStringLiteral("Orta"), QStringLiteral("Sağ"),
    QStringLiteral("Sol alt"), QStringLiteral("Alt"), QStringLiteral("Sağ alt") };

} // namespace

int clampSide(double side)
{
    if (!(side >= BOYUT_EN_AZ)) // also NaN
        return BOYUT_EN_AZ;
    if (side > BOYUT_EN_COK)
        return BOYUT_EN_COK;
    return static_cast<int>(side);
}

ImageSize resizeTargetFrom(
    int width, int height, const QString& widthAnswer, const QString& heightAnswer)
{
    const QString widthText = Trim(widthAnswer);
    const QString heightText = Trim(heightAnswer);
    const double newWidth = sideFrom(width, widthText);
    // The ratio follows the new width before it is clamped, so each side hits its limit alone.
    const double newHeight = heightText.isEmpty() ? std::nearbyint(newWidth * height / width)
                                                  : sideFrom(height, heightText);
    return { clampSide(newWidth), clampSide(newHeight) };
}

ImageSize newImageSizeFrom(const QString& widthAnswer, const QString& heightAnswer)
{
    return { clampSide(StrToIntDef(widthAnswer, 800)), clampSide(StrToIntDef(heightAnswer, 600)) };
}

std::optional<ImageSize> canvasSizeFrom(const QString& widthAnswer, const QString& heightAnswer)
{
    const std::optional<int> width = typedSide(widthAnswer);
    const std::optional<int> height = typedSide(heightAnswer);
    if (!width || !height)
        return std::nullopt;
    return ImageSize { clampSide(*width), clampSide(*height) };
}

QString widthInPixelsPrompt() { return QStringLiteral("Genişlik (piksel)"); }

QString heightInPixelsPrompt() { return QStringLiteral("Yükseklik (piksel)"); }

void TAnaForm::MiBoyutlandir(QObject*)
{
    const TBitmap& image = FTuval->Vodra();
    const int width = image.Width();
    const int height = image.Height();
    QStringList values { QString::number(width), QString::number(height) };
    const QStringList prompts { QStringLiteral("Genişlik (piksel ya da %)"),
        QStringLiteral("Yükseklik (piksel ya da %; boş = oranı koru)") };
    if (!dialogs().InputQuery(QStringLiteral("Boyutlandır"), prompts, values))
        return;
    const ImageSize size = resizeTargetFrom(width, height, values.value(0), values.value(1));
    runWholePicture(isLargePicture(width, height) || isLargePicture(size.width, size.height), [&] {
        FTuval->SecimiIsle(); // a floating selection is resized with the image
        FTuval->ResmiDegistir(FTuval->withRoomFromHistory(
            [&] { return Boyutlandir(FTuval->Vodra(), size.width, size.height); }));
    });
}

void TAnaForm::MiTuvalBoyutu(QObject*)
{
    const TBitmap& image = FTuval->Vodra();
    AnchoredSizeRequest request;
    request.title = QStringLiteral("Tuval boyutu");
    request.widthPrompt = widthInPixelsPrompt();
    request.heightPrompt = heightInPixelsPrompt();
    request.anchorPrompt = QStringLiteral("Resmin yeri");
    request.width = QString::number(image.Width());
    request.height = QString::number(image.Height());
    request.anchorNames = ANCHOR_NAMES;
    if (!dialogs().AnchoredSizeQuery(request))
        return;
    const std::optional<ImageSize> size = canvasSizeFrom(request.width, request.height);
    if (!size)
        return;
    const WaitCursor wait(largeDocument() || isLargePicture(size->width, size->height));
    FTuval->setCanvasSize(
        size->width, size->height, CanvasAnchor { request.anchor % 3, request.anchor / 3 });
}
