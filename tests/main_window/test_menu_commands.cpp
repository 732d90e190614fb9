// SPDX-License-Identifier: GPL-3.0-or-later
// Edit and Image commands in the window: rotations and mirrors on the selection or the whole
// image, colour commands on the whole image, paste and select-all pressing the selection button,
// the text font dialog.
#include "bitmap_compare.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QToolButton>

namespace {

// Every pixel different from its neighbours, so any misplaced pixel shows.
std::unique_ptr<TBitmap> patterned(int width, int height)
{
    // 37 and 53 are odd, so x * 37 and y * 53 modulo 256 repeat only after 256 columns or rows: at
    // 40 by 30 no two pixels share a colour. Red carries the column and green the row; x = 7 gives
    // 259 & 0xFF = 3. The white fill is wholly painted over.
    auto bmp = BosBitmap(width, height, clWhite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bmp->Canvas().SetPixel(
                x, y, RGBColor((x * 37) & 0xFF, (y * 53) & 0xFF, (x * y + 11) & 0xFF));
    return bmp;
}

// Each test runs a menu handler on the form and compares the canvas with a result worked out
// separately from `original`, so `original` must never be edited.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sides differ, so a quarter turn shows in the width and height as well as in the
        // pixels.
        original = patterned(40, 30);
        // The canvas gets a copy of its own: edits there leave the reference untouched. Loading
        // adds no undo step, so the tests count steps from 0.
        canvas()->ResmiAta(BitmapKopya(*original));
    }

    TVodraTuval* canvas() const { return form.tuval(); }

    // A marked selection made with the selection tool's rubber band (zoom 1).
    void select(const TRect& r)
    {
        // Goes through the same mouse methods as a real drag. The release point becomes Right and
        // Bottom of the selection, which the rectangle excludes: { 5, 5, 35, 15 } is 30 by 10.
        // ASSERT_EQ needs a void function and, on failure, returns from this helper only.
        canvas()->SetArac(arSecim);
        canvas()->MouseDown(mbLeft, 0, r.Left, r.Top);
        canvas()->MouseMove(ssLeft, r.Right, r.Bottom);
        canvas()->MouseUp(mbLeft, 0, r.Right, r.Bottom);
        ASSERT_EQ(canvas()->Secim(), r);
    }

    // Declared before the form, so the scripted dialogs are in place while the form is built and
    // outlive it when the members are destroyed in reverse order.
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
    std::unique_ptr<TBitmap> original;
};

struct QuarterTurnCase {
    const char* name;
    // Called as (form.*command)(nullptr): the sender is null, so these handlers must not depend on
    // it.
    void (TAnaForm::*command)(QObject*);
    // Handed to Dondur90 to build the expected bitmap, so it must agree with the command in the
    // same row.
    bool clockwise;
};

const QuarterTurnCase QUARTER_TURNS[] = {
    { "right", &TAnaForm::MiDondurSaat, true },
    { "left", &TAnaForm::MiDondurTers, false },
};

class QuarterTurn : public CommandTest, public ::testing::WithParamInterface<QuarterTurnCase> { };

TEST_P(QuarterTurn, SelectionOf30x10Becomes10x30AtTheSameCorner)
{
    select({ 5, 5, 35, 15 });
    (form.*GetParam().command)(nullptr);

    // The top left corner stays and the sides swap: Right = 5 + 10 = 15 and Bottom = 5 + 30 = 35.
    // The turned part reaches below the 30 pixel high image, which is allowed while it floats.
    EXPECT_EQ(canvas()->Secim(), (TRect { 5, 5, 15, 35 }));
    // Stops the test here if nothing floats, since the pointer is dereferenced below.
    ASSERT_NE(canvas()->SecimBmp(), nullptr);
    auto region = BolgeKopya(*original, { 5, 5, 35, 15 });
    auto expected = Dondur90(*region, GetParam().clockwise);
    EXPECT_TRUE(CompareBitmaps(*canvas()->SecimBmp(), *expected, 0, "turn_selection"));
    EXPECT_EQ(canvas()->Vodra().Width(), 40); // the image itself keeps its size
    // Lifting the selection and turning it count as a single step.
    EXPECT_EQ(canvas()->undoCount(), 1);
}

TEST_P(QuarterTurn, WithoutSelectionTheWholeImageTurns)
{
    (form.*GetParam().command)(nullptr);
    auto expected = Dondur90(*original, GetParam().clockwise);
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *expected, 0, "turn_image"));
    // At zoom 1 the control has the size of the image, so it must follow the turn from 40 by 30 to
    // 30 by 40.
    EXPECT_EQ(canvas()->width(), 30);
    EXPECT_EQ(canvas()->height(), 40);
    EXPECT_EQ(canvas()->undoCount(), 1);
    // Undo has to bring back the old size along with the old pixels.
    canvas()->GeriAl();
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *original, 0, "turn_undone"));
}

