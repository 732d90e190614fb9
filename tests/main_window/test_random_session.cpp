// SPDX-License-Identifier: GPL-3.0-or-later
// A seeded random session in the real window: thousands of user actions through Qt's input (the
// tools on and off the image with either button, Shift and Ctrl, tool buttons and letters, Esc,
// thickness and mode buttons, the palette, menus and shortcuts, the clipboard, transforms, crop,
// resize with scripted answers, undo and redo, zoom and scrolling with the wheel). After every
// action the invariants hold: at most 30 undo steps in both lists together, the canvas exactly
// image size x zoom (or the blocks of a zoomed-out view), an image of at least 1 x 1, no error
// report.
//
// The session runs in rounds of at most 30 undoable edits (every third round runs past the limit
// instead). A round ends by committing the selection (Esc), undoing everything, which must give
// back the image the round began with, and redoing as many steps, which must give back its end;
// saving and reopening the picture then starts the next round with a fresh history.
// Each seed is printed; VODRA_RANDOM_SEED=<n> runs that seed alone to reproduce a failure.
#include "bitmap_compare.h"
#include "shown_form.h"
#include "u_vodra_islem.h"
#include "widget_mouse.h"

#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t SEEDS[] = { 1, 2, 3, 4, 5, 6 };
constexpr int ACTIONS_PER_SEED = 600;
constexpr int ROUND_ACTIONS = 45; // at most, besides the 30-step limit
constexpr int LONG_ROUND_ACTIONS = 90;
constexpr std::size_t RECENT = 12; // actions shown when an invariant breaks

