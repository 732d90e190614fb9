// SPDX-License-Identifier: GPL-3.0-or-later
// Where a HEIF file says its items' data lie. libheif sizes its buffer for an item's data from
// the item location box before it checks that the data can be there, and its check can wrap
// around, so a file of a few hundred bytes can make it allocate half a gigabyte. This looks first.
#pragma once

#include "platform_byte_source.h"

// Throws Damaged when an item's data lies past the end of the file, or past the item data box
// for data kept there, or when the boxes that say so are cut short. Reads the boxes before the
// metadata and the metadata itself (Unsupported when it is larger than any real file's), and
// leaves the file at its start. A file without metadata passes: libheif refuses it.
void checkHeifItemLocations(ByteSource& file);
