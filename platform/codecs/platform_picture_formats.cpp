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
    SignatureMatch best = SignatureMatch::None;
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
    }
    return longest;
}
