// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a photo-like picture for the end-to-end tests, as fast as our PNG writer goes: light
// and shade in smooth waves with a faint regular grain; every row of it is decoded as any
// photograph's, while the file stays small. Usage: e2e_make_picture WIDTH HEIGHT FILE.png
#include "platform_picture.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: e2e_make_picture WIDTH HEIGHT FILE.png\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(width, height);
    std::vector<int> across(std::size_t(std::max(width, 0)));
    for (int x = 0; x < width; ++x)
        across[std::size_t(x)] = int(40 * std::sin(x / 700.0));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(picture.ScanLine(y));
        const int shade = int(60 + 50 * std::sin(y / 900.0));
        for (int x = 0; x < width; ++x) {
            // A grain of one level in a few pixels, as a sensor's noise.
            const int light = shade + across[std::size_t(x)] + ((x * 7 + y * 13) % 11 == 0);
            row[x] = 0xFF000000u | std::uint32_t(light + 90) << 16 | std::uint32_t(light + 40) << 8
                | std::uint32_t(light);
        }
    }
    try {
        TPngImage png;
        png.Assign(picture);
        png.SaveToFile(QString::fromLocal8Bit(argv[3]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "e2e_make_picture: %s\n", error.what());
        return 1;
    }
    return 0;
}