INSTANTIATE_TEST_SUITE_P(Table, QuarterTurn, ::testing::ValuesIn(QUARTER_TURNS),
    [](const ::testing::TestParamInfo<QuarterTurnCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite.
        return std::string(info.param.name);
    });

struct InPlaceCase {
    const char* name;
    void (TAnaForm::*command)(QObject*);
    // Changes the bitmap it is given, unlike Dondur90, which returns a new one. The tests run it
    // on a copy of the original to get the expected pixels.
    void (*operation)(TBitmap&);
};

const InPlaceCase IN_PLACE[] = {
    { "half_turn", &TAnaForm::MiDondur180, Dondur180 },
    { "mirror_left_right", &TAnaForm::MiYatayCevir, YatayCevir },
    { "mirror_top_bottom", &TAnaForm::MiDikeyCevir, DikeyCevir },
};

class InPlaceTransform : public CommandTest, public ::testing::WithParamInterface<InPlaceCase> { };

TEST_P(InPlaceTransform, SelectionIsLiftedTransformedAndKeepsItsSize)
{
    // Lime does not occur at the point probed below, so finding it there proves that the lift
    // filled the hole.
    canvas()->SetRenk2(clLime);
    const TRect r { 3, 4, 23, 14 };
    select(r);
    (form.*GetParam().command)(nullptr);

    ASSERT_NE(canvas()->SecimBmp(), nullptr);
    // Kept to compare addresses after the second run: the command must work on the floating bitmap
    // in place, not replace it.
    const TBitmap* floating = canvas()->SecimBmp();
    EXPECT_EQ(canvas()->Secim(), r);
    auto expected = BolgeKopya(*original, r);
    GetParam().operation(*expected);
    EXPECT_TRUE(CompareBitmaps(*floating, *expected, 0, "in_place_selection"));
    EXPECT_EQ(RgbAt(canvas()->Vodra(), 10, 10), 0x00FF00u); // the hole in the secondary colour

    // Applied again: the same floating bitmap, back to the selected pixels, no new snapshot.
    (form.*GetParam().command)(nullptr);
    EXPECT_EQ(canvas()->SecimBmp(), floating);
    EXPECT_EQ(canvas()->Secim(), r);
    // Each operation in the table is its own inverse, so two runs give the untouched region.
    EXPECT_TRUE(
        CompareBitmaps(*canvas()->SecimBmp(), *BolgeKopya(*original, r), 0, "in_place_twice"));
    EXPECT_EQ(canvas()->undoCount(), 1);
}

TEST_P(InPlaceTransform, WithoutSelectionTheWholeImageChanges)
{
    (form.*GetParam().command)(nullptr);
    auto expected = BitmapKopya(*original);
    GetParam().operation(*expected);
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *expected, 0, "in_place_image"));
    EXPECT_EQ(canvas()->undoCount(), 1);
    EXPECT_TRUE(canvas()->DegistiMi());
}

INSTANTIATE_TEST_SUITE_P(Table, InPlaceTransform, ::testing::ValuesIn(IN_PLACE),
    [](const ::testing::TestParamInfo<InPlaceCase>& info) { return std::string(info.param.name); });

// Same case type as the transforms, but a separate suite, because these commands ignore the
// selection's bounds.
const InPlaceCase COLOUR_COMMANDS[] = {
    { "invert", &TAnaForm::MiTersRenk, TersRenk },
    { "grey", &TAnaForm::MiGri, GriTonlama },
};

class ColourCommand : public CommandTest, public ::testing::WithParamInterface<InPlaceCase> { };

TEST_P(ColourCommand, ChangesTheWholeImageDespiteASelection)
{
    select({ 2, 2, 12, 12 });
    (form.*GetParam().command)(nullptr);
    auto expected = BitmapKopya(*original);
    GetParam().operation(*expected);
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *expected, 0, "colour_whole_image"));
    // The selection was only marked, so the command must not lift it.
    EXPECT_EQ(canvas()->SecimBmp(), nullptr);
    EXPECT_EQ(canvas()->undoCount(), 1);
}

TEST_P(ColourCommand, CoversAFloatingSelectionToo)
{
    select({ 2, 2, 12, 12 });
    form.MiYatayCevir(nullptr); // lifts the selection; the hole is white
    (form.*GetParam().command)(nullptr);
    EXPECT_EQ(canvas()->SecimBmp(), nullptr); // stamped first
    // Order matters: the mirrored part is drawn first and the colour operation then runs over
    // everything. The other way round, the part would keep its old colours.
    auto expected = BitmapKopya(*original);
    auto part = BolgeKopya(*original, { 2, 2, 12, 12 });
    YatayCevir(*part);
    expected->Canvas().Draw(2, 2, *part);
    GetParam().operation(*expected);
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *expected, 0, "colour_floating"));
}

INSTANTIATE_TEST_SUITE_P(Table, ColourCommand, ::testing::ValuesIn(COLOUR_COMMANDS),
    [](const ::testing::TestParamInfo<InPlaceCase>& info) { return std::string(info.param.name); });