// mt19937 is the same sequence everywhere; the standard distributions are not.
class Dice {
public:
    explicit Dice(std::uint32_t seed)
        : engine(seed)
    {
    }
    int below(int n) { return int(engine() % std::uint32_t(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool percent(int p) { return below(100) < p; }

private:
    std::mt19937 engine;
};

std::string text(const QString& s) { return s.toStdString(); }

class RandomSession : public ShownForm {
protected:
    using Action = void (RandomSession::*)();
    struct Choice {
        int weight;
        Action action;
    };

    void runSeed(std::uint32_t seed)
    {
        std::printf("[ random session ] seed %u, %d actions\n", seed, ACTIONS_PER_SEED);
        std::fflush(stdout);
        dice = Dice(seed);
        recent.clear();
        startSeed();
        int done = 0;
        int rounds = 0;
        int deepest = 0;
        while (done < ACTIONS_PER_SEED && !HasFailure()) {
            // Every third round runs past the 30-step limit and is not undone to its start.
            const bool pastTheLimit = rounds % 3 == 2;
            const std::unique_ptr<TBitmap> start = BitmapKopya(tuval().Vodra());
            for (int n = 0;
                 n < (pastTheLimit ? LONG_ROUND_ACTIONS : ROUND_ACTIONS) && done < ACTIONS_PER_SEED
                 && !HasFailure() && (pastTheLimit || tuval().undoCount() < GERI_AL_SINIRI);
                 ++n, ++done) {
                act();
                checkInvariants();
                deepest = std::max(deepest, tuval().undoCount());
            }
            if (!HasFailure())
                endRound(pastTheLimit ? nullptr : start.get());
            ++rounds;
        }
        if (HasFailure()) {
            std::string last;
            for (const std::string& a : recent)
                last += "\n  " + a;
            ADD_FAILURE() << "seed " << seed << " (VODRA_RANDOM_SEED=" << seed
                          << " reproduces it), after " << done
                          << " actions; the last ones:" << last;
        }
        actionsRun += done;
        std::printf("[ random session ] seed %u: %d actions in %d rounds, up to %d undo steps\n",
            seed, done, rounds, deepest);
    }

    int actionsRun = 0;

private:
    // ---- the session ---------------------------------------------------------------------------

    void startSeed()
    {
        const int w = dice.between(40, 120);
        const int h = dice.between(30, 90);
        auto image = BosBitmap(w, h, clWhite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->Canvas().SetPixel(x, y, RGBColor(dice.below(256), dice.below(256), 255));
        tuval().ResmiAta(std::move(image));
        choose(QStringLiteral("&Gerçek boyut (%100)"));
        QTest::mouseClick(form->aracDugme(arKalem), Qt::LeftButton);
        QApplication::clipboard()->clear();
        dialogs->clearLog();
    }

    void act()
    {
        static const Choice choices[] = {
            { 34, &RandomSession::gesture },
            { 8, &RandomSession::toolButton },
            { 5, &RandomSession::toolKey },
            { 3, &RandomSession::escape },
            { 3, &RandomSession::thicknessOrMode },
            { 3, &RandomSession::palette },
            { 7, &RandomSession::undo },
            { 4, &RandomSession::redo },
            { 9, &RandomSession::editCommand },
            { 2, &RandomSession::foreignClipboard },
            { 10, &RandomSession::imageCommand },
            { 3, &RandomSession::resize },
            { 4, &RandomSession::zoomCommand },
            { 5, &RandomSession::wheel },
        };
        int total = 0;
        for (const Choice& c : choices)
            total += c.weight;
        int roll = dice.below(total);
        for (const Choice& c : choices) {
            if (roll < c.weight) {
                (this->*c.action)();
                break;
            }
            roll -= c.weight;
        }
        QApplication::processEvents(); // the window repaints what changed
    }

    void note(const std::string& what)
    {
        recent.push_back(what);
        if (recent.size() > RECENT)
            recent.pop_front();
    }

    void checkInvariants()
    {
        const TVodraTuval& c = tuval();
        SCOPED_TRACE(recent.empty() ? std::string() : recent.back());
        EXPECT_LE(c.undoCount() + c.redoCount(), GERI_AL_SINIRI) << "history steps";
        EXPECT_GE(c.Vodra().Width(), 1);
        EXPECT_GE(c.Vodra().Height(), 1);
        // Zoomed out, each control pixel shows a block of divisor x divisor image pixels.
        const int d = c.reducedDivisor();
        const auto shown = [&](int side) { return d > 1 ? (side + d - 1) / d : side * c.Zum(); };
        EXPECT_EQ(c.width(), shown(c.Vodra().Width())) << "canvas width at " << c.zoomScale();
        EXPECT_EQ(c.height(), shown(c.Vodra().Height())) << "canvas height at " << c.zoomScale();
        EXPECT_EQ(c.Onizleme(), nullptr) << "a shape preview outlived its drag";
        if (const TBitmap* floating = c.SecimBmp()) {
            EXPECT_EQ(c.redoCount(), 0) << "redo steps while a selection floats";
            EXPECT_EQ(c.Secim().Width(), floating->Width());
            EXPECT_EQ(c.Secim().Height(), floating->Height());
        }
        for (const AskedDialog& box : dialogs->asked(DialogKind::MessageBox))
            ADD_FAILURE() << "error report: " << text(box.text);
        dialogs->clearLog();
    }

    // Commits the selection, undoes the round back to start and redoes it (unless start is null),
    // then saves and reopens the picture.
    void endRound(const TBitmap* start)
    {
        key(Qt::Key_Escape);
        const std::unique_ptr<TBitmap> end = BitmapKopya(tuval().Vodra());
        if (start)
            undoAndRedoTheRound(*start, *end);
        reopen(*end);
    }

    void undoAndRedoTheRound(const TBitmap& start, const TBitmap& end)
    {
        int undone = 0;
        for (; undone <= GERI_AL_SINIRI && tuval().GeriAlinabilir(); ++undone)
            run(UNDO);
        ASSERT_FALSE(tuval().GeriAlinabilir());
        ASSERT_TRUE(CompareBitmaps(tuval().Vodra(), start, 0, "round_undone"))
            << "undoing everything did not give back the round's start";
        for (int i = 0; i < undone; ++i)
            run(REDO);
        ASSERT_TRUE(CompareBitmaps(tuval().Vodra(), end, 0, "round_redone"))
            << "redoing as many steps did not give back the round's end";
        note("round end: undo all, redo as many");
    }

    void reopen(const TBitmap& end)
    {
        const QString path = folder.filePath(QStringLiteral("oturum.bmp"));
        dialogs->answerSaveFile(path);
        choose(QStringLiteral("&Farklı kaydet..."));
        dialogs->answerOpenFile(path);
        choose(QStringLiteral("&Aç..."));
        ASSERT_EQ(tuval().undoCount(), 0) << "the reopened picture has a history";
        ASSERT_TRUE(CompareBitmaps(tuval().Vodra(), end, 0, "round_reopened"));
        checkInvariants();
        note("round end: save and reopen");
    }

    // ---- input ---------------------------------------------------------------------------------

    static constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

    void key(int code, Qt::KeyboardModifiers mods = {})
    {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != form.get())
            target = form.get();
        QTest::keyClick(target, Qt::Key(code), mods);
    }

    // A control point over the image or up to ten image pixels beside it, anywhere in a pixel
    // (zoomed out: the control pixel showing that image pixel).
    QPoint canvasPoint()
    {
        const int z = tuval().Zum();
        const int d = tuval().reducedDivisor();
        const int x = dice.between(-10, tuval().Vodra().Width() + 10);
        const int y = dice.between(-10, tuval().Vodra().Height() + 10);
        if (d > 1)
            return QPoint(x / d, y / d);
        return QPoint(x * z + dice.below(z), y * z + dice.below(z));
    }

    static std::string at(QPoint p)
    {
        return "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
    }

    // ---- actions -------------------------------------------------------------------------------

    // Press, a few moves, release, with the current tool.
    void gesture()
    {
        const Qt::MouseButton button = dice.percent(80) ? Qt::LeftButton : Qt::RightButton;
        Qt::KeyboardModifiers mods;
        if (dice.percent(15))
            mods |= Qt::ShiftModifier;
        if (dice.percent(15))
            mods |= Qt::ControlModifier;
        const TArac tool = tuval().Arac();
        std::string what = "gesture with tool " + std::to_string(tool)
            + (button == Qt::LeftButton ? " left" : " right")
            + (mods & Qt::ShiftModifier ? " shift" : "")
            + (mods & Qt::ControlModifier ? " ctrl" : "");
        if (tool == arMetin) {
            if (dice.percent(70)) {
                dialogs->answerInputQuery({ QStringLiteral("Ab") });
                what += " text Ab";
            } else {
                dialogs->cancelInputQuery();
                what += " text cancelled";
            }
        }
        WidgetMouse mouse(&tuval());
        QPoint p = canvasPoint();
        what += " " + at(p);
        mouse.press(p, button, mods);
        for (int moves = dice.below(5); moves > 0; --moves) {
            p = canvasPoint();
            what += " " + at(p);
            mouse.move(p, mods);
        }
        mouse.release(p, button, mods);
        note(what);
    }

    void toolButton()
    {
        const int tool = dice.below(ARAC_SAYISI);
        QTest::mouseClick(form->aracDugme(tool), Qt::LeftButton);
        note("tool button " + std::to_string(tool));
    }

    void toolKey()
    {
        static const int letters[] = { 'P', 'B', 'E', 'L', 'R', 'O', 'F', 'T', 'I', 'S' };
        const int letter = letters[dice.below(int(std::size(letters)))];
        key(letter);
        note(std::string("key ") + char(letter));
    }

    void escape()
    {
        key(Qt::Key_Escape);
        note("Esc");
    }

    void thicknessOrMode()
    {
        if (dice.percent(50)) {
            const int i = dice.below(4);
            QTest::mouseClick(form->kalinlikDugme(i), Qt::LeftButton);
            note("thickness button " + std::to_string(i));
        } else {
            const int i = dice.below(3);
            QTest::mouseClick(form->kipDugme(i), Qt::LeftButton);
            note("mode button " + std::to_string(i));
        }
    }

    // A press anywhere on the palette strip: a cell gives a colour, elsewhere nothing.
    void palette()
    {
        const QPoint p(dice.below(form->palet()->width()), dice.below(form->palet()->height()));
        const Qt::MouseButton button = dice.percent(70) ? Qt::LeftButton : Qt::RightButton;
        WidgetMouse mouse(form->palet());
        mouse.press(p, button);
        mouse.release(p, button);
        note("palette " + at(p) + (button == Qt::LeftButton ? " left" : " right"));
    }

    // A menu item, by the menu or by its shortcut.
    struct Command {
        const char* caption;
        int key;
        Qt::KeyboardModifiers mods;
    };
    static constexpr Command UNDO { "&Geri al", Qt::Key_Z, ctrl };
    static constexpr Command REDO { "&Yinele", Qt::Key_Y, ctrl };

    void run(const Command& command)
    {
        if (dice.percent(50)) {
            choose(QString::fromUtf8(command.caption));
            note(std::string("menu ") + command.caption);
        } else {
            key(command.key, command.mods);
            note(std::string("shortcut of ") + command.caption);
        }
    }

    void undo() { run(UNDO); }
    void redo() { run(REDO); }

    void editCommand()
    {
        static const Command commands[] = {
            { "&Kes", Qt::Key_X, ctrl },
            { "K&opyala", Qt::Key_C, ctrl },
            { "&Yapıştır", Qt::Key_V, ctrl },
            { "&Seçimi sil", Qt::Key_Delete, {} },
            { "&Tümünü seç", Qt::Key_A, ctrl },
        };
        run(commands[dice.below(int(std::size(commands)))]);
    }

    // What another program leaves on the clipboard: a picture, larger than the image at times,
    // or text, which paste ignores.
    void foreignClipboard()
    {
        if (dice.percent(70)) {
            QImage image(dice.between(1, 150), dice.between(1, 110), QImage::Format_RGB32);
            image.fill(QColor(dice.below(256), dice.below(256), dice.below(256)));
            QApplication::clipboard()->setImage(image);
            note("clipboard: picture " + std::to_string(image.width()) + " x "
                + std::to_string(image.height()));
        } else {
            QApplication::clipboard()->setText(QStringLiteral("yazı"));
            note("clipboard: text");
        }
    }

    void imageCommand()
    {
        static const char* const captions[]
            = { "&Seçime kırp", "Sağa &döndür (90°)", "Sola d&öndür (90°)", "180° döndür",
                  "&Yatay çevir", "&Dikey çevir", "Renkleri &ters çevir", "&Gri tonlama" };
        const char* caption = captions[dice.below(int(std::size(captions)))];
        choose(QString::fromUtf8(caption));
        note(std::string("menu ") + caption);
    }

    // Sizes in pixels or per cent, an empty height that keeps the ratio, or Cancel; the image
    // stays small.
    void resize()
    {
        if (dice.percent(15)) {
            dialogs->cancelInputQuery();
            choose(QStringLiteral("&Boyutlandır..."));
            note("resize cancelled");
            return;
        }
        const QString width = dice.percent(30) ? QStringLiteral("%1%").arg(dice.between(10, 150))
                                               : QString::number(dice.between(1, 150));
        const QString height = dice.percent(25) ? QString() : QString::number(dice.between(1, 110));
        const bool wide = tuval().Vodra().Width() > 150 || tuval().Vodra().Height() > 150;
        const QStringList answer { wide ? QStringLiteral("60") : width, height };
        dialogs->answerInputQuery(answer);
        choose(QStringLiteral("&Boyutlandır..."));
        note("resize to '" + text(answer[0]) + "' x '" + text(answer[1]) + "'");
    }

    void zoomCommand()
    {
        static const char* const captions[]
            = { "&Yakınlaştır", "&Uzaklaştır", "&Gerçek boyut (%100)", "Pencereye sığdır" };
        const char* caption = captions[dice.below(int(std::size(captions)))];
        choose(QString::fromUtf8(caption));
        note(std::string("menu ") + caption);
    }

    // A notch of the wheel over the canvas: with Ctrl it zooms at the pointer, without it
    // scrolls, with Shift sideways.
    void wheel()
    {
        const QPoint p = canvasPoint();
        const int delta = dice.percent(50) ? 120 : -120;
        Qt::KeyboardModifiers mods;
        if (dice.percent(60))
            mods = Qt::ControlModifier;
        else if (dice.percent(30))
            mods = Qt::ShiftModifier;
        QWheelEvent event(QPointF(p), QPointF(tuval().mapToGlobal(p)), QPoint(), QPoint(0, delta),
            Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&tuval(), &event);
        note("wheel " + std::to_string(delta) + (mods & Qt::ControlModifier ? " ctrl" : "")
            + (mods & Qt::ShiftModifier ? " shift" : "") + " at " + at(p));
    }

    Dice dice { 0 };
    std::deque<std::string> recent;
    QTemporaryDir folder;
};

std::vector<std::uint32_t> seedsToRun()
{
    bool given = false;
    const std::uint32_t seed = qEnvironmentVariableIntValue("VODRA_RANDOM_SEED", &given);
    if (given)
        return { seed };
    return { std::begin(SEEDS), std::end(SEEDS) };
}

TEST_F(RandomSession, InvariantsHoldAndEveryRoundUndoesToItsStart)
{
    for (const std::uint32_t seed : seedsToRun()) {
        runSeed(seed);
        if (HasFailure())
            break;
    }
    std::printf("[ random session ] %d actions in all\n", actionsRun);
    RecordProperty("actions", actionsRun);
}

} // namespace
