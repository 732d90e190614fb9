// SPDX-License-Identifier: GPL-3.0-or-later
// Image > Resize: the answers of the question as a table, then the command in the window
// (question asked, one undo step, floating selection kept, cancel).
#include "bitmap_compare.h"
#include "platform_clipboard.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_ana_boyut.h"
#include "u_vodra_islem.h"

#include <gtest/gtest.h>

namespace {

// Checks resizing at two levels. The table feeds picture sizes and typed answers straight to
// resizeTargetFrom, with no window, which pins the rounding, ratio and limit rules as plain
// arithmetic; clampSide then gets the extreme doubles on its own. The window tests script an
// answer, call MiBoyutlandir and look at the canvas, its undo count and its changed flag. The
// answer has to be scripted before the command is called, since the question is asked during that
// call.
struct ResizeCase {
    const char* name;
    int width, height;
    const char* widthAnswer;
    const char* heightAnswer;
    int expectedWidth, expectedHeight;
};

// Ties go to the even number: 50% of 5 x 7 gives 2.5 and 3.5, so 2 and 4. An empty height follows
// the requested width before the limits apply: 40000 on 2000 x 1000 asks for a height of 20000,
// cut to 16000, where clamping first would give 8000. Likewise 0 on 3 x 10 gives a height of 0 and
// then 1, not the 3 that a width already raised to 1 would give.
const ResizeCase RESIZE_CASES[] = {
    { "half_width_empty_height_keeps_ratio", 800, 600, "50%", "", 400, 300 },
    { "half_of_5x7_rounds_halves_to_even", 5, 7, "50%", "50%", 2, 4 },
    { "width_6_empty_height_on_4x3_rounds_4p5_to_4", 4, 3, "6", "", 6, 4 },
    { "letters_keep_both_sides", 120, 80, "abc", "xyz", 120, 80 },
    { "percent_sign_alone_keeps_side", 120, 80, "%", "%", 120, 80 },
    { "zero_becomes_one", 120, 80, "0", "0", 1, 1 },
    { "negative_becomes_one", 120, 80, "-5", "-5%", 1, 1 },
    { "20000_becomes_16000", 120, 80, "20000", "20000", 16000, 16000 },
    { "40000_with_ratio_clamps_each_side_alone", 2000, 1000, "40000", "", 16000, 16000 },
    { "blanks_around_answers_are_trimmed", 800, 600, "  50%  ", "  ", 400, 300 },
    { "empty_width_keeps_width", 800, 600, "", "300", 800, 300 },
    { "plain_height_and_percent_width", 200, 100, "150%", "40", 300, 40 },
    { "decimal_percentage_with_point", 200, 200, "50.5%", "50.5%", 101, 101 },
    { "ratio_follows_width_before_clamping", 3, 10, "0", "", 1, 1 },
    { "huge_percentage_stays_in_range", 100, 100, "1e300%", "-1e300%", 16000, 1 },
    // The percent sign first, as Turkish writes it, with a decimal comma whatever the locale.
    { "turkish_percent_half", 800, 600, "%50", "", 400, 300 },
    { "turkish_percent_both_sides", 5, 7, "%50", "%50", 2, 4 },
    { "turkish_percent_decimal_comma", 200, 200, "%50,5", "%50,5", 101, 101 },
    { "turkish_percent_decimal_point", 200, 200, "%50.5", "%12,5", 101, 25 },
    { "turkish_percent_blanks", 800, 600, "  % 25 ", "", 200, 150 },
    { "turkish_percent_not_a_number_keeps_side", 120, 80, "%abc", "%", 120, 80 },
    { "turkish_percent_negative_becomes_one", 120, 80, "%-5", "%200", 1, 160 },
};

class ResizeAnswers : public ::testing::TestWithParam<ResizeCase> { };

TEST_P(ResizeAnswers, GiveTheNewSize)
{
    const ResizeCase& c = GetParam();
    const ImageSize size = resizeTargetFrom(
        c.width, c.height, QString::fromUtf8(c.widthAnswer), QString::fromUtf8(c.heightAnswer));
    EXPECT_EQ(size.width, c.expectedWidth);
    EXPECT_EQ(size.height, c.expectedHeight);
}

// GoogleTest takes letters, digits and underscores in these names and needs them unique, so the
// name of a new row has to keep to both.
INSTANTIATE_TEST_SUITE_P(Table, ResizeAnswers, ::testing::ValuesIn(RESIZE_CASES),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST(ClampSide, KeepsEverySideWithinLimits)
{
    EXPECT_EQ(clampSide(0.0), 1);
    EXPECT_EQ(clampSide(-1e300), 1);
    // NaN compares false with both limits, so a plain check against them would let it through to
    // an int conversion, which is undefined.
    EXPECT_EQ(clampSide(std::nan("")), 1);
    EXPECT_EQ(clampSide(1e300), 16000);
    EXPECT_EQ(clampSide(16000.0), 16000);
    EXPECT_EQ(clampSide(37.0), 37);
}

// A window with a scripted resize question, on an image of the given size.
class ResizeCommand : public ::testing::Test {
protected:
    void SetUp() override { form.tuval()->YeniBos(4, 3); }

    // Declared before the form, so the scripted dialogs are in place when the window is built and
    // outlive it.
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
};

TEST_F(ResizeCommand, AsksWithCurrentSizeAndRecordsOneUndoStep)
{
    form.tuval()->YeniBos(800, 600);
    dialogs->answerInputQuery({ "50%", "" });
    form.MiBoyutlandir(nullptr);

    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& question = dialogs->asked()[0];
    EXPECT_EQ(question.kind, DialogKind::InputQuery);
    EXPECT_EQ(question.caption, QStringLiteral("Boyutlandır"));
    EXPECT_EQ(question.prompts,
        QStringList({ QStringLiteral("Genişlik (piksel ya da %)"),
            QStringLiteral("Yükseklik (piksel ya da %; boş = oranı koru)") }));
    EXPECT_EQ(question.values, QStringList({ "800", "600" }));

    EXPECT_EQ(form.tuval()->Vodra().Width(), 400);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 300);
    EXPECT_EQ(form.tuval()->undoCount(), 1);
    EXPECT_TRUE(form.tuval()->DegistiMi());
    form.tuval()->GeriAl();
    EXPECT_EQ(form.tuval()->Vodra().Width(), 800);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 600);
}