TEST_F(CommandTest, PasteWithoutBitmapPressesTheSelectionButtonOnly)
{
    form.aracDugme(arKalem)->click();
    ASSERT_EQ(form.durumPaneli(3)->text(), QStringLiteral("Kalem (P)"));
    // Text replaces whatever an earlier test left on the clipboard, so there is no image to paste.
    QApplication::clipboard()->setText(QStringLiteral("only text"));

    form.MiYapistir(nullptr);

    // The button and the tool part ways here: the selection button is down, while the canvas and
    // the panel text stay with the pen.
    EXPECT_TRUE(form.aracDugme(arSecim)->isChecked());
    EXPECT_FALSE(form.aracDugme(arKalem)->isChecked());
    EXPECT_EQ(form.durumPaneli(3)->text(), QStringLiteral("Kalem (P)"));
    EXPECT_EQ(canvas()->Arac(), arKalem);
    EXPECT_EQ(canvas()->SecimBmp(), nullptr);
    EXPECT_EQ(canvas()->undoCount(), 0);
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *original, 0, "paste_nothing"));
}

TEST_F(CommandTest, PasteOfABitmapFloatsItAndPressesTheButton)
{
    auto red = BosBitmap(7, 5, clRed);
    // 7 by 5 has unequal sides, so swapped dimensions would fail the comparison and the rectangle
    // check.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    QApplication::clipboard()->setImage(image);

    form.MiYapistir(nullptr);

    EXPECT_TRUE(form.aracDugme(arSecim)->isChecked());
    EXPECT_EQ(canvas()->Arac(), arSecim);
    ASSERT_NE(canvas()->SecimBmp(), nullptr);
    EXPECT_TRUE(CompareBitmaps(*canvas()->SecimBmp(), *red, 0, "pasted"));
    EXPECT_EQ(canvas()->Secim(), (TRect { 0, 0, 7, 5 }));
}

TEST_F(CommandTest, SelectAllPressesTheButtonAndKeepsThePanelText)
{
    form.aracDugme(arFirca)->click();
    form.MiTumunuSec(nullptr);
    EXPECT_TRUE(form.aracDugme(arSecim)->isChecked());
    // The tool does change to selection, but the panel still names the brush clicked before.
    EXPECT_EQ(form.durumPaneli(3)->text(), QStringLiteral("Fırça (B)"));
    EXPECT_EQ(canvas()->Arac(), arSecim);
    EXPECT_EQ(canvas()->Secim(), (TRect { 0, 0, 40, 30 }));
}

TEST_F(CommandTest, DeleteOfAMarkedSelectionErasesItInOneStep)
{
    canvas()->SetRenk2(clBlue);
    form.MiTumunuSec(nullptr);
    form.MiSecimiSil(nullptr);
    EXPECT_FALSE(canvas()->SecimVar());
    // Erasing fills with the secondary colour, set to blue above; select-all covers the full 40 by
    // 30.
    auto blue = BosBitmap(40, 30, clBlue);
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *blue, 0, "deleted"));
    EXPECT_EQ(canvas()->undoCount(), 1);
}

TEST_F(CommandTest, CropKeepsTheSelectedPixels)
{
    select({ 4, 6, 14, 26 });
    form.MiSecimeKirp(nullptr);
    EXPECT_TRUE(
        CompareBitmaps(canvas()->Vodra(), *BolgeKopya(*original, { 4, 6, 14, 26 }), 0, "cropped"));
    canvas()->GeriAl();
    // The crop left a width of 14 - 4 = 10; undo restores 40.
    EXPECT_EQ(canvas()->Vodra().Width(), 40);
}

TEST_F(CommandTest, CommandsWithoutSelectionDoNothing)
{
    // Cut, delete and crop all return without a snapshot, a modified mark or a changed pixel when
    // nothing is selected.
    form.MiKes(nullptr);
    form.MiSecimiSil(nullptr);
    form.MiSecimeKirp(nullptr);
    EXPECT_EQ(canvas()->undoCount(), 0);
    EXPECT_FALSE(canvas()->DegistiMi());
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *original, 0, "nothing"));
}

TEST_F(CommandTest, FontDialogCancelKeepsTheFont)
{
    const TFont before = canvas()->YaziTipi();
    dialogs->cancelChooseFont();
    form.MiYaziTipi(nullptr);
    // Must hold before asked()[0] is read. The dialog is offered the current font as its starting
    // value.
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].font, before);
    EXPECT_EQ(canvas()->YaziTipi(), before);
}

TEST_F(CommandTest, FontDialogOkTakesTheChosenFont)
{
    TFont chosen;
    chosen.Name = QStringLiteral("Noto Sans");
    chosen.Size = 30;
    chosen.Style = fsBold | fsItalic;
    chosen.Color = clRed;
    dialogs->answerChooseFont(chosen);
    form.MiYaziTipi(nullptr);
    EXPECT_EQ(canvas()->YaziTipi(), chosen);
    // The font is a tool setting, so choosing one does not mark the document as modified.
    EXPECT_FALSE(canvas()->DegistiMi());
}

} // namespace
