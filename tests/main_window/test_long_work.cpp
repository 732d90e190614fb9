// SPDX-License-Identifier: GPL-3.0-or-later
// Long opens and saves with the window live: a slow byte source (the worker waits at its reports
// as on a slow disk), the progress bar with the share done, the user's input held and delivered
// afterwards in order, Esc stopping an open or a save without a trace, and a failure mid-way
// reported as any other.
#include "bitmap_compare.h"
#include "platform_picture.h"
#include "platform_progress.h"
#include "shown_form.h"
#include "u_vodra_islem.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A slow disk: every report waits a little, and the first report past `stopAt` waits until the
// test lets it go; the shares reported are kept.
class SlowSource {
public:
    explicit SlowSource(double holdAt = 2.0)
        : holdAt(holdAt)
    {
        setProgressObserver([this](WorkProgress& progress) { pass(progress); });
    }
    // Only once the work has ended.
    ~SlowSource() { setProgressObserver({}); }
    SlowSource(const SlowSource&) = delete;
    SlowSource& operator=(const SlowSource&) = delete;

    bool holding() const { return held; }
    void release() { released = true; }
    std::vector<double> shares() const
    {
        const std::lock_guard lock(mutex);
        return seen;
    }

private:
    void pass(WorkProgress& progress)
    {
        {
            const std::lock_guard lock(mutex);
            seen.push_back(progress.share());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (progress.share() < holdAt || released)
            return;
        held = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held = false;
    }

    double holdAt;
    std::atomic<bool> held { false };
    std::atomic<bool> released { false };
    mutable std::mutex mutex;
    std::vector<double> seen;
};

// Smooth colours with noise: a PNG of some megabytes, many buffers to read.
std::unique_ptr<TBitmap> noisyPicture(int width, int height)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(width, height);
    std::uint32_t noise = 99;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            row[x] = 0xFF000000u | (std::uint32_t(x & 0xFF) << 16) | ((noise >> 16) & 0xFFFF);
        }
    }
    return bitmap;
}

void savePng(const TBitmap& bitmap, const QString& path)
{
    TPngImage png;
    png.Assign(bitmap);
    png.SaveToFile(path);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Counts the events of one type a widget receives.
class EventCounter : public QObject {
public:
    EventCounter(QWidget* widget, QEvent::Type type)
        : type(type)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }

private:
    QEvent::Type type;
};

class LongWork : public ShownForm {
protected:
    void SetUp() override
    {
        // No settings (the recent list): the file goes before the window, which reads it once.
        QFile::remove(
            QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vodra", "Vodra").fileName());
        ShownForm::SetUp();
        big = folder.filePath("buyuk.png");
        savePng(*noisyPicture(1500, 1000), big);
    }
    // Runs during the next command's wait, in its event loop.
    static void meanwhile(std::function<void()> steps) { QTimer::singleShot(0, std::move(steps)); }
    QWindow* window() const { return form->windowHandle(); }
    // A window started with picture on its command line, shown.
    static std::unique_ptr<TAnaForm> startedWith(const QString& picture)
    {
        auto started = std::make_unique<TAnaForm>(QStringList { picture });
        started->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(started.get()));
        return started;
    }
    // During the next command's wait: Esc once the slow source holds the work, then on.
    void escOnceHeld(SlowSource& slow) const
    {
        meanwhile([this, &slow] {
            QTRY_VERIFY(slow.holding());
            QTest::keyClick(window(), Qt::Key_Escape);
            slow.release();
        });
    }

    QTemporaryDir folder;
    QString big;
};

