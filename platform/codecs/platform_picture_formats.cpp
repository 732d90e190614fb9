// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_picture_formats.h"

#include "platform_codecs_internal.h"

#include <algorithm>

namespace {

#include "platform_picture_format_rows.inc"

int hexValue(char digit)
{
    return digit <= '9' ? digit - '0' : digit - 'A' + 10; // the rows are checked upper-case hex
}

// How many of the bytes agree with the signature from its start, stopping at the first that
// differs (a "??" agrees with any byte).
std::size_t agreeingBytes(std::string_view signature, std::span<const std::uint8_t> bytes)
{
    const std::size_t length = std::min(signature.size() / 2, bytes.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::string_view pair = signature.substr(2 * i, 2);
        if (pair != "??" && bytes[i] != hexValue(pair[0]) * 16 + hexValue(pair[1]))
            return i;
    }
    return length;
}

// The brands are looked for in the first bytes of the ftyp box only: room for the major brand,
// the minor version and 26 compatible brands, more than real files list.
constexpr std::size_t brandWindow = 120;
constexpr std::string_view boxType = "ftyp";

bool isBrand(std::span<const std::string_view> brands, std::span<const std::uint8_t> four)
{
    const std::string_view named(reinterpret_cast<const char*>(four.data()), four.size());
    return std::find(brands.begin(), brands.end(), named) != brands.end();
}

// An ISO base media file opens with an ftyp box: its size, "ftyp", the major brand, a minor
// version, then compatible brands up to the box's end.
SignatureMatch matchBrands(std::span<const std::string_view> brands, ByteSpan first)
{
    const std::size_t typeBytes = std::min<std::size_t>(first.size(), 8);
    for (std::size_t i = 4; i < typeBytes; ++i) {
        if (first[i] != std::uint8_t(boxType[i - 4]))
            return SignatureMatch::None;
    }
    if (first.size() < 12)
        return SignatureMatch::CutShort;
    const std::uint32_t boxSize = std::uint32_t(first[0]) << 24 | std::uint32_t(first[1]) << 16
        | std::uint32_t(first[2]) << 8 | first[3];
    if (isBrand(brands, first.subspan(8, 4)))
        return SignatureMatch::Whole;
    const std::size_t boxEnd = std::min<std::size_t>(boxSize, brandWindow);
    const std::size_t end = std::min(boxEnd, first.size());
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (isBrand(brands, first.subspan(at, 4)))
            return SignatureMatch::Whole;
    }
    return first.size() < boxEnd ? SignatureMatch::CutShort : SignatureMatch::None;
}

} // namespace

std::span<const PictureFormat> pictureFormats() { return pictureFormatRows; }

const PictureFormat* formatForExtension(QStringView extension)
{
    for (const PictureFormat& format : pictureFormatRows) {
        if (std::find(format.extensions.begin(), format.extensions.end(), extension)
            != format.extensions.end())
            return &format;
    }
    return nullptr;
}

SignatureMatch matchSignature(const PictureFormat& format, std::span<const std::uint8_t> first)
{
    SignatureMatch best
        = format.brands.empty() ? SignatureMatch::None : matchBrands(format.brands, first);
    if (best == SignatureMatch::Whole)
        return best;
    for (std::string_view signature : format.signatures) {
        const std::size_t agreeing = agreeingBytes(signature, first);
        if (agreeing == signature.size() / 2)
            return SignatureMatch::Whole;
        if (agreeing == first.size())
            best = SignatureMatch::CutShort;
    }
    return best;
}

std::size_t longestSignature()
{
    std::size_t longest = 0;
    for (const PictureFormat& format : pictureFormatRows) {
        for (std::string_view signature : format.signatures)
            longest = std::max(longest, signature.size() / 2);
        if (!format.brands.empty())
            longest = std::max(longest, brandWindow);
    }
    return longest;
}

const PictureFormat* formatForContent(std::span<const std::uint8_t> first)
{
    for (const PictureFormat& format : pictureFormatRows) {
        if (matchSignature(format, first) == SignatureMatch::Whole)
            return &format;
    }
    return nullptr;
}
