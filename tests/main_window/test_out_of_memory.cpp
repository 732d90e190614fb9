// SPDX-License-Identifier: GPL-3.0-or-later
// Edits when memory runs out, through the real window: the test process's address space
// (RLIMIT_AS) is held just above what the document and its history take, so the real allocator
// refuses. An edit that finds no room gives up the history and goes through; one that finds none
// even then says "Bellek yetersiz" and leaves the document as it was, with no empty undo step.
// A stroke or a paste keeps only what it changes, so a small one needs no room made.
#include "address_space_limit.h"
#include "bitmap_compare.h"
#include "shown_form.h"
#include "u_vodra_islem.h"
#include "widget_mouse.h"

#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000; // 48 MB a copy: far above what a few events allocate meanwhile

// Edits as the user makes them; each allocates one or two copies of the image or less.
enum class Action {
    invert,
    turn,
    penStroke,
    penStrokeOverEveryTile,
    rectangle,
    mirrorSelection,
    crop,
    fill,
    resize,
    paste
};

class OutOfMemoryTest : public ShownForm {
protected:
    void SetUp() override
    {
        if (addressSanitizer)
            GTEST_SKIP() << "AddressSanitizer reserves the address space that the limit counts";
        ShownForm::SetUp();
        tuval().ResmiAta(BosBitmap(WIDTH, HEIGHT, clWhite));
        TCanvas& c = tuval().Vodra().Canvas();
        c.Brush.Color = clLime;
        c.FillRect(TRect { 100, 100, 200, 150 });
        snapshot = tuval().Vodra().ByteSize();
    }

    // What an edit needs before memory is short: a tool, a selection, something to paste.
    void prepare(Action action)
    {
        switch (action) {
        case Action::penStroke:
        case Action::penStrokeOverEveryTile:
            QTest::mouseClick(form->aracDugme(arKalem), Qt::LeftButton);
            break;
        case Action::rectangle:
            QTest::mouseClick(form->aracDugme(arDikdortgen), Qt::LeftButton);
            break;
        case Action::fill:
            QTest::mouseClick(form->aracDugme(arDolgu), Qt::LeftButton);
            break;
        case Action::mirrorSelection:
            choose(QStringLiteral("&Tümünü seç"));
            break;
        case Action::crop:
            QTest::mouseClick(form->aracDugme(arSecim), Qt::LeftButton);
            WidgetMouse(&tuval()).drag({ 0, 0 }, { 3900, 2900 });
            break;
        case Action::paste: {
            QImage red(50, 40, QImage::Format_RGB32);
            red.fill(Qt::red);
            QApplication::clipboard()->setImage(red);
            break;
        }
        case Action::resize:
            dialogs->answerInputQuery({ QStringLiteral("3900"), QStringLiteral("2900") });
            break;
        default:
            break;
        }
    }

    void perform(Action action)
    {
        WidgetMouse mouse(&tuval());
        switch (action) {
        case Action::penStroke:
        case Action::rectangle:
            mouse.press({ 20, 30 });
            mouse.move({ 150, 90 });
            mouse.move({ 300, 200 });
            mouse.release({ 300, 200 });
            break;
        case Action::penStrokeOverEveryTile: // back and forth through every row of tiles
            mouse.press({ 0, 0 });
            for (int y = 0; y < HEIGHT; y += 2 * UndoHistory::tileSide) {
                mouse.move({ WIDTH - 1, y });
                mouse.move({ WIDTH - 1, y + UndoHistory::tileSide });
                mouse.move({ 0, y + UndoHistory::tileSide });
                mouse.move({ 0, y + 2 * UndoHistory::tileSide });
            }
            mouse.release({ 0, HEIGHT - 1 });
            break;
        case Action::fill:
            mouse.press({ 500, 500 });
            mouse.release({ 500, 500 });
            break;
        default:
            choose(menuItemOf(action));
            break;
        }
    }

    static QString menuItemOf(Action action)
    {
        switch (action) {
        case Action::invert:
            return QStringLiteral("Renkleri &ters çevir");
        case Action::turn:
            return QStringLiteral("Sağa &döndür (90°)");
        case Action::mirrorSelection:
            return QStringLiteral("&Yatay çevir");
        case Action::crop:
            return QStringLiteral("&Seçime kırp");
        case Action::resize:
            return QStringLiteral("&Boyutlandır...");
        default:
            return QStringLiteral("&Yapıştır");
        }
    }

