// SPDX-License-Identifier: GPL-3.0-or-later
// The tools: one row per tool in ARACLAR holds everything that makes a tool what it is, the kind
// of mouse handling the canvas gives it, the key that chooses it, its name and its button glyph.
// The canvas reads the kind; the window reads the rest. Nothing else lists the tools.
#pragma once

#include "platform_graphics.h"

#include <array>
#include <cstdint>

// In the order of the tool buttons; the values index ARACLAR and carry no other meaning.
enum TArac : std::uint8_t {
    arKalem,
    arFirca,
    arSilgi,
    arCizgi,
    arDikdortgen,
    arElips,
    arYuvarlakDikdortgen,
    arDolgu,
    arMetin,
    arDamlalik,
    arSecim, // the last
};

inline constexpr int ARAC_SAYISI = arSecim + 1;

// How the canvas turns a press, the moves and the release into the tool's work.
enum class ToolKind : std::uint8_t {
    freehand, // a stroke on the document from the press to the release
    shape, // a drag drawn on a preview; the release draws it on the document
    fill, // the press floods the area around the pixel
    text, // the press asks for a text and writes it at the pixel
    picker, // the press takes the pixel's colour
    selection, // a rubber band, or lifting and moving the selection
};

struct ToolRow {
    TArac tool;
    ToolKind kind;
    char key; // the capital letter that chooses it (its virtual-key code); '\0' for none
    const char* name; // UTF-8, without the key
    void (*glyph)(TCanvas& C); // the picture, on a glyph AracSimgesiCiz has prepared
};

extern const std::array<ToolRow, ARAC_SAYISI> ARACLAR; // indexed by TArac

inline ToolKind kindOf(TArac tool) { return ARACLAR[tool].kind; }

// Draws tool Arac's 24 x 24 glyph into Bmp (resized to 24 x 24) on a fuchsia background that
// no stroke reaches in any corner. A value that is no tool leaves the plain background.
void AracSimgesiCiz(TBitmap& Bmp, int Arac);
