// SPDX-License-Identifier: GPL-3.0-or-later
// Picture bytes as other programs put them on the clipboard, shared by the clipboard tests.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// The image in a file format Qt writes ("PNG", "BMP"...).
inline QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A gradient large enough that Qt's own image reader, which stops at 128 MB, refuses it: the
// bytes of a PNG file as another program offers them. Pixel (x, y) is $RRGG00 with
// RR = x mod 256 and GG = y mod 256.
inline QByteArray largePngBytes(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = qRgb(x % 256, y % 256, 0);
    }
    return encode(image, "PNG");
}
