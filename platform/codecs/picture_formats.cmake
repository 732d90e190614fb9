# SPDX-License-Identifier: GPL-3.0-or-later
# The picture formats, one row each. This is the only list of them: the codecs' registry (a C++
# table generated from these rows, platform_picture_formats.h), and through it the decoder and
# encoder choice, the open and save dialogs and the help text, and, written by CMake, the
# launcher's MimeType, the AppStream metadata's media types and the manual page's list.
# Rows keep their order everywhere: the dialogs' entries and every list follow it.
#
# vodra_picture_format(<name>           how the help texts name it ("PNG")
#     MIME <type>                       its MIME type
#     EXTENSIONS <.ext>...              lower case, dot included; the save dialog offers the first
#     SIGNATURES <hex>...               bytes a file of it starts with, "??" for any byte
#     BRANDS <brand>...                 or: an ISO base media file whose opening ftyp box names
#                                       one of these brands (major or compatible)
#     LABEL <text>                      its entry in the save dialog (formats with an encoder)
#     DECODER <function>                its reader in platform/codecs (platform_codecs_internal.h)
#     ENCODER <TPictureEncoder value>|NONE
#     [OFFERED])                        named in the launcher, the metadata and the help texts
#
# Each row appends to these (in the formats' order):
#   VODRA_PICTURE_FORMAT_ARRAYS        C++: each row's extensions and signatures
#   VODRA_PICTURE_FORMAT_ROWS          C++: the table's rows
#   VODRA_OFFERED_PICTURE_NAMES        names of the OFFERED rows
#   VODRA_OFFERED_PICTURE_MIME_TYPES   their MIME types
#   VODRA_OFFERED_PICTURE_EXTENSIONS   their extensions, each row's as one "|"-joined item
#   VODRA_PICTURE_EXTENSIONS           every row's extensions, each row's as one "|"-joined item
#   VODRA_WRITTEN_PICTURE_EXTENSIONS   those of the rows with an encoder, the same way
#   VODRA_READ_ONLY_PICTURE_NAMES      names of the rows without one

set(VODRA_PICTURE_FORMAT_ARRAYS "")
set(VODRA_PICTURE_FORMAT_ROWS "")
set(VODRA_OFFERED_PICTURE_NAMES "")
set(VODRA_OFFERED_PICTURE_MIME_TYPES "")
set(VODRA_OFFERED_PICTURE_EXTENSIONS "")
set(VODRA_PICTURE_EXTENSIONS "")
set(VODRA_WRITTEN_PICTURE_EXTENSIONS "")
set(VODRA_READ_ONLY_PICTURE_NAMES "")

