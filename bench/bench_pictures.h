// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures the benchmark programs work on, made the same way in every program and every run.
#pragma once

#include "platform_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Size {
    int w;
    int h;
    std::size_t bytes() const { return std::size_t(w) * std::size_t(h) * 4; }
    std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};

inline std::unique_ptr<TBitmap> blankBitmap(Size s)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(s.w, s.h);
    return bmp;
}

inline std::uint32_t* row(TBitmap& bmp, int y)
{
    return reinterpret_cast<std::uint32_t*>(bmp.ScanLine(y));
}

// A pattern that every channel varies over, so no operation meets a constant image.
inline std::unique_ptr<TBitmap> pattern(Size s)
{
    auto bmp = blankBitmap(s);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            row(*bmp, y)[x] = 0xFF000000u | std::uint32_t(x * 7 + y * 3) * 0x00010307u;
    return bmp;
}

inline constexpr std::uint32_t mazeWall = 0xFF404040u;
inline constexpr std::uint32_t mazeCorridor = 0xFFFFFFFFu;

// A perfect maze (one path between any two cells, found by a randomised depth-first walk):
// corridors one pixel wide in mazeCorridor between walls one pixel thick in mazeWall, the
// corridor cells at odd coordinates. Every corridor pixel is 4-connected to (1, 1).
inline std::unique_ptr<TBitmap> maze(Size s)
{
    auto bmp = blankBitmap(s);
    for (int y = 0; y < s.h; ++y)
        std::fill_n(row(*bmp, y), s.w, mazeWall);
    const int cw = (s.w - 1) / 2;
    const int ch = (s.h - 1) / 2;
    std::vector<bool> seen(std::size_t(cw) * std::size_t(ch));
    std::vector<int> path { 0 };
    seen[0] = true;
    row(*bmp, 1)[1] = mazeCorridor;
    std::mt19937 rng(7);
    while (!path.empty()) {
        const int cell = path.back();
        const int cx = cell % cw;
        const int cy = cell / cw;
        int next[4];
        int n = 0;
        const auto offer = [&](int x, int y) {
            if (x >= 0 && y >= 0 && x < cw && y < ch && !seen[std::size_t(y) * cw + x])
                next[n++] = y * cw + x;
        };
        offer(cx - 1, cy);
        offer(cx + 1, cy);
        offer(cx, cy - 1);
        offer(cx, cy + 1);
        if (n == 0) {
            path.pop_back();
            continue;
        }
        const int chosen = next[rng() % unsigned(n)];
        const int nx = chosen % cw;
        const int ny = chosen / cw;
        seen[std::size_t(chosen)] = true;
        row(*bmp, cy + ny + 1)[cx + nx + 1] = mazeCorridor; // the wall between the two cells
        row(*bmp, 2 * ny + 1)[2 * nx + 1] = mazeCorridor;
        path.push_back(chosen);
    }
    return bmp;
}

// Smooth shading with a little grain on every channel, as a camera gives: neighbours are close
// but rarely equal.
inline std::unique_ptr<TBitmap> photoLike(Size s)
{
    auto bmp = blankBitmap(s);
    std::vector<double> across(std::size_t(s.w) * 3), down(std::size_t(s.h) * 3);
    for (int x = 0; x < s.w; ++x)
        for (int c = 0; c < 3; ++c)
            across[std::size_t(x) * 3 + c] = 50 * std::sin(x / (97.0 + 31 * c) + c);
    for (int y = 0; y < s.h; ++y)
        for (int c = 0; c < 3; ++c)
            down[std::size_t(y) * 3 + c] = 45 * std::cos(y / (71.0 + 23 * c) + 2 * c);
    std::minstd_rand grain(5);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            std::uint32_t word = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const double v = 128 + across[std::size_t(x) * 3 + c] + down[std::size_t(y) * 3 + c]
                    + double(grain() % 9) - 4;
                word |= std::uint32_t(std::lround(std::clamp(v, 0.0, 255.0))) << (8 * c);
            }
            row(*bmp, y)[x] = word;
        }
    return bmp;
}

// Flat colours, outlines and lines on white, as a diagram or a painting done in the editor.
inline std::unique_ptr<TBitmap> drawingLike(Size s)
{
    auto bmp = blankBitmap(s);
    TCanvas& canvas = bmp->Canvas();
    canvas.Brush.Color = clWhite;
    canvas.FillRect(TRect { 0, 0, s.w, s.h });
    const TColor colours[]
        = { clRed, clNavy, clYellow, clGreen, clSilver, clTeal, clMaroon, clFuchsia, clAqua };
    std::mt19937 rng(3);
    const auto at = [&](int limit) { return int(rng() % unsigned(limit)); };
    for (int i = 0; i < 400; ++i) {
        canvas.Brush.Color = colours[std::size_t(i) % std::size(colours)];
        canvas.Pen.Color = i % 3 ? clBlack : canvas.Brush.Color;
        canvas.Pen.Width = 1 + i % 4;
        const int x = at(s.w), y = at(s.h);
        const int w = 20 + at(s.w / 6), h = 20 + at(s.h / 6);
        if (i % 2)
            canvas.Rectangle(x, y, x + w, y + h);
        else
            canvas.Ellipse(x, y, x + w, y + h);
    }
    for (int i = 0; i < 300; ++i) {
        canvas.Pen.Color = colours[std::size_t(i) % std::size(colours)];
        canvas.Pen.Width = 1 + i % 6;
        canvas.MoveTo(at(s.w), at(s.h));
        canvas.LineTo(at(s.w), at(s.h));
    }
    return bmp;
}

} // namespace bench
