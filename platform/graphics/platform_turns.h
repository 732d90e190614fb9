// SPDX-License-Identifier: GPL-3.0-or-later
// The seven ways to lay a 32-bit picture's pixels down again besides leaving them: mirrors, the
// half turn, quarter turns and the mirrors across a diagonal. Each is one pass over the pixels,
// moved as whole words so alpha travels with its pixel; the image operations' mirrors and turns
// and the picture loader's EXIF orientation all run through these.
#pragma once

#include "platform_graphics.h"

#include <memory>

enum class PixelTurn {
    // Keep the picture's sides: done in place.
    MirrorLeftRight,
    MirrorTopBottom,
    Turn180,
    // Make a W x H picture H x W: done into a new bitmap.
    Transpose, // mirrored across the diagonal from the top left: rows become columns
    TurnClockwise,
    TurnAnticlockwise,
    Transverse, // mirrored across the diagonal from the top right
};

// True for the four turns that swap the sides.
bool swapsSides(PixelTurn turn);

// A turn that keeps the sides (swapsSides false), in place on a pf32bit bitmap.
void turnInPlace(TBitmap& bitmap, PixelTurn turn);

// A turn that swaps the sides (swapsSides true) of a pf32bit bitmap, into a new pf32bit one of
// its height x width; the source is left as it was.
std::unique_ptr<TBitmap> turnedAcross(const TBitmap& source, PixelTurn turn);