TEST_F(ResizeCommand, SameSizeStillResamplesAsOneUndoStep)
{
    // Neither answer is a number, so the size stays 4 x 3; the undo step shows that an equal size
    // is not treated as a cancel.
    dialogs->answerInputQuery({ "abc", "abc" });
    form.MiBoyutlandir(nullptr);
    EXPECT_EQ(form.tuval()->Vodra().Width(), 4);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 3);
    EXPECT_EQ(form.tuval()->undoCount(), 1);
}

TEST_F(ResizeCommand, ResultIsTheBilinearResample)
{
    auto image = BitmapFromRows({ { 0x000000, 0xFFFFFF }, { 0xFF0000, 0x0000FF } });
    // The canvas gets a copy, so image still holds the original pixels for the expected result
    // below.
    form.tuval()->ResmiAta(BitmapKopya(*image));
    dialogs->answerInputQuery({ "5", "3" });
    form.MiBoyutlandir(nullptr);
    // The window is held to what Boyutlandir gives when called directly, so a change in the
    // resampling itself passes here while the two agree.
    auto expected = Boyutlandir(*image, 5, 3);
    EXPECT_TRUE(CompareBitmaps(form.tuval()->Vodra(), *expected, 0, "resize_window"));
}

TEST_F(ResizeCommand, CancelChangesNothing)
{
    dialogs->cancelInputQuery();
    form.MiBoyutlandir(nullptr);
    EXPECT_EQ(form.tuval()->Vodra().Width(), 4);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 3);
    EXPECT_EQ(form.tuval()->undoCount(), 0);
    EXPECT_FALSE(form.tuval()->DegistiMi());
}

TEST_F(ResizeCommand, FloatingSelectionIsResizedWithTheImage)
{
    form.tuval()->YeniBos(20, 10);
    auto red = BosBitmap(10, 10, clRed);
    clipboard().SetBitmap(*red);
    form.tuval()->Yapistir();
    ASSERT_NE(form.tuval()->SecimBmp(), nullptr);

    dialogs->answerInputQuery({ "200%", "" });
    form.MiBoyutlandir(nullptr);

    const TBitmap& image = form.tuval()->Vodra();
    ASSERT_EQ(image.Width(), 40);
    ASSERT_EQ(image.Height(), 20);
    EXPECT_EQ(form.tuval()->SecimBmp(), nullptr);
    EXPECT_EQ(RgbAt(image, 5, 5), 0xFF0000u);
    // Doubling widens the red square from 10 to 20 pixels, so x = 5 is inside it, while x = 35,
    // about 17 before the resize, is on the white ground.
    EXPECT_EQ(RgbAt(image, 35, 10), 0xFFFFFFu);
    // Paste and resize: two steps back to the blank 20 x 10 image.
    EXPECT_EQ(form.tuval()->undoCount(), 2);
}

} // namespace
