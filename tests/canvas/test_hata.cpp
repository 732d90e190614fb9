// SPDX-License-Identifier: GPL-3.0-or-later
// Errors raised inside a tool step (by the owner's handlers, by the clipboard) go to the default
// error report from the widget's own mouse handlers, so none unwinds through Qt, and a drag in
// progress ends there: the report's box takes the release, so it must not follow the pointer on.
#include "canvas_fixture.h"

#include "platform_clipboard.h"
#include "scripted_dialogs.h"

#include <functional>

namespace {

enum class Failing { none, imlec, degisim, renk };
enum class Step { press, move, release };

struct ErrorCase {
    const char* name;
    TArac tool;
    Failing handler; // throws once, while the event of `step` is handled
    Step step;
    int undo; // snapshots recorded by the gesture up to the failure
};

const ErrorCase errorCases[] = {
    { "pen_press_cursor_handler", arKalem, Failing::imlec, Step::press, 1 },
    { "brush_move_cursor_handler", arFirca, Failing::imlec, Step::move, 1 },
    { "line_move_cursor_handler", arCizgi, Failing::imlec, Step::move, 1 },
    { "rectangle_release_change_handler", arDikdortgen, Failing::degisim, Step::release, 1 },
    { "rubber_band_move_cursor_handler", arSecim, Failing::imlec, Step::move, 0 },
    { "fill_press_change_handler", arDolgu, Failing::degisim, Step::press, 1 },
    { "picker_press_colour_handler", arDamlalik, Failing::renk, Step::press, 0 },
};

const QString message = QStringLiteral("Bellek yetmedi");

class ToolErrorTest : public CanvasTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    Failing failing = Failing::none;

    ToolErrorTest()
    {
        failOnce(tuval.OnImlec, Failing::imlec);
        failOnce(tuval.OnDegisim, Failing::degisim);
        failOnce(tuval.OnRenkAlindi, Failing::renk);
    }
    void SetUp() override
    {
        start(patternBitmap(40, 30));
        tuval.SetKalinlik(2);
        tuval.SetRenk1(clRed);
    }
    // Sends one event with `handler` armed when it is the failing step.
    void send(Step step, const std::function<void()>& event)
    {
        const ErrorCase& c = GetParam();
        if (step == c.step)
            failing = c.handler;
        EXPECT_NO_THROW(event()) << "an error left the widget's mouse handler";
        failing = Failing::none;
    }

private:
    void failOnce(TNotifyEvent& event, Failing which)
    {
        TNotifyEvent counting = std::move(event);
        event = [this, counting, which](QObject* sender) {
            if (failing == which) {
                failing = Failing::none;
                throw PlatformError(ErrorKind::Unexpected, message);
            }
            counting(sender);
        };
    }
};

TEST_P(ToolErrorTest, ErrorIsReportedAndNoDragOutlivesIt)
{
    const ErrorCase& c = GetParam();
    tuval.SetArac(c.tool);
    auto dialogs = ScriptedDialogs::install();
    const Step steps[] = { Step::press, Step::move, Step::release };
    for (Step step : steps) {
        if (step == Step::press)
            send(step, [&] { press(5, 5); });
        else if (step == Step::move)
            send(step, [&] { move(12, 9); });
        else
            send(step, [&] { release(12, 9); });
        if (step == c.step)
            break;
    }

    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& report = dialogs->asked()[0];
    EXPECT_EQ(report.kind, DialogKind::MessageBox);
    EXPECT_EQ(report.caption, "Vodra");
    EXPECT_EQ(report.text, message);
    EXPECT_EQ(report.flags, MB_ICONERROR);
    EXPECT_EQ(tuval.Onizleme(), nullptr) << "no preview outlives the failed drag";
    EXPECT_EQ(tuval.undoCount(), c.undo);
    EXPECT_EQ(tuval.size(), QSize(40, 30));

    // The box took the release: moves that follow change nothing.
    const auto before = BitmapKopya(tuval.Vodra());
    const TRect secim = tuval.Secim();
    resetCounters();
    move(20, 15);
    move(30, 25);
    EXPECT_TRUE(CompareBitmaps(tuval.Vodra(), *before, 0, std::string(c.name)));
    EXPECT_EQ(tuval.Secim(), secim);
    EXPECT_EQ(tuval.Onizleme(), nullptr);
    EXPECT_EQ(degisim, 0);
    if (c.step != Step::release)
        release(30, 25);
    EXPECT_EQ(degisim, 0) << "a late release finds no drag to end";
}

INSTANTIATE_TEST_SUITE_P(Steps, ToolErrorTest, ::testing::ValuesIn(errorCases),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

class RefusingClipboard : public Clipboard {
public:
    bool HasBitmap() override { return false; }
    void SetBitmap(const TBitmap&) override
    {
        throw PlatformError(ErrorKind::Unexpected, QStringLiteral("pano meşgul"));
    }
    std::unique_ptr<TBitmap> GetBitmap() override { return nullptr; }
};

// An owner that copies the selection whenever the document changes, against a clipboard that
// refuses: the copy's error comes out of the release of a selection move.
TEST_F(CanvasTest, ClipboardErrorFromAReleaseIsReportedAndTheSelectionStaysUsable)
{
    start(patternBitmap(40, 30));
    tuval.SetArac(arSecim);
    drag(4, 4, 10, 8);
    auto previous = setClipboard(std::make_unique<RefusingClipboard>());
    auto dialogs = ScriptedDialogs::install();
    tuval.OnDegisim = [this](QObject*) { tuval.Kopyala(); };
    press(5, 5);
    move(15, 5);
    EXPECT_NO_THROW(release(15, 5)) << "an error left the widget's mouse handler";
    tuval.OnDegisim = nullptr;
    setClipboard(std::move(previous));

    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].text, "pano meşgul");
    EXPECT_EQ(dialogs->asked()[0].caption, "Vodra");
    EXPECT_EQ(dialogs->asked()[0].flags, MB_ICONERROR);
    EXPECT_EQ(tuval.Secim(), (TRect { 14, 4, 20, 8 }));
    move(25, 5);
    EXPECT_EQ(tuval.Secim(), (TRect { 14, 4, 20, 8 })) << "the move ended at the release";
    drag(15, 5, 16, 6);
    EXPECT_EQ(tuval.Secim(), (TRect { 15, 5, 21, 9 })) << "and the selection moves again";
    EXPECT_NE(tuval.SecimBmp(), nullptr);
    EXPECT_EQ(tuval.undoCount(), 1);
}

} // namespace