    // Nothing floats and the document holds exactly these pixels.
    bool showsTheSameAs(const TBitmap& image) const
    {
        const TBitmap& shown = tuval().Vodra();
        if (tuval().SecimBmp() || shown.Width() != image.Width()
            || shown.Height() != image.Height())
            return false;
        for (int y = 0; y < image.Height(); ++y)
            if (std::memcmp(shown.ScanLine(y), image.ScanLine(y), std::size_t(image.Width()) * 4))
                return false;
        return true;
    }

    std::vector<AskedDialog> reports() const { return dialogs->asked(DialogKind::MessageBox); }

    // Room for the document and two more copies, which two inversions fill with their undo
    // steps; then `then` runs while memory is still short. False when no limit can be set here.
    bool afterTwoStepsFillTheRoom(const std::function<void()>& then)
    {
        AddressSpaceLimit limit(snapshot * 5 / 2);
        if (!limit.holds)
            return false;
        perform(Action::invert);
        perform(Action::invert);
        EXPECT_EQ(tuval().undoCount(), 2);
        EXPECT_TRUE(reports().empty()) << "no room for the two steps";
        then();
        return true;
    }

    std::size_t snapshot = 0;
};

struct EditCase {
    const char* name;
    Action action;
    bool small = false; // keeps less than a copy of the image: no room has to be made
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

std::string caseName(const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; }

const EditCase EDITS[] = {
    { "invert_from_the_menu", Action::invert },
    { "turn_from_the_menu", Action::turn },
    { "pen_stroke", Action::penStroke, true },
    { "rectangle", Action::rectangle },
    { "mirror_of_a_selection", Action::mirrorSelection },
    { "crop_from_the_menu", Action::crop },
    { "fill", Action::fill },
    { "resize_from_the_menu", Action::resize },
    { "paste_from_the_menu", Action::paste, true },
};

class ThirdEdit : public OutOfMemoryTest, public ::testing::WithParamInterface<EditCase> { };

// Room for the document and two more copies: two edits fill it with their undo steps, and the
// third finds none until the history makes room, unless it is small. It goes through,
// unreported, and undoes.
TEST_P(ThirdEdit, GoesThroughOnceTheHistoryMakesRoom)
{
    const Action action = GetParam().action;
    const int stepsKept = GetParam().small ? 2 : 0;
    prepare(action);
    const std::unique_ptr<TBitmap> before = BitmapKopya(tuval().Vodra());
    if (!afterTwoStepsFillTheRoom([&] { perform(action); }))
        GTEST_SKIP() << "cannot limit the address space here";
    ASSERT_TRUE(reports().empty()) << "the edit failed: " << reports()[0].text.toStdString();
    EXPECT_EQ(tuval().undoCount(), stepsKept + 1) << "the older steps made room if needed";
    EXPECT_EQ(tuval().Onizleme(), nullptr);
    EXPECT_FALSE(showsTheSameAs(*before)) << "the edit did nothing";
    EXPECT_EQ(tuval().width(), tuval().Vodra().Width() * tuval().Zum());

    choose(QStringLiteral("&Geri al"));
    EXPECT_TRUE(showsTheSameAs(*before)) << "one undo takes the edit back";
    EXPECT_EQ(tuval().undoCount(), stepsKept);
}

INSTANTIATE_TEST_SUITE_P(Edits, ThirdEdit, ::testing::ValuesIn(EDITS), caseName);

// A floating selection keeps the step that undoes its lift: the older ones make room for turning
// it, and undo still takes the lift back.
TEST_F(OutOfMemoryTest, AFloatingSelectionKeepsTheStepOfItsLift)
{
    prepare(Action::mirrorSelection);
    const std::unique_ptr<TBitmap> beforeLift = BitmapKopya(tuval().Vodra());
    TersRenk(*beforeLift);
    {
        // The document, an undo step, the lift's step and the floating pixels fill it.
        AddressSpaceLimit limit(snapshot * 7 / 2);
        if (!limit.holds)
            GTEST_SKIP() << "cannot limit the address space here";
        perform(Action::invert);
        perform(Action::mirrorSelection);
        ASSERT_NE(tuval().SecimBmp(), nullptr);
        ASSERT_EQ(tuval().undoCount(), 2);
        perform(Action::turn);
    }
    ASSERT_TRUE(reports().empty()) << "the turn failed: " << reports()[0].text.toStdString();
    ASSERT_NE(tuval().SecimBmp(), nullptr);
    EXPECT_EQ(tuval().Secim(), (TRect { 0, 0, HEIGHT, WIDTH })) << "the selection turned";
    EXPECT_EQ(tuval().undoCount(), 1);
    choose(QStringLiteral("&Geri al"));
    EXPECT_TRUE(showsTheSameAs(*beforeLift)) << "undo takes the lift back";
}

// When even the whole history gives too little room, the edit is reported as "Bellek yetersiz"
// and leaves the document as it was, with no undo step of its own and no drag going on.
struct NoRoomCase {
    const char* name;
    Action action;
    int room; // halves of a copy of the image beyond what is used
    int stepsBefore; // inversions done beforehand, under the limit
};
void PrintTo(const NoRoomCase& c, std::ostream* os) { *os << c.name; }

const NoRoomCase NO_ROOM[] = {
    { "invert_without_history", Action::invert, 1, 0 },
    { "turn_without_history", Action::turn, 1, 0 },
    { "pen_stroke_over_every_tile_without_history", Action::penStrokeOverEveryTile, 1, 0 },
    { "rectangle_without_history", Action::rectangle, 1, 0 },
    { "mirror_of_a_selection_after_one_step", Action::mirrorSelection, 3, 1 },
};

class NoRoom : public OutOfMemoryTest, public ::testing::WithParamInterface<NoRoomCase> { };

TEST_P(NoRoom, SaysBellekYetersizAndChangesNothing)
{
    const NoRoomCase& c = GetParam();
    prepare(c.action);
    const bool modifiedBefore = c.stepsBefore > 0;
    // Made before the limit: under it there is no room for this copy.
    const std::unique_ptr<TBitmap> before = BitmapKopya(tuval().Vodra());
    for (int i = 0; i < c.stepsBefore; ++i)
        TersRenk(*before);
    {
        AddressSpaceLimit limit(snapshot * std::size_t(c.room) / 2);
        if (!limit.holds)
            GTEST_SKIP() << "cannot limit the address space here";
        for (int i = 0; i < c.stepsBefore; ++i)
            perform(Action::invert);
        ASSERT_TRUE(reports().empty()) << "room for the steps before";
        perform(c.action);
        // The pointer goes on after the report; no drag outlived it.
        WidgetMouse(&tuval()).move({ 400, 300 });
        WidgetMouse(&tuval()).release({ 400, 300 });
    }
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].text.toStdString(), "Bellek yetersiz");
    EXPECT_EQ(reports()[0].caption.toStdString(), "Vodra");
    EXPECT_EQ(reports()[0].flags, MB_ICONERROR);
    EXPECT_TRUE(showsTheSameAs(*before)) << "the document changed";
    EXPECT_EQ(tuval().undoCount(), 0) << "an empty undo step was left behind";
    EXPECT_EQ(tuval().Onizleme(), nullptr);
    EXPECT_EQ(tuval().DegistiMi(), modifiedBefore);
    EXPECT_EQ(form->windowTitle().startsWith(QLatin1Char('*')), modifiedBefore);
}

INSTANTIATE_TEST_SUITE_P(Edits, NoRoom, ::testing::ValuesIn(NO_ROOM),
    [](const ::testing::TestParamInfo<NoRoomCase>& info) { return std::string(info.param.name); });

// Opening a picture that needs the memory the history holds gives the history up, as an edit
// does, and opens it.
TEST_F(OutOfMemoryTest, OpeningGivesUpTheHistoryWhenThePictureNeedsItsMemory)
{
    QTemporaryDir dir;
    QImage blue(WIDTH, HEIGHT, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString path = dir.filePath(QStringLiteral("mavi.png"));
    ASSERT_TRUE(blue.save(path));
    blue = QImage();
    if (!afterTwoStepsFillTheRoom([&] { EXPECT_TRUE(form->DosyaAc(path)); }))
        GTEST_SKIP() << "cannot limit the address space here";
    ASSERT_TRUE(reports().empty()) << "the open failed: " << reports()[0].text.toStdString();
    EXPECT_EQ(tuval().undoCount(), 0);
    EXPECT_EQ(RgbAt(tuval().Vodra(), WIDTH - 1, HEIGHT - 1), 0x0000FFu);
}

} // namespace
