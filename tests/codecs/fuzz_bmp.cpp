// libFuzzer target for the BMP reader (not part of ctest). Build and run from the repository:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -D_GLIBCXX_ASSERTIONS -fPIC \
//     -Iplatform/graphics -Iplatform/codecs -Iplatform/codecs/internal \
//     $(pkg-config --cflags Qt6Gui) tests/codecs/fuzz_bmp.cpp platform/graphics/*.cpp \
//     platform/codecs/*.cpp $(pkg-config --libs Qt6Gui) -lpng -ljpeg -lgif -o fuzz_bmp
//   ./fuzz_bmp -max_len=4096 -max_total_time=60 [corpus folder]
//
// Any input must end in a picture or a PlatformError; the sanitizers report everything else.
#include "platform_codecs_internal.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto bitmap = decodeBmp(ByteSpan(data, size));
        if (bitmap->Width() < 1 || bitmap->Height() < 1)
            __builtin_trap();
    } catch (const PlatformError&) {
    }
    return 0;
}
