// SPDX-License-Identifier: GPL-3.0-or-later
// The size questions of the window turned into image sizes: pure functions, no widgets.
#pragma once

#include <QString>

#include <optional>

// Sides of a new or resized image are kept within these limits, in pixels.
inline constexpr int BOYUT_EN_AZ = 1;
inline constexpr int BOYUT_EN_COK = 16000;

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The answers of the resize question for a width x height image. Each answer is a number of
// pixels or a percentage: "50%" (decimal separator of the user's locale) or the Turkish "%50",
// "%50,5" (decimal comma, or point); text that is not a number keeps that side, an unparsable
// percentage counts as 100. An empty height follows the
// new width in the image's ratio. Halves round to even; each side ends within 1..16000.
ImageSize resizeTargetFrom(
    int width, int height, const QString& widthAnswer, const QString& heightAnswer);

// The answers of the new-image question: whole numbers of pixels, 800 x 600 for text that is
// not a number, each side within 1..16000.
ImageSize newImageSizeFrom(const QString& widthAnswer, const QString& heightAnswer);

// The answers of the canvas-size question: whole numbers of pixels as for a new image, each side
// within 1..16000; none when either answer is no whole number.
std::optional<ImageSize> canvasSizeFrom(const QString& widthAnswer, const QString& heightAnswer);

// The prompts of the questions that ask for a size in whole pixels (new image, canvas size).
QString widthInPixelsPrompt();
QString heightInPixelsPrompt();

// Clamps a computed side (possibly huge, negative or NaN) into 1..16000.
int clampSide(double side);
