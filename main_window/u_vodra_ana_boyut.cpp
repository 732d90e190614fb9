#include "u_vodra_ana_boyut.h"

#include "platform_runtime.h"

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
