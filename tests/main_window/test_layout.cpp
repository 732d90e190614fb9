// SPDX-License-Identifier: GPL-3.0-or-later
// The window as built at start-up: starting choices, every control's place, texts and colours,
// the window size for a work area, the button handlers and the command line.
#include "shown_form.h"

#include <QButtonGroup>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <functional>

namespace {

// ---- start state ---------------------------------------------------------------------------

using Layout = ShownForm;

// Walks each whole group, so a second pressed button fails as surely as an unpressed expected one,
// and the streamed index names the button. The canvas is asked separately because a pressed button
// and the canvas's setting are distinct states.
TEST_F(Layout, StartsWithPenTwoPixelsAndOutline)
{
    for (int i = 0; i < ARAC_SAYISI; ++i)
        EXPECT_EQ(form->aracDugme(i)->isChecked(), i == arKalem) << i;
    // Index 1 is the "2 px" button: the group stands for 1, 2, 4 and 8 pixels in that order.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(form->kalinlikDugme(j)->isChecked(), j == 1) << j;
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(form->kipDugme(j)->isChecked(), j == skCerceve) << j;
    EXPECT_EQ(form->kipDugme(skCerceve)->text(), "Çerçeve");
    EXPECT_EQ(tuval().Arac(), arKalem);
    EXPECT_EQ(tuval().Kalinlik(), 2);
    EXPECT_EQ(tuval().SekilKipi(), skCerceve);
}

TEST_F(Layout, StartsUntitledWithTheBlankImageInTheStatusBar)
{
    EXPECT_EQ(form->windowTitle(), "Adsız - Vodra");
    EXPECT_EQ(panel(0), "");
    EXPECT_EQ(panel(1), "800 × 600 piksel");
    EXPECT_EQ(panel(2), "%100");
    EXPECT_EQ(panel(3), "");
    EXPECT_EQ(form->dosya(), "");
    EXPECT_TRUE(dialogs->asked().empty());
}

TEST_F(Layout, UsesTheFirstInstalledInterfaceFontAtNinePoints)
{
    // This machine has Noto Sans (fonts-noto-core) and no Segoe UI.
    if (!QFontDatabase::families().contains("Noto Sans", Qt::CaseInsensitive)
        || QFontDatabase::families().contains("Segoe UI", Qt::CaseInsensitive))
        GTEST_SKIP() << "needs Noto Sans without Segoe UI";
    // The first check covers the choice of family. The following ones show that the choice reached
    // the window and a button inside it.
    EXPECT_EQ(TAnaForm::ArayuzYaziTipi(), "Noto Sans");
    EXPECT_EQ(form->font().family(), "Noto Sans");
    EXPECT_EQ(form->font().pointSize(), 9);
    EXPECT_EQ(form->kipDugme(0)->font().family(), "Noto Sans");
}

// ---- geometry, relative to each control's parent ----------------------------------------------

struct Place {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    std::string name;
    // A std::function because the lambdas capture their loop index, while the parent getters
    // capture nothing and fit a plain pointer. Both are getters and not widgets, because the list
    // is built before any fixture has made its window.
    std::function<QWidget*(const TAnaForm&)> widget;
    QWidget* (*parent)(const TAnaForm&);
    QRect rect;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const Place& value, std::ostream* os) { *os << value.name; }

QWidget* toolColumn(const TAnaForm& f) { return f.araclar(); }
QWidget* paletteStrip(const TAnaForm& f) { return f.paletPanel(); }

// Builds one entry per control, 22 in all: 11 tools, 4 thicknesses, 3 shape modes, 3 line ends and
// the palette. In the tool column each lower group starts 18 pixels below the top of its caption,
// for example 238 under the caption at 220, so moving a group means changing
// CaptionsOfTheToolColumn too.
std::vector<Place> places()
{
    std::vector<Place> all;
    // The order must follow the tool numbers, since the same index picks the name here and the
    // button in aracDugme.
    const char* tools[] = { "pen", "brush", "eraser", "line", "rectangle", "ellipse",
        "rounded_rectangle", "fill", "text", "picker", "selection" };
    // Keeps tools[i] within bounds: adding a tool without naming it here stops the build.
    static_assert(std::size(tools) == ARAC_SAYISI);
    // Two columns, 34 pixels apart both ways. Tool 7 falls in column 1, row 3, at (40, 108); tool
    // 10 stands alone in row 5 at (6, 176) and ends at 208, above the first caption.
    for (int i = 0; i < ARAC_SAYISI; ++i)
        all.push_back(
            { std::string("tool_") + tools[i], [i](const TAnaForm& f) { return f.aracDugme(i); },
                toolColumn, QRect(6 + 34 * (i % 2), 6 + 34 * (i / 2), 32, 32) });
    // The index is captured by value, because the lambda runs long after the loop has ended.
    for (int j = 0; j < 4; ++j)
        all.push_back({ "thickness_" + std::to_string(j),
            [j](const TAnaForm& f) { return f.kalinlikDugme(j); }, toolColumn,
            QRect(6, 238 + 24 * j, 66, 22) });
    for (int j = 0; j < 3; ++j)
        all.push_back(
            { "mode_" + std::to_string(j), [j](const TAnaForm& f) { return f.kipDugme(j); },
                toolColumn, QRect(6, 362 + 24 * j, 66, 22) });
    // The lowest group: its last button starts at 462 + 48 = 510 and ends at 532, which decides
    // how tall the column must be to show everything.
    for (int j = 0; j < 3; ++j)
        all.push_back(
            { "line_ends_" + std::to_string(j), [j](const TAnaForm& f) { return f.ucDugme(j); },
                toolColumn, QRect(6, 462 + 24 * j, 66, 22) });
    all.push_back({ "palette", [](const TAnaForm& f) { return f.palet(); }, paletteStrip,
        QRect(8, 8, 368, 42) });
    return all;
}

// Takes WithParamInterface and not TestWithParam, because ShownForm already brings the test base
// class and a second one would be ambiguous.
class LayoutPlace : public ShownForm, public ::testing::WithParamInterface<Place> { };

TEST_P(LayoutPlace, StandsWhereItBelongs)
{
    QWidget* widget = GetParam().widget(*form);
    // Must be an ASSERT: the checks below dereference the pointer.
    ASSERT_NE(widget, nullptr);
    // Geometry is relative to the parent, so the same rectangle inside another parent would be a
    // different place on the screen.
    EXPECT_EQ(widget->parentWidget(), GetParam().parent(*form));
    EXPECT_EQ(widget->geometry(), GetParam().rect);
    EXPECT_TRUE(widget->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Controls, LayoutPlace, ::testing::ValuesIn(places()),
    [](const auto& info) { return info.param.name; });

TEST_F(Layout, CaptionsOfTheToolColumn)
{
    // Keyed by text, so the order in which the labels were created does not matter. Only direct
    // children count, which leaves out a label nested inside another control.
    std::map<QString, QRect> labels;
    for (QLabel* label : form->araclar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        labels[label->text()] = label->geometry();
    // Counted before the lookups, because operator[] inserts an entry for a caption it does not
    // find. Such a caption then fails with an empty rectangle.
    EXPECT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels["Kalınlık"], QRect(6, 220, 66, 16));
    EXPECT_EQ(labels["Şekil"], QRect(6, 344, 66, 16));
    EXPECT_EQ(labels["Uç"], QRect(6, 444, 66, 16));
}

TEST_F(Layout, DockedStrips)
{
    // The strips are measured against the central widget and not the window, whose height also
    // includes the status bar.
    const QRect client = form->centralWidget()->rect();
    EXPECT_EQ(form->araclar()->width(), 76);
    EXPECT_EQ(form->araclar()->x(), 0);
    EXPECT_EQ(form->paletPanel()->height(), 56);
    EXPECT_EQ(form->paletPanel()->geometry(), QRect(0, client.height() - 56, client.width(), 56));
    // Tool column and scroll box share what is left above the palette strip.
    EXPECT_EQ(form->araclar()->geometry(), QRect(0, 0, 76, client.height() - 56));
    EXPECT_EQ(
        form->kaydirma()->geometry(), QRect(76, 0, client.width() - 76, client.height() - 56));
    // The status bar lies below the palette strip, across the window.
    const QRect status = form->durum()->geometry();
    // QRect::bottom() is top + height - 1, so a bar that starts directly below the central widget
    // has a top of bottom() + 1.
    EXPECT_GE(status.top(), form->centralWidget()->geometry().bottom());
    EXPECT_EQ(status.width(), form->width());
}

TEST_F(Layout, StatusPanelsHaveFixedWidths)
{
    const int widths[] = { 160, 160, 120, 300 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form->durumPaneli(i)->width(), widths[i]) << i;
        // Any depth of nesting within the status bar is accepted, not just a direct child.
        EXPECT_TRUE(form->durum()->isAncestorOf(form->durumPaneli(i))) << i;
    }
    // Fixes the order from left to right but leaves the gaps between the panels free.
    for (int i = 1; i < 4; ++i)
        EXPECT_GT(form->durumPaneli(i)->x(), form->durumPaneli(i - 1)->x()) << i;
}

TEST_F(Layout, TheToolColumnDoesNotScrollWhenItFits)
{
    QScrollArea* column = form->aracKaydirma();
    EXPECT_FALSE(column->verticalScrollBar()->isVisible());
    EXPECT_EQ(column->width(), 76);
    // Without a focus policy the scroll area takes the keyboard focus neither by Tab nor by a
    // click.
    EXPECT_EQ(column->focusPolicy(), Qt::NoFocus);
    expectToolColumnReachable(*form);
}

// A window as short as a 1600 x 1000 screen at two device pixels per pixel gives (760 x 480):
// the column scrolls, grows by its scroll bar, and "Dolgulu" and "Tam dolgu" stay in reach.
TEST_F(Layout, InAShortWindowTheToolColumnScrollsAndEveryButtonStaysReachable)
{
    form->resize(760, 480);
    // The new layout and the scroll bar's visibility may still be waiting in the event queue after
    // a resize, so they are settled before being read.
    QApplication::processEvents();
    QScrollArea* column = form->aracKaydirma();
    // A precondition: the last mode button ends at 410 + 22 = 432 and the line ends lie lower
    // still, so a column this short cannot show every button.
    ASSERT_LT(column->height(), 438);
    EXPECT_TRUE(column->verticalScrollBar()->isVisible());
    // The bar's width is added to the column and not taken from it, so the buttons keep their full
    // 76 pixels.
    EXPECT_EQ(column->width(), 76 + column->verticalScrollBar()->width());
    EXPECT_EQ(form->kaydirma()->x(), column->width()) << "the work area follows the column";
    expectToolColumnReachable(*form);
    EXPECT_EQ(tuval().SekilKipi(), skDolgu) << "the last button clicked is Tam dolgu";
    // Going back to a tall window shows that the bar and the extra width disappear again.
    form->resize(1000, 720);
    QApplication::processEvents();
    EXPECT_FALSE(column->verticalScrollBar()->isVisible());
    EXPECT_EQ(column->width(), 76);
}

TEST_F(Layout, CanvasSitsEightPixelsIntoTheScrolledArea)
{
    EXPECT_EQ(form->tuval()->pos(), QPoint(8, 8));
    EXPECT_EQ(form->tuval()->size(), QSize(800, 600));
    EXPECT_EQ(canvasOrigin(), QPoint(8, 8));
    EXPECT_EQ(form->tuval()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(form->kaydirma()->frameShape(), QFrame::NoFrame);
}

// What the user sees: panel colours, the work area's colour, and the glyphs on the buttons.
TEST_F(Layout, PaintsThePanelAndWorkAreaColours)
{
    // The mask drops the alpha byte, so only red, green and blue are compared. The point x = 70
    // lies within the width of the buttons, hence a sample near the bottom, below the last of them
    // at 532.
    const QImage tools = form->araclar()->grab().toImage();
    EXPECT_EQ(tools.pixel(70, tools.height() - 5) & 0xFFFFFF, 0xF0F0F0u);
    const QImage strip = form->paletPanel()->grab().toImage();
    // Row 3 lies above the palette, which starts at y = 8, so the strip's own background is
    // sampled.
    EXPECT_EQ(strip.pixel(strip.width() - 5, 3) & 0xFFFFFF, 0xF0F0F0u);
    form->tuval()->SetZum(1);
    tuval().YeniBos(20, 20); // leaves most of the view bare
    QApplication::processEvents();
    const QImage view = viewport()->grab().toImage();
    EXPECT_EQ(view.pixel(view.width() - 3, view.height() - 3) & 0xFFFFFF, 0xD8DDE4u);
    // (4, 4) lies in the eight-pixel margin before the image, and (10, 10) two pixels inside it,
    // so the pair catches a canvas that moved.
    EXPECT_EQ(view.pixel(4, 4) & 0xFFFFFF, 0xD8DDE4u);
    EXPECT_EQ(view.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu); // the white image at (8, 8)
}

TEST_F(Layout, ToolButtonsShowTheirGlyphWithATransparentBackground)
{
    QToolButton* pen = form->aracDugme(arKalem);
    EXPECT_EQ(pen->iconSize(), QSize(24, 24));
    const QImage icon = pen->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    // In a 24 x 24 image (0, 23) is the bottom left pixel. Alpha is compared here, unlike in the
    // masked panel colours, so 0xFFC8102E also requires a fully opaque stroke.
    EXPECT_EQ(qAlpha(icon.pixel(0, 23)), 0);
    EXPECT_EQ(icon.pixel(17, 7), 0xFFC8102Eu); // the accent stroke
    EXPECT_TRUE(pen->text().isEmpty());
}

// Needs no window, so it tests the conversion alone. If this passes while the button test above
// fails, the trouble lies in how the icon is put on the button.
TEST(GlyphIcon, TheBottomLeftColourBecomesTransparent)
{
    TBitmap bmp;
    AracSimgesiCiz(bmp, arKalem);
    const QImage icon = glyphImage(bmp);
    // Must hold before the pixels are read, since the coordinates below are valid only in an image
    // of this size.
    ASSERT_EQ(icon.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(icon.pixel(0, 23)), 0);
    // A background pixel far from the corner: the colour is cleared across the picture, not just
    // where it was sampled.
    EXPECT_EQ(qAlpha(icon.pixel(20, 20)), 0);
    EXPECT_EQ(icon.pixel(17, 7), 0xFFC8102Eu); // accent
    EXPECT_EQ(icon.pixel(11, 13), 0xFF202020u); // ink
}

// ---- texts ----------------------------------------------------------------------------------

TEST_F(Layout, HintsAndCaptions)
{
    // In order of tool number, like the names in places(). The rounded rectangle is the one tool
    // whose hint names no key.
    const char* hints[] = { "Kalem (P)", "Fırça (B)", "Silgi (E)", "Çizgi (L)", "Dikdörtgen (R)",
        "Elips (O)", "Yuvarlak dikdörtgen", "Dolgu kovası (F)", "Metin (T)", "Renk damlalığı (I)",
        "Seçim (S)" };
    for (int i = 0; i < ARAC_SAYISI; ++i)
        EXPECT_EQ(form->aracDugme(i)->toolTip(), QString::fromUtf8(hints[i])) << i;
    const char* thickness[] = { "1 px", "2 px", "4 px", "8 px" };
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(form->kalinlikDugme(j)->text(), thickness[j]);
        EXPECT_TRUE(form->kalinlikDugme(j)->toolTip().isEmpty());
    }
    const char* modes[] = { "Çerçeve", "Dolgulu", "Tam dolgu" };
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(form->kipDugme(j)->text(), QString::fromUtf8(modes[j]));
        // The hint is the caption plus a fixed ending, for example "Dolgulu (dolgu = ikincil
        // renk)".
        EXPECT_EQ(
            form->kipDugme(j)->toolTip(), QString::fromUtf8(modes[j]) + " (dolgu = ikincil renk)");
    }
    EXPECT_EQ(form->palet()->toolTip(),
        "Sol tık: birincil renk · Sağ tık: ikincil renk · Çift tık: rengi değiştir");
}

