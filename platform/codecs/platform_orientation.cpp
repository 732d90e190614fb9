// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_orientation.h"

#include "platform_turns.h"

#include <optional>

namespace {

// None for a picture stored upright.
std::optional<PixelTurn> turnFor(PictureOrientation orientation)
{
    switch (orientation) {
    case PictureOrientation::AsStored:
        break;
    case PictureOrientation::MirrorLeftRight:
        return PixelTurn::MirrorLeftRight;
    case PictureOrientation::Turn180:
        return PixelTurn::Turn180;
    case PictureOrientation::MirrorTopBottom:
        return PixelTurn::MirrorTopBottom;
    case PictureOrientation::Transpose:
        return PixelTurn::Transpose;
    case PictureOrientation::TurnClockwise:
        return PixelTurn::TurnClockwise;
    case PictureOrientation::Transverse:
        return PixelTurn::Transverse;
    case PictureOrientation::TurnAnticlockwise:
        return PixelTurn::TurnAnticlockwise;
    }
    // Reached for AsStored and for a number outside the enumeration, so an unknown orientation
    // leaves the pixels as they are.
    return std::nullopt;
}

} // namespace

void turnUpright(DecodedPicture& picture)
{
    const std::optional<PixelTurn> turn = turnFor(picture.orientation);
    if (!turn)
        return;
    // A turn that swaps the sides changes the bitmap's shape, 300 x 200 becoming 200 x 300, so it
    // gets a new bitmap that replaces the old one; the others keep the shape and work within the
    // same pixels.
    if (swapsSides(*turn))
        picture.bitmap = turnedAcross(*picture.bitmap, *turn);
    else
        turnInPlace(*picture.bitmap, *turn);
    // Records that the turn is done, so a second call changes nothing.
    picture.orientation = PictureOrientation::AsStored;
}
