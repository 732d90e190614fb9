// SPDX-License-Identifier: GPL-3.0-or-later
// A new picture, an adopted one and a copy to the clipboard when memory runs out: the process's
// address space is held just above what the picture and its history take, so the real allocator
// refuses. Each gives up the history if it must, as an edit does, and goes through.
#include "address_space_limit.h"
#include "canvas_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000; // 48 MB a copy: far above what a few calls allocate meanwhile

class MemoryTest;

struct RoomCase {
    const char* name;
    std::function<void(MemoryTest&)> before; // made before memory is short
    int room; // halves of a copy of the picture beyond what is used then
    std::function<void(MemoryTest&)> fill; // steps that fill the room with history
    std::function<void(MemoryTest&)> run; // needs about a copy of the picture
    int undoAfter; // steps left afterwards
    std::function<void(MemoryTest&)> check;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class MemoryTest : public CanvasTest, public ::testing::WithParamInterface<RoomCase> {
public:
    using CanvasTest::tuval;
    std::unique_ptr<TBitmap> adopted;

    void SetUp() override
    {
        if (addressSanitizer)
            GTEST_SKIP() << "AddressSanitizer reserves the address space that the limit counts";
        start(BosBitmap(WIDTH, HEIGHT, clWhite));
    }
    void twoInversions()
    {
        tuval.IslemUygula(TersRenk);
        tuval.IslemUygula(TersRenk);
    }
};

TEST_P(MemoryTest, GivesUpTheHistoryWhenItMustAndGoesThrough)
{
    const RoomCase& c = GetParam();
    if (c.before)
        c.before(*this);
    {
        AddressSpaceLimit limit(tuval.Vodra().ByteSize() * std::size_t(c.room) / 2);
        if (!limit.holds)
            GTEST_SKIP() << "cannot limit the address space here";
        c.fill(*this);
        ASSERT_EQ(tuval.undoCount(), c.undoAfter + 2) << "the steps that fill the room";
        EXPECT_NO_THROW(c.run(*this));
    }
    EXPECT_EQ(tuval.undoCount(), c.undoAfter);
    c.check(*this);
}

void clipboardHoldsTheWholePicture(MemoryTest&)
{
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(WIDTH, HEIGHT));
}

const RoomCase roomCases[] = {
    { "new_blank_picture", {}, 5, [](MemoryTest& t) { t.twoInversions(); },
        [](MemoryTest& t) { t.tuval.YeniBos(WIDTH, HEIGHT); }, 0,
        [](MemoryTest& t) {
            EXPECT_EQ(t.tuval.Vodra().Width(), WIDTH);
            EXPECT_EQ(PikselRengi(t.tuval.Vodra(), WIDTH - 1, HEIGHT - 1), clWhite);
        } },
    // A 24-bit picture, as a decoder hands it over: becoming 32-bit needs a copy's worth.
    { "adopted_picture",
        [](MemoryTest& t) {
            t.adopted = FilledBitmap(WIDTH, HEIGHT, clNavy, pf24bit);
            QGuiApplication::clipboard()->clear();
        },
        5, [](MemoryTest& t) { t.twoInversions(); },
        [](MemoryTest& t) { t.tuval.ResmiAta(std::move(t.adopted)); }, 0,
        [](MemoryTest& t) {
            EXPECT_EQ(t.tuval.Vodra().PixelFormat(), pf32bit);
            EXPECT_EQ(PikselRengi(t.tuval.Vodra(), WIDTH - 1, HEIGHT - 1), clNavy);
        } },
    { "copy_of_a_marked_selection", [](MemoryTest& t) { t.tuval.TumunuSec(); }, 5,
        [](MemoryTest& t) { t.twoInversions(); }, [](MemoryTest& t) { t.tuval.Kopyala(); }, 0,
        clipboardHoldsTheWholePicture },
    // The lift's step stays: undo must still take the floating selection back.
    { "copy_of_a_floating_selection", {}, 9,
        [](MemoryTest& t) {
            t.twoInversions();
            t.tuval.TumunuSec();
            t.tuval.SecimeDonustur([](TBitmap&) { return std::unique_ptr<TBitmap>(); });
        },
        [](MemoryTest& t) { t.tuval.Kopyala(); }, 1,
        [](MemoryTest& t) {
            clipboardHoldsTheWholePicture(t);
            EXPECT_NE(t.tuval.SecimBmp(), nullptr);
        } },
};

INSTANTIATE_TEST_SUITE_P(Operations, MemoryTest, ::testing::ValuesIn(roomCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