TEST_F(Layout, DialogSettings)
{
    const FileDialogRequest& open = form->acDiyalog();
    EXPECT_EQ(open.title, "Resim aç");
    // The filter is a list of label and pattern pairs separated by "|". The extensions appear
    // twice, once in the visible label and once in the pattern, so a new format has to be added in
    // both.
    EXPECT_EQ(open.filter,
        "Resimler (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp;*.tif;*.tiff;*.avif;*.heic;*.heif;*.ico)"
        "|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp;*.tif;*.tiff;*.avif;*.heic;*.heif;*.ico"
        "|Tüm dosyalar (*.*)|*.*");
    EXPECT_TRUE(open.mustExist);
    EXPECT_FALSE(open.overwritePrompt);
    const FileDialogRequest& save = form->kaydetDiyalog();
    EXPECT_EQ(save.title, "Farklı kaydet");
    // Fewer formats than for opening: AVIF, HEIC, HEIF and ICO pictures can be chosen to open but
    // are not offered here. The default extension below matches the first entry.
    EXPECT_EQ(save.filter,
        "PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Bit eşlem (*.bmp)|*.bmp|GIF (*.gif)|*.gif"
        "|WebP (*.webp)|*.webp|TIFF (*.tif)|*.tif");
    EXPECT_EQ(save.defaultExt, "png");
    EXPECT_TRUE(save.overwritePrompt);
    EXPECT_FALSE(save.mustExist);
}

