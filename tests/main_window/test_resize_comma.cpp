// SPDX-License-Identifier: GPL-3.0-or-later
// Resize percentages under a user locale whose decimal separator is a comma (Turkish).
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_ana_boyut.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// The user's regional settings: Turkish, decimal comma.
class ResizeUnderCommaLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(ResizeUnderCommaLocale, DecimalCommaPercentages)
{
    EXPECT_EQ(resizeTargetFrom(200, 200, QStringLiteral("50,5%"), QStringLiteral("50,5%")),
        (ImageSize { 101, 101 }));
    EXPECT_EQ(
        resizeTargetFrom(200, 100, QStringLiteral("12,5%"), QString()), (ImageSize { 25, 12 }));
    // A point is no decimal separator here: the percentage falls back to 100.
    EXPECT_EQ(resizeTargetFrom(200, 100, QStringLiteral("50.5%"), QStringLiteral("50%")),
        (ImageSize { 200, 50 }));
    // The Turkish form with the sign first takes the comma, and a point too.
    EXPECT_EQ(resizeTargetFrom(200, 200, QStringLiteral("%50,5"), QStringLiteral("%50.5")),
        (ImageSize { 101, 101 }));
}

TEST_F(ResizeUnderCommaLocale, TheWindowCommandReadsTheComma)
{
    auto dialogs = ScriptedDialogs::install();
    TAnaForm form;
    form.tuval()->YeniBos(200, 200);
    dialogs->answerInputQuery({ QStringLiteral("50,5%"), QStringLiteral("50,5%") });
    form.MiBoyutlandir(nullptr);
    EXPECT_EQ(form.tuval()->Vodra().Width(), 101);
    EXPECT_EQ(form.tuval()->Vodra().Height(), 101);
    dialogs->answerInputQuery({ QStringLiteral("%50"), QString() });
    form.MiBoyutlandir(nullptr);
    EXPECT_EQ(form.tuval()->Vodra().Width(), 50); // 50.5 to even
    EXPECT_EQ(form.tuval()->Vodra().Height(), 50);
}

} // namespace