# "a;b" -> u"a", u"b"
function(vodra_cxx_strings out prefix)
    set(items "")
    foreach(item ${ARGN})
        list(APPEND items "${prefix}\"${item}\"")
    endforeach()
    list(JOIN items ", " joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()

function(vodra_picture_format name)
    cmake_parse_arguments(PARSE_ARGV 1 row "OFFERED" "MIME;LABEL;DECODER;ENCODER"
        "EXTENSIONS;SIGNATURES;BRANDS")
    set(required MIME DECODER ENCODER EXTENSIONS)
    if(NOT row_ENCODER STREQUAL "NONE")
        list(APPEND required LABEL)
    endif()
    foreach(field ${required})
        if(NOT row_${field})
            message(FATAL_ERROR "picture format ${name}: ${field} is missing")
        endif()
    endforeach()
    if(NOT row_SIGNATURES AND NOT row_BRANDS)
        message(FATAL_ERROR "picture format ${name}: neither SIGNATURES nor BRANDS")
    endif()
    foreach(brand ${row_BRANDS})
        string(LENGTH "${brand}" brand_length)
        if(NOT brand_length EQUAL 4)
            message(FATAL_ERROR "picture format ${name}: brand ${brand} is not four characters")
        endif()
    endforeach()
    foreach(signature ${row_SIGNATURES})
        if(NOT signature MATCHES "^([0-9A-F][0-9A-F]|\\?\\?)+$")
            message(FATAL_ERROR "picture format ${name}: signature ${signature} is not hex bytes")
        endif()
    endforeach()

    string(TOLOWER ${name} id)
    vodra_cxx_strings(extensions u ${row_EXTENSIONS})
    vodra_cxx_strings(signatures "" ${row_SIGNATURES})
    vodra_cxx_strings(brands "" ${row_BRANDS})
    if(row_ENCODER STREQUAL "NONE")
        set(encoder "std::nullopt")
    else()
        set(encoder "TPictureEncoder::${row_ENCODER}")
    endif()
    if(row_OFFERED)
        set(offered true)
    else()
        set(offered false)
    endif()
    set(arrays "${VODRA_PICTURE_FORMAT_ARRAYS}")
    string(APPEND arrays "constexpr QStringView ${id}Extensions[] = { ${extensions} };\n")
    # A row without signatures or brands has an empty span, not an empty array (ill-formed).
    set(row_signatures "{}")
    if(row_SIGNATURES)
        string(APPEND arrays "constexpr std::string_view ${id}Signatures[] = { ${signatures} };\n")
        set(row_signatures "${id}Signatures")
    endif()
    set(row_brands "{}")
    if(row_BRANDS)
        string(APPEND arrays "constexpr std::string_view ${id}Brands[] = { ${brands} };\n")
        set(row_brands "${id}Brands")
    endif()
    set(VODRA_PICTURE_FORMAT_ARRAYS "${arrays}" PARENT_SCOPE)
    set(rows "${VODRA_PICTURE_FORMAT_ROWS}")
    string(APPEND rows
        "    { u\"${name}\", u\"${row_MIME}\", u\"${row_LABEL}\", ${id}Extensions, "
        "${row_signatures}, ${row_brands}, ${row_DECODER}, ${encoder}, ${offered} },\n")
    set(VODRA_PICTURE_FORMAT_ROWS "${rows}" PARENT_SCOPE)
    list(JOIN row_EXTENSIONS "|" extension_item)
    set(VODRA_PICTURE_EXTENSIONS ${VODRA_PICTURE_EXTENSIONS} ${extension_item} PARENT_SCOPE)
    if(row_ENCODER STREQUAL "NONE")
        set(VODRA_READ_ONLY_PICTURE_NAMES ${VODRA_READ_ONLY_PICTURE_NAMES} ${name} PARENT_SCOPE)
    else()
        set(VODRA_WRITTEN_PICTURE_EXTENSIONS ${VODRA_WRITTEN_PICTURE_EXTENSIONS} ${extension_item}
            PARENT_SCOPE)
    endif()
    if(row_OFFERED)
        set(VODRA_OFFERED_PICTURE_NAMES ${VODRA_OFFERED_PICTURE_NAMES} ${name} PARENT_SCOPE)
        set(VODRA_OFFERED_PICTURE_MIME_TYPES ${VODRA_OFFERED_PICTURE_MIME_TYPES} ${row_MIME}
            PARENT_SCOPE)
        set(VODRA_OFFERED_PICTURE_EXTENSIONS ${VODRA_OFFERED_PICTURE_EXTENSIONS} ${extension_item}
            PARENT_SCOPE)
    endif()
endfunction()

vodra_picture_format(PNG OFFERED
    MIME image/png
    EXTENSIONS .png
    SIGNATURES 89504E470D0A1A0A
    LABEL "PNG"
    DECODER decodePng
    ENCODER Png)
# libjpeg takes any marker after the start of image, so two bytes are the whole signature.
vodra_picture_format(JPEG OFFERED
    MIME image/jpeg
    EXTENSIONS .jpg .jpeg
    SIGNATURES FFD8
    LABEL "JPEG"
    DECODER decodeJpeg
    ENCODER Jpeg)
vodra_picture_format(BMP OFFERED
    MIME image/bmp
    EXTENSIONS .bmp
    SIGNATURES 424D
    LABEL "Bit eşlem"
    DECODER decodeBmp
    ENCODER Bmp)
# giflib checks "GIF" only, and so does the row: a version other than 87a or 89a still reads.
vodra_picture_format(GIF OFFERED
    MIME image/gif
    EXTENSIONS .gif
    SIGNATURES 474946
    LABEL "GIF"
    DECODER decodeGif
    ENCODER Gif)
# Lossy at quality 92, as JPEG; animations open at their first frame.
vodra_picture_format(WebP OFFERED
    MIME image/webp
    EXTENSIONS .webp
    SIGNATURES 52494646????????57454250
    LABEL "WebP"
    DECODER decodeWebp
    ENCODER Webp)
# Both byte orders; written as 24-bit RGB, deflate-compressed, in strips.
vodra_picture_format(TIFF OFFERED
    MIME image/tiff
    EXTENSIONS .tif .tiff
    SIGNATURES 49492A00 4D4D002A
    LABEL "TIFF"
    DECODER decodeTiff
    ENCODER Tiff)
# Before HEIF: an AVIF file names mif1 among its brands too.
vodra_picture_format(AVIF OFFERED
    MIME image/avif
    EXTENSIONS .avif
    BRANDS avif
    DECODER decodeHeif
    ENCODER NONE)
# HEIC pictures from phones, and other HEIF images libheif decodes; read only.
vodra_picture_format(HEIF OFFERED
    MIME image/heif
    EXTENSIONS .heic .heif
    BRANDS heic heix mif1 msf1
    DECODER decodeHeif
    ENCODER NONE)
# Icons and cursors: read only.
vodra_picture_format(ICO
    MIME image/vnd.microsoft.icon
    EXTENSIONS .ico
    SIGNATURES 00000100 00000200
    DECODER decodeIcon
    ENCODER NONE)