TEST_F(LongWork, AnOpenShowsTheShareDoneInTurkishStyleAndTheDocumentOnlyAtTheEnd)
{
    SlowSource slow(0.5);
    std::vector<int> values;
    QObject::connect(form->progressBar(), &QProgressBar::valueChanged,
        [&values](int value) { values.push_back(value); });
    bool checked = false;
    meanwhile([&] {
        QTRY_VERIFY(slow.holding());
        QTRY_VERIFY_WITH_TIMEOUT(form->progressBar()->isVisible(), 10000);
        // The bar may have shown at a tick before the read reached the hold.
        QTRY_VERIFY(form->progressBar()->value() >= 50);
        EXPECT_EQ(form->progressBar()->text(),
            QStringLiteral("%") + QString::number(form->progressBar()->value()));
        EXPECT_EQ(tuval().Vodra().Width(), 800) << "the document changes only at the end";
        EXPECT_EQ(form->windowTitle(), "Adsız - Vodra");
        checked = true;
        slow.release();
    });
    EXPECT_TRUE(form->DosyaAc(big));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(form->progressBar()->isVisible());
    EXPECT_EQ(tuval().Vodra().Width(), 1500);
    EXPECT_EQ(form->windowTitle(), "buyuk.png - Vodra");
    const std::vector<double> shares = slow.shares();
    ASSERT_GE(shares.size(), 10u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST_F(LongWork, ShortWorkShowsNoBar)
{
    const QString small = folder.filePath("kucuk.png");
    savePng(*noisyPicture(30, 20), small);
    EventCounter bar(form->progressBar(), QEvent::Show);
    ASSERT_TRUE(form->DosyaAc(small));
    ASSERT_TRUE(form->DosyaKaydet(folder.filePath("kopya.png")));
    EXPECT_EQ(bar.count, 0);
}

TEST_F(LongWork, EscStopsAnOpenAndLeavesTheDocumentTheFileAndTheRecentListAsTheyWere)
{
    tuval().YeniBos(40, 30);
    tuval().SetDegistiMi(true);
    SlowSource slow(0.3);
    escOnceHeld(slow);
    EXPECT_FALSE(form->DosyaAc(big));
    EXPECT_EQ(tuval().Vodra().Width(), 40);
    EXPECT_TRUE(tuval().DegistiMi());
    EXPECT_TRUE(form->dosya().isEmpty());
    EXPECT_TRUE(form->recentFiles().isEmpty());
    EXPECT_TRUE(dialogs->asked().empty()) << "a stop is no failure: no message box";
    EXPECT_TRUE(form->workMessage()->isVisible());
    EXPECT_EQ(form->workMessage()->text(), "İptal edildi");
    EXPECT_LT(slow.shares().back(), 0.9) << "the read went on after Esc";
}

TEST_F(LongWork, AStoppedOpenOfARecentPictureKeepsItInTheList)
{
    ASSERT_TRUE(form->DosyaAc(big));
    tuval().YeniBos(40, 30);
    SlowSource slow(0.3);
    escOnceHeld(slow);
    form->MiSonAcilan(QFileInfo(big).absoluteFilePath());
    EXPECT_EQ(tuval().Vodra().Width(), 40);
    EXPECT_EQ(form->recentFiles(), QStringList { QFileInfo(big).absoluteFilePath() });
}

TEST_F(LongWork, EscStopsASaveAndLeavesTheOldFileAndNoTemporary)
{
    const QString target = folder.filePath("kayit.png");
    writeFile(target, "the old picture");
    tuval().ResmiAta(noisyPicture(1500, 1000));
    tuval().SetDegistiMi(true);
    const QStringList before = entriesOf(folder.path());
    SlowSource slow(0.3);
    escOnceHeld(slow);
    EXPECT_FALSE(form->DosyaKaydet(target));
    EXPECT_EQ(contentOf(target), QByteArray("the old picture"));
    EXPECT_EQ(entriesOf(folder.path()), before);
    EXPECT_TRUE(tuval().DegistiMi());
    EXPECT_TRUE(form->dosya().isEmpty());
    EXPECT_TRUE(dialogs->asked().empty());
    EXPECT_EQ(form->workMessage()->text(), "İptal edildi");
}

TEST_F(LongWork, AFileThatBreaksMidwayIsReportedAsAnyFailedOpen)
{
    const QString cut = folder.filePath("yarim.png");
    const QByteArray whole = contentOf(big);
    writeFile(cut, whole.left(whole.size() / 2));
    SlowSource slow;
    EXPECT_FALSE(form->DosyaAc(cut));
    EXPECT_GE(slow.shares().size(), 5u) << "it failed midway, not at once";
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].flags, MB_ICONERROR);
    EXPECT_TRUE(dialogs->asked()[0].text.startsWith("Açılamadı: " + cut + "\r\n"))
        << dialogs->asked()[0].text.toStdString();
    EXPECT_EQ(tuval().Vodra().Width(), 800);
    EXPECT_FALSE(form->workMessage()->isVisible());
}

// Keys (a shortcut among them) and a click meant for the window wait for the work and then
// arrive in the order they were given.
TEST_F(LongWork, InputDuringAnOpenIsHeldAndDeliveredAfterwardsInOrder)
{
    SlowSource slow(0.3);
    int clicks = 0;
    QObject::connect(form->aracDugme(arSilgi), &QToolButton::clicked, [&clicks] { ++clicks; });
    meanwhile([&] {
        QTRY_VERIFY(slow.holding());
        QTest::keyClick(window(), 'L');
        QToolButton* eraser = form->aracDugme(arSilgi);
        QTest::mouseClick(
            window(), Qt::LeftButton, {}, eraser->mapTo(form.get(), eraser->rect().center()));
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier); // Tümünü seç
        QApplication::processEvents();
        EXPECT_EQ(tuval().Arac(), arKalem) << "a key went through";
        EXPECT_FALSE(tuval().SecimVar()) << "a shortcut went through";
        EXPECT_EQ(clicks, 0) << "a click went through";
        slow.release();
    });
    ASSERT_TRUE(form->DosyaAc(big));
    EXPECT_EQ(tuval().Arac(), arKalem) << "nothing arrives before the caller has heard";
    QApplication::processEvents();
    // The click on the eraser came before the shortcut, which would otherwise have lost its
    // selection to the change of tool; the selection is of the picture opened.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(tuval().Arac(), arSecim);
    EXPECT_EQ(tuval().Secim().Right, 1500);
    EXPECT_EQ(tuval().Secim().Bottom, 1000);
}