// ---- window size for a work area --------------------------------------------------------------

struct WorkArea {
    const char* name;
    QSize area;
    // The size expected from windowSizeFor, not the size of a window that was made.
    QSize window;
};

void PrintTo(const WorkArea& value, std::ostream* os) { *os << value.name; }

class WindowSize : public ::testing::TestWithParam<WorkArea> { };

TEST_P(WindowSize, IsAtMost1000By720AndFitsTheWorkArea)
{
    EXPECT_EQ(windowSizeFor(GetParam().area), GetParam().window);
}

// The rows follow min(1000, width - 40) by min(720, height - 20). XGA gives 1024 - 40 = 984 and
// 728 - 20 = 708. At 1040 x 740 both limits are met exactly, and one pixel less gives 999 x 719.
// The last row pins that nothing is clamped from below: 30 - 40 and 10 - 20 are both -10.
INSTANTIATE_TEST_SUITE_P(Screens, WindowSize,
    ::testing::Values(WorkArea { "full_hd", { 1920, 1040 }, { 1000, 720 } },
        WorkArea { "xga", { 1024, 728 }, { 984, 708 } },
        WorkArea { "exactly_the_limits", { 1040, 740 }, { 1000, 720 } },
        WorkArea { "one_below_the_limits", { 1039, 739 }, { 999, 719 } },
        WorkArea { "tiny_no_lower_bound", { 30, 10 }, { -10, -10 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layout, WindowTakesTheSizeForItsScreen)
{
    // A new window that has not been shown, so its size is the one its constructor gave it.
    TAnaForm fresh;
    EXPECT_EQ(fresh.size(), windowSizeFor(fresh.screen()->availableGeometry().size()));
}

// ---- button handlers ------------------------------------------------------------------------

TEST_F(Layout, ClickingThePressedPenNamesIt)
{
    // The pen is pressed from the start, so this click changes no button. Panel 3 going from empty
    // to the hint proves that the handler runs anyway.
    QTest::mouseClick(form->aracDugme(arKalem), Qt::LeftButton);
    EXPECT_TRUE(form->aracDugme(arKalem)->isChecked());
    EXPECT_EQ(panel(3), "Kalem (P)");
}

TEST_F(Layout, ClickingAToolPressesOnlyItAndNamesIt)
{
    QTest::mouseClick(form->aracDugme(arYuvarlakDikdortgen), Qt::LeftButton);
    EXPECT_EQ(tuval().Arac(), arYuvarlakDikdortgen);
    EXPECT_EQ(panel(3), "Yuvarlak dikdörtgen");
    for (int i = 0; i < ARAC_SAYISI; ++i)
        EXPECT_EQ(form->aracDugme(i)->isChecked(), i == arYuvarlakDikdortgen) << i;
    // Pressing from code shows a choice without running the handler.
    form->aracDugme(arMetin)->setChecked(true);
    // Canvas and panel keep the clicked tool, so code that presses a button this way must set the
    // canvas itself.
    EXPECT_EQ(tuval().Arac(), arYuvarlakDikdortgen);
    EXPECT_EQ(panel(3), "Yuvarlak dikdörtgen");
}

TEST_F(Layout, LeavingTheSelectionToolEndsTheSelection)
{
    QTest::mouseClick(form->aracDugme(arSecim), Qt::LeftButton);
    tuval().TumunuSec();
    ASSERT_TRUE(tuval().SecimVar());
    // Clicking the selection tool while it is already active leaves the selection alone; only the
    // change to another tool below ends it.
    QTest::mouseClick(form->aracDugme(arSecim), Qt::LeftButton);
    EXPECT_TRUE(tuval().SecimVar());
    QTest::mouseClick(form->aracDugme(arCizgi), Qt::LeftButton);
    EXPECT_FALSE(tuval().SecimVar());
    EXPECT_EQ(panel(3), "Çizgi (L)");
}

TEST_F(Layout, ThicknessAndModeButtonsSetTheCanvas)
{
    const int thickness[] = { 1, 2, 4, 8 };
    // The starting thickness, index 1, comes last, so every click has to change the value and none
    // passes merely because of the default. The modes below run down to the outline for the same
    // reason.
    for (int j : { 3, 0, 2, 1 }) {
        QTest::mouseClick(form->kalinlikDugme(j), Qt::LeftButton);
        EXPECT_EQ(tuval().Kalinlik(), thickness[j]);
        EXPECT_TRUE(form->kalinlikDugme(j)->isChecked());
    }
    for (int j : { 2, 1, 0 }) {
        QTest::mouseClick(form->kipDugme(j), Qt::LeftButton);
        // The button's index is the numeric value of the mode, so the buttons and the enumeration
        // must stay in the same order.
        EXPECT_EQ(tuval().SekilKipi(), TSekilKipi(j));
        EXPECT_TRUE(form->kipDugme(j)->isChecked());
    }
    EXPECT_EQ(panel(3), ""); // only tools write panel 3
    // Choosing a thickness or a mode is not an edit, so the document stays unmodified.
    EXPECT_FALSE(tuval().DegistiMi());
}

TEST_F(Layout, EightPixelButtonDrawsAnEightPixelLine)
{
    QTest::mouseClick(form->kalinlikDugme(3), Qt::LeftButton);
    QTest::mouseClick(form->aracDugme(arCizgi), Qt::LeftButton);
    // The mouse calls go straight to the canvas, in image coordinates, without passing through the
    // window.
    tuval().MouseDown(mbLeft, 0, 100, 100);
    tuval().MouseMove(ssLeft, 300, 100);
    tuval().MouseUp(mbLeft, 0, 300, 100);
    int dark = 0;
    // Counts dark pixels down column 200, halfway along the line. Each pixel takes four bytes,
    // hence the offset 4 * 200, and one channel is enough to tell dark from light. Rows 90 to 109
    // leave room on both sides of the line, so a wider one would be counted in full.
    for (int y = 90; y < 110; ++y)
        dark += (tuval().Vodra().ScanLine(y)[4 * 200] < 128);
    EXPECT_EQ(dark, 8);
    EXPECT_EQ(form->windowTitle(), "*Adsız - Vodra");
}

// ---- command line and closing ---------------------------------------------------------------

QString writePicture(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // returns a string.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

struct CommandLine {
    const char* name;
    // A function of the folder, because the table is built before the test has made its temporary
    // folder.
    QStringList (*arguments)(const QString& dir);
    QString caption;
    // The size after the work has ended: 800 x 600 wherever the blank document is expected to
    // stay.
    QSize size;
    const char* reported = nullptr; // the file named in an "Açılamadı: " box, if one is shown
};

void PrintTo(const CommandLine& value, std::ostream* os) { *os << value.name; }

// Three outcomes are covered: a picture that opens, a file that is reported, and an argument
// passed over in silence (a folder or an empty string). Rows that leave "reported" null expect no
// message box at all.
const CommandLine COMMAND_LINES[] = {
    { "none", [](const QString&) { return QStringList {}; }, "Adsız - Vodra", { 800, 600 } },
    { "picture", [](const QString& d) { return QStringList { d + "/in.png" }; }, "in.png - Vodra",
        { 30, 20 } },
    { "dash_name_is_a_file", [](const QString& d) { return QStringList { d + "/-x.png" }; },
        "-x.png - Vodra", { 30, 20 } },
    { "missing_file_is_reported",
        [](const QString& d) { return QStringList { d + "/missing.png" }; }, "Adsız - Vodra",
        { 800, 600 }, "missing.png" },
    { "only_the_first_counts",
        [](const QString& d) {
            // The valid second file must not be used as a fallback: the first argument is reported
            // and the blank document stays.
            return QStringList { d + "/missing.png", d + "/in.png" };
        },
        "Adsız - Vodra", { 800, 600 }, "missing.png" },
    { "second_ignored",
        [](const QString& d) {
            return QStringList { d + "/in.png", d + "/-x.png" };
        },
        "in.png - Vodra", { 30, 20 } },
    { "file_that_does_not_load_is_reported",
        [](const QString& d) { return QStringList { d + "/bad.png" }; }, "Adsız - Vodra",
        { 800, 600 }, "bad.png" },
    { "folder_ignored", [](const QString& d) { return QStringList { d }; }, "Adsız - Vodra",
        { 800, 600 } },
    { "empty_argument_ignored", [](const QString&) { return QStringList { "" }; }, "Adsız - Vodra",
        { 800, 600 } },
};

// Not based on ShownForm, because each case has to construct its own window with its own
// arguments.
class StartUp : public ::testing::TestWithParam<CommandLine> { };

TEST_P(StartUp, OpensTheFirstArgumentOrReportsWhyNot)
{
    const CommandLine& c = GetParam();
    // Declared before the form, so the folder is removed only after the window has been destroyed.
    QTemporaryDir dir;
    writePicture(dir.path() + "/in.png", { 30, 20 });
    writePicture(dir.path() + "/-x.png", { 30, 20 });
    QFile bad(dir.path() + "/bad.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closing flushes the bytes to disk before the window reads the file.
    bad.close();
    // Installed before the window exists, so that a box raised during start-up is recorded and not
    // shown.
    auto scripted = ScriptedDialogs::install();
    TAnaForm form(c.arguments(dir.path()));
    // The window is there at once with the blank document; the picture comes when decoded.
    EXPECT_EQ(form.tuval()->Vodra().Width(), 800);
    EXPECT_TRUE(scripted->asked().empty());
    // Runs the event loop until the work has ended; a plain check would fail, because the picture
    // arrives through that loop.
    QTRY_VERIFY(!form.workRunning());
    EXPECT_EQ(form.windowTitle(), c.caption);
    EXPECT_EQ(form.tuval()->Vodra().Width(), c.size.width());
    EXPECT_EQ(form.tuval()->Vodra().Height(), c.size.height());
    if (c.reported) {
        // Must be fatal: the next line takes the first element.
        ASSERT_EQ(scripted->asked().size(), 1u);
        const AskedDialog& box = scripted->asked()[0];
        EXPECT_EQ(box.kind, DialogKind::MessageBox);
        EXPECT_EQ(box.caption, "Vodra");
        EXPECT_EQ(box.flags, MB_ICONERROR);
        const QString lead = "Açılamadı: " + dir.path() + "/" + c.reported + "\r\n";
        EXPECT_TRUE(box.text.startsWith(lead)) << box.text.toStdString();
        EXPECT_GT(box.text.size(), lead.size()) << "the reason follows the path";
    } else {
        EXPECT_TRUE(scripted->asked().empty());
    }
    EXPECT_FALSE(form.isVisible()); // the message loop shows it
}

INSTANTIATE_TEST_SUITE_P(Arguments, StartUp, ::testing::ValuesIn(COMMAND_LINES),
    [](const auto& info) { return std::string(info.param.name); });

// ---- dropped files --------------------------------------------------------------------------

bool dragEnterAccepted(TAnaForm& form, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
    // Starts from a refused event, so a true result can only come from someone accepting it during
    // delivery.
    enter.ignore();
    // sendEvent delivers before it returns, so the event and its data can live on the stack.
    QApplication::sendEvent(&form, &enter);
    return enter.isAccepted();
}

TEST_F(Layout, TakesDragsOfLocalFilesOnly)
{
    EXPECT_TRUE(form->acceptDrops());
    EXPECT_TRUE(dragEnterAccepted(*form, { QUrl::fromLocalFile("/tmp/a.png") }));
    // One local file among the addresses is enough, even when it is not the first.
    EXPECT_TRUE(dragEnterAccepted(
        *form, { QUrl("https://example.org/a.png"), QUrl::fromLocalFile("/tmp/a.png") }));
    EXPECT_FALSE(dragEnterAccepted(*form, { QUrl("https://example.org/a.png") }));
    EXPECT_FALSE(dragEnterAccepted(*form, {}));
}

// The path is far longer than 260 characters: it arrives whole and opens.
TEST_F(Layout, AFileDroppedByALongPathOpens)
{
    QTemporaryDir dir;
    QString folder = dir.path();
    for (int i = 0; i < 3; ++i) {
        // Three nested folders of 100 characters each, because common file systems limit a single
        // name to 255 bytes. With the separators they add 303 characters to the temporary path.
        folder += "/" + QString(100, QChar('a' + i));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QString path = writePicture(folder + "/uzun yol.png", { 17, 9 });
    // Guards the premise, so the test cannot pass with a path that turned out short.
    ASSERT_GT(path.size(), 300);
    ASSERT_TRUE(dragEnterAccepted(*form, { QUrl::fromLocalFile(path) }));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(form.get(), &drop);
    QApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), "uzun yol.png - Vodra");
    EXPECT_EQ(form->dosya(), path);
    EXPECT_EQ(tuval().Vodra().Width(), 17);
    EXPECT_TRUE(dialogs->asked().empty());
}

TEST_F(Layout, ClosingAModifiedDocumentCanBeCancelled)
{
    tuval().MouseDown(mbLeft, 0, 10, 10);
    tuval().MouseUp(mbLeft, 0, 10, 10);
    ASSERT_TRUE(tuval().DegistiMi());
    // The answer is queued before close(), which asks its question and takes the answer before
    // returning.
    dialogs->answerMessageBox(IDCANCEL);
    // close() returns false when the window refuses the close event, so Cancel has to reach that
    // event and not just dismiss the box.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    // "No" closes without saving, although the document is still modified.
    dialogs->answerMessageBox(IDNO);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

} // namespace
