// SPDX-License-Identifier: GPL-3.0-or-later
// Turning a decoded picture upright by the orientation its file records.
#pragma once

#include "platform_picture_formats.h"

// Turns the bitmap as the orientation says, in one pass (into a new bitmap when the sides swap),
// and leaves the orientation AsStored. Throws OutOfMemory when the turned bitmap does not fit.
void turnUpright(DecodedPicture& picture);