TEST_F(LongWork, ThePictureOnTheCommandLineComesAfterTheWindowAndEscStopsIt)
{
    SlowSource slow(0.3);
    const std::unique_ptr<TAnaForm> owned = startedWith(big);
    TAnaForm& started = *owned;
    EXPECT_TRUE(started.workRunning());
    EXPECT_EQ(started.windowTitle(), "Adsız - Vodra");
    EXPECT_EQ(started.tuval()->Vodra().Width(), 800);
    QTRY_VERIFY(slow.holding());
    QTRY_VERIFY_WITH_TIMEOUT(started.progressBar()->isVisible(), 10000);
    QTest::keyClick(started.windowHandle(), Qt::Key_Escape);
    slow.release();
    QTRY_VERIFY(!started.workRunning());
    EXPECT_EQ(started.tuval()->Vodra().Width(), 800);
    EXPECT_EQ(started.windowTitle(), "Adsız - Vodra");
    EXPECT_EQ(started.workMessage()->text(), "İptal edildi");
    EXPECT_FALSE(started.progressBar()->isVisible());
    EXPECT_TRUE(started.recentFiles().isEmpty());
}

TEST_F(LongWork, ClosingTheWindowDuringAnOpenWaitsForIt)
{
    SlowSource slow(0.3);
    const std::unique_ptr<TAnaForm> owned = startedWith(big);
    TAnaForm& started = *owned;
    QTRY_VERIFY(slow.holding());
    QCloseEvent close;
    QApplication::sendEvent(started.windowHandle(), &close);
    EXPECT_TRUE(started.isVisible()) << "the close waits";
    slow.release();
    QTRY_VERIFY(!started.isVisible());
    EXPECT_EQ(started.tuval()->Vodra().Width(), 1500);
}

} // namespace

namespace {

// A whole-picture operation on a large picture, slowed at its reports: the bar shows past
// 0.4 s, the window goes on painting (an exposed canvas is repainted meanwhile), a key pressed
// meanwhile arrives only afterwards.
TEST_F(LongWork, AWholePictureOperationShowsItsProgressAndHoldsInput)
{
    tuval().ResmiAta(noisyPicture(2000, 2000));
    const std::unique_ptr<TBitmap> expected = BitmapKopya(tuval().Vodra());
    TersRenk(*expected);
    EventCounter paints(&tuval(), QEvent::Paint);
    bool keySent = false, keyHeld = false, exposed = false, bar = false;
    int paintsWhileBusy = 0;
    QString text;
    setProgressObserver([&](WorkProgress& progress) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        if (!keySent && progress.share() >= 0.3) {
            keySent = true;
            QTest::keyClick(window(), 'B');
            keyHeld = tuval().Arac() == arKalem;
        }
        if (!form->progressBar()->isVisible())
            return;
        bar = true;
        text = form->progressBar()->text();
        if (!exposed) {
            exposed = true;
            paints.count = 0;
            tuval().update();
        }
        paintsWhileBusy = paints.count;
    });
    form->MiTersRenk(nullptr);
    setProgressObserver({});
    EXPECT_TRUE(bar) << "no bar in 63 reports of 15 ms";
    EXPECT_TRUE(text.startsWith('%')) << text.toStdString();
    EXPECT_GE(paintsWhileBusy, 1) << "the canvas was not repainted during the operation";
    EXPECT_TRUE(keyHeld);
    EXPECT_FALSE(form->progressBar()->isVisible());
    EXPECT_TRUE(SameWords(tuval().Vodra(), *expected));
    EXPECT_EQ(tuval().undoCount(), 1);
    QApplication::processEvents();
    EXPECT_EQ(tuval().Arac(), arFirca) << "the key arrives once the operation has ended";
}

} // namespace

namespace {

// The real message box: the key that closes it reaches it, held input or not.
TEST_F(LongWork, APictureThatDoesNotOpenAtStartUpIsReportedWithTheInputFree)
{
    const QString bad = folder.filePath("bozuk.png");
    writeFile(bad, "not a picture");
    std::unique_ptr<Dialogs> scripted = setDialogs(makeQtDialogs());
    QString text;
    bool closed = false;
    int ticksSinceEnter = -1; // the box answered with Enter that many ticks ago
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (ticksSinceEnter < 0) {
            if (!box || !box->isVisible())
                return;
            text = box->text();
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            ticksSinceEnter = 0;
        } else if (!box) {
            closed = true;
            answer.stop();
        } else if (++ticksSinceEnter == 25) {
            box->done(0); // Enter was held: the box would never go
            answer.stop();
        }
    });
    answer.start(20);
    {
        const std::unique_ptr<TAnaForm> started = startedWith(bad);
        QTRY_VERIFY_WITH_TIMEOUT(!answer.isActive(), 10000);
        EXPECT_FALSE(started->workRunning());
    }
    setDialogs(std::move(scripted));
    EXPECT_TRUE(text.startsWith("Açılamadı: " + bad)) << text.toStdString();
    EXPECT_TRUE(closed) << "Enter did not reach the message box";
}

} // namespace
