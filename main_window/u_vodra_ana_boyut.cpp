// Image > Resize, and the answers of the size questions turned into image sizes.
#include "u_vodra_ana_boyut.h"

#include "platform_runtime.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"

#include <cmath>

namespace {

// A side given as "p%" of the current side, rounded half to even; p defaults to 100.
double percentageOf(int side, const QString& answer)
{
    const double p = StrToFloatDef(answer.chopped(1), 100.0);
    return std::nearbyint(side * p / 100.0);
}

// Kept as a double so that a huge percentage cannot overflow before it is clamped.
double sideFrom(int side, const QString& answer)
{
    if (answer.endsWith(QLatin1Char('%')))
        return percentageOf(side, answer);
    return StrToIntDef(answer, side);
}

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
    FTuval->SecimiIsle(); // a floating selection is resized with the image
    FTuval->ResmiDegistir(FTuval->withRoomFromHistory(
        [&] { return Boyutlandir(FTuval->Vodra(), size.width, size.height); }));
}
