// SPDX-License-Identifier: GPL-3.0-or-later
// The real Qt dialogs behind the dialog seam, driven the way a user would: find the controls,
// type, press the buttons. Plus the pure conversions they rest on, as tables.
#include <gtest/gtest.h>

#include "platform_dialogs.h"
#include "scripted_dialogs.h"

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Runs `act` on the next modal dialog of type T once it is shown (polling the event loop, as
// the dialog's own exec() runs it). Fails the test if none appears within a few seconds.
template <typename T> void whenModal(std::function<void(T*)> act)
{
    // The timer has no parent because whenModal returns before the dialog opens, so it has to
    // outlive the call. Whichever branch of the callback finishes the wait releases it, with
    // deleteLater since that code runs inside the timer's own signal.
    auto* timer = new QTimer;
    // The callback is a lambda that isn't mutable, so it could not increment an int it had
    // captured by value. The shared pointer gives it a count it can change from one tick to the
    // next.
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        // Shown is not yet active: focus reaches the dialog's first control only with activation.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // While a modal of another type is on top, the cast gives null and polling goes on.
        if (dialog && dialog->isVisible() && dialog->isActiveWindow()) {
            // The timer must stop before act runs: act may spin the event loop itself, by waiting
            // for activation or by opening a nested message box, and another tick would then run
            // act a second time.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*waited > 500) {
            // At 10 ms a tick, the 501st poll without a match gives up, after about five seconds.
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
            // A modal left open would keep its exec() from returning, so closing it lets the test
            // go on and end with the failure.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    // Nothing happens until an event loop runs, and that is normally the dialog's own exec(). So
    // whenModal has to be called before the blocking call that opens the dialog, and whatever act
    // captures by reference has to live until that call returns.
    timer->start();
}

// Looks the button up by its standard identity and not by its caption, so the tests don't depend
// on the language of the buttons. Returns null if no button box in the dialog has it; the callers
// click the result without checking.
QAbstractButton* buttonWithRole(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    for (auto* box : dialog->findChildren<QDialogButtonBox*>())
        if (QAbstractButton* button = box->button(which))
            return button;
    return nullptr;
}

// The Qt implementation, whatever another test has installed.
Dialogs& qtDialogs()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid from one test to the next.
    static std::unique_ptr<Dialogs> qt = makeQtDialogs();
    return *qt;
}

} // namespace

// --- filters ------------------------------------------------------------------------------

struct FilterCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Descriptions and pattern lists alternate, separated by '|'; the patterns in a list are
    // separated by ';'.
    QString filter;
    // One entry per pair, the description followed by its patterns in parentheses with spaces
    // between them, which is the form QFileDialog takes.
    QStringList expected;
};

class NameFilters : public ::testing::TestWithParam<FilterCase> { };

TEST_P(NameFilters, BecomeQtNameFilters)
{
    EXPECT_EQ(nameFiltersFrom(GetParam().filter), GetParam().expected);
}

// The patterns come from the part after '|', not from the description: "Old (*.x)|*.png" gives
// "Old (*.png)", its old parentheses replaced. Spaces around a pattern are dropped, so "*.png;
// *.gif" gives "(*.png *.gif)". "*.*" turns into "*", since as a plain wildcard it would demand a
// dot in the name. A description with no patterns also gets "*", and an empty filter gives an
// empty list, not one blank entry.
INSTANTIATE_TEST_SUITE_P(Dialogs, NameFilters,
    ::testing::Values(
        FilterCase { "open_dialog",
            QStringLiteral(
                "Vodraler (*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif"
                "|Tüm dosyalar (*.*)|*.*"),
            { QStringLiteral("Vodraler (*.png *.jpg *.jpeg *.bmp *.gif)"),
                QStringLiteral("Tüm dosyalar (*)") } },
        FilterCase { "save_dialog",
            QStringLiteral(
                "PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Bit eşlem (*.bmp)|*.bmp|GIF (*.gif)|*.gif"),
            { "PNG (*.png)", "JPEG (*.jpg)", QStringLiteral("Bit eşlem (*.bmp)"), "GIF (*.gif)" } },
        FilterCase {
            "description_without_patterns", "Pictures|*.png; *.gif", { "Pictures (*.png *.gif)" } },
        FilterCase { "patterns_differ_from_description", "Old (*.x)|*.png", { "Old (*.png)" } },
        FilterCase { "missing_patterns_list_everything", "Anything", { "Anything (*)" } },
        FilterCase { "empty_filter", "", {} }),
    [](const auto& info) { return std::string(info.param.name); });

// --- message boxes -------------------------------------------------------------------------

struct IconCase {
    const char* name;
    // Passed to MessageBox as it stands. The error, warning and question rows leave out MB_OK and
    // still expect a single OK button.
    int flags;
    QMessageBox::Icon icon;
};

class MessageBoxIcons : public ::testing::TestWithParam<IconCase> { };

TEST_P(MessageBoxIcons, ShowIconCaptionPlainTextAndOk)
{
    // The start values of the text format and the button count differ from what is expected below,
    // so a callback that did not run shows up as a failure even in the row that expects NoIcon.
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QString shownTitle, shownText;
    Qt::TextFormat format = Qt::AutoText;
    int buttonCount = 0;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        shownIcon = box->icon();
        shownTitle = box->windowTitle();
        shownText = box->text();
        format = box->textFormat();
        buttonCount = int(box->buttons().size());
        // The click ends the box's exec(), so everything needed from the box is read before it.
        box->button(QMessageBox::Ok)->click();
    });
    // The text holds markup and a Windows line end on purpose. A path with "<b>" in it has to
    // appear literally, hence the check for PlainText, and "\r\n" has to arrive as a single "\n".
    const int answer = qtDialogs().MessageBox(
        "Açılamadı: /tmp/<b>x</b>.png\r\nDosya bir PNG resmi değil", "Vodra", GetParam().flags);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(shownIcon, GetParam().icon);
    EXPECT_EQ(shownTitle, "Vodra");
    EXPECT_EQ(shownText, QStringLiteral("Açılamadı: /tmp/<b>x</b>.png\nDosya bir PNG resmi değil"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttonCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, MessageBoxIcons,
    ::testing::Values(IconCase { "error", MB_ICONERROR, QMessageBox::Critical },
        IconCase { "information", MB_OK | MB_ICONINFORMATION, QMessageBox::Information },
        IconCase { "warning", MB_ICONWARNING, QMessageBox::Warning },
        IconCase { "question", MB_ICONQUESTION, QMessageBox::Question },
        IconCase { "none", MB_OK, QMessageBox::NoIcon }),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    // Receives the open box and must close it, or the MessageBox call under test would not return.
    std::function<void(QMessageBox*)> press;
    int expected;
};

class YesNoCancelAnswers : public ::testing::TestWithParam<AnswerCase> { };

TEST_P(YesNoCancelAnswers, ReturnTheButtonPressed)
{
    whenModal<QMessageBox>([&](QMessageBox* box) {
        EXPECT_EQ(box->buttons().size(), 3);
        GetParam().press(box);
    });
    EXPECT_EQ(qtDialogs().MessageBox(QStringLiteral("Değişiklikler kaydedilsin mi?"), "Vodra",
                  MB_ICONQUESTION | MB_YESNOCANCEL),
        GetParam().expected);
}

// The click rows check how Qt's buttons map to the ID values. The two key rows send the key to the
// box itself and not to a button, so they depend on Cancel being the escape button and Yes the
// default one.
INSTANTIATE_TEST_SUITE_P(Dialogs, YesNoCancelAnswers,
    ::testing::Values(
        AnswerCase { "yes", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, IDYES },
        AnswerCase { "no", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, IDNO },
        AnswerCase {
            "cancel", [](QMessageBox* b) { b->button(QMessageBox::Cancel)->click(); }, IDCANCEL },
        AnswerCase {
            "escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, IDCANCEL },
        AnswerCase {
            "enter_takes_yes", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, IDYES }),
    [](const auto& info) { return std::string(info.param.name); });

// With a single button, Qt makes that button the escape button too, so closing the box by keyboard
// still counts as OK and callers need not handle a cancel.
TEST(MessageBox, EscapeOnAnOkBoxAnswersOk)
{
    whenModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(
        qtDialogs().MessageBox("Yüklü yazıcı bulunamadı.", "Yazdır", MB_ICONINFORMATION), IDOK);
}

// --- InputQuery ----------------------------------------------------------------------------

TEST(InputQuery, ShowsOneLabelledEditPerPromptAndReturnsTheTypedTexts)
{
    QStringList labels, offered;
    QString title;
    whenModal<QDialog>([&](QDialog* dialog) {
        title = dialog->windowTitle();
        // The labels are collected in the order they sit in the dialog, so the comparison below
        // checks the order of the prompts as well as their texts.
        for (auto* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        for (auto* edit : edits)
            offered << edit->text();
        EXPECT_TRUE(edits[0]->hasFocus() || QApplication::focusWidget() == edits[0]);
        EXPECT_EQ(edits[0]->selectedText(), "800"); // typing replaces the offered value
        // Works without clearing because the whole "800" is selected, as just checked; otherwise
        // the digits would be added to it.
        QTest::keyClicks(edits[0], "1024");
        // This edit's selection isn't checked, so it is cleared first, which makes the typed text
        // the whole content whatever was selected.
        edits[1]->clear();
        // A text that is no plain number must come back unchanged: the query returns what was
        // typed and leaves parsing to its caller.
        QTest::keyClicks(edits[1], "50%");
        buttonWithRole(dialog, QDialogButtonBox::Ok)->click();
    });
    // Used both ways: it supplies the text offered for each prompt and receives the typed texts on
    // OK.
    QStringList values { "800", "600" };
    const bool ok = qtDialogs().InputQuery("Yeni vodra",
        { QStringLiteral("Genişlik (piksel)"), QStringLiteral("Yükseklik (piksel)") }, values);
    EXPECT_TRUE(ok);
    EXPECT_EQ(title, "Yeni vodra");
    EXPECT_EQ(labels,
        (QStringList {
            QStringLiteral("Genişlik (piksel)"), QStringLiteral("Yükseklik (piksel)") }));
    EXPECT_EQ(offered, (QStringList { "800", "600" }));
    EXPECT_EQ(values, (QStringList { "1024", "50%" }));
}

TEST(InputQuery, EnterConfirms)
{
    whenModal<QDialog>([](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        // Replaces the offered "1" because it is selected; without the selection the result would
        // be "17" or "71".
        QTest::keyClicks(edit, "7");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QStringList values { "1" };
    EXPECT_TRUE(qtDialogs().InputQuery("Boyutlandır", { "x" }, values));
    EXPECT_EQ(values, QStringList { "7" });
}

TEST(InputQuery, CancelAndEscapeLeaveTheValuesAsTheyWere)
{
    for (bool useEscape : { false, true }) {
        whenModal<QDialog>([useEscape](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            // Typing first makes the edit differ from the offered value, so a dialog that copied
            // its edits back on cancel would be caught with "999" in the list.
            QTest::keyClicks(edit, "999");
            if (useEscape)
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                buttonWithRole(dialog, QDialogButtonBox::Cancel)->click();
        });
        QStringList values { "800", "600" };
        // The streamed flag tells which pass failed: 1 for Escape, 0 for the Cancel button.
        EXPECT_FALSE(qtDialogs().InputQuery("Yeni vodra", { "a", "b" }, values)) << useEscape;
        EXPECT_EQ(values, (QStringList { "800", "600" })) << useEscape;
    }
}

// --- AnchoredSizeQuery -----------------------------------------------------------------------

namespace {

// A request with nine anchors named "yer 0" to "yer 8". The anchor field keeps its default, which
// the Tab test expects to be the first position.
AnchoredSizeRequest canvasSizeRequest()
{
    AnchoredSizeRequest request;
    request.title = QStringLiteral("Tuval boyutu");
    request.widthPrompt = QStringLiteral("Genişlik (piksel)");
    request.heightPrompt = QStringLiteral("Yükseklik (piksel)");
    request.anchorPrompt = QStringLiteral("Resmin yeri");
    request.width = QStringLiteral("800");
    request.height = QStringLiteral("600");
    for (int i = 0; i < 9; ++i)
        request.anchorNames << QStringLiteral("yer %1").arg(i);
    return request;
}

// Sends the key to whichever widget has the focus now, so a run of calls follows the focus as a
// user's keys would. Some widget must have the focus. Pending events are handled before returning,
// so the next look at the focus sees the result.
void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
    QApplication::processEvents();
}

} // namespace

TEST(AnchoredSizeQuery, TabGoesWidthHeightThenTheAnchorAndTheArrowsMoveIt)
{
    QStringList labels, order;
    QString title;
    int choices = 0;
    whenModal<QDialog>([&](QDialog* dialog) {
        title = dialog->windowTitle();
        for (auto* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        const auto radios = dialog->findChildren<QRadioButton*>();
        choices = int(radios.size());
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        dialog->activateWindow();
        // Tab and the arrow keys move the focus that QApplication reports only while the window is
        // active, so the key presses below wait for that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        const auto focused = [&] {
            QWidget* w = QApplication::focusWidget();
            if (w == edits[0])
                return QStringLiteral("width");
            if (w == edits[1])
                return QStringLiteral("height");
            // The radio buttons are told apart by their tool tips, which are expected to carry the
            // anchor names from the request.
            if (auto* radio = qobject_cast<QRadioButton*>(w))
                return radio->toolTip();
            return QStringLiteral("other");
        };
        order << focused();
        QTest::keyClicks(edits[0], "1024");
        pressKey(Qt::Key_Tab);
        order << focused();
        pressKey(Qt::Key_Tab);
        order << focused();
        pressKey(Qt::Key_Right); // top left to top centre
        pressKey(Qt::Key_Down); // to the centre
        order << focused();
        // One Tab must leave the whole group and not step to the next radio button, which is why
        // "other" is expected after "yer 4".
        pressKey(Qt::Key_Tab);
        order << focused();
        buttonWithRole(dialog, QDialogButtonBox::Ok)->click();
    });
    AnchoredSizeRequest request = canvasSizeRequest();
    EXPECT_TRUE(qtDialogs().AnchoredSizeQuery(request));
    EXPECT_EQ(title, "Tuval boyutu");
    EXPECT_EQ(labels,
        (QStringList { QStringLiteral("Genişlik (piksel)"), QStringLiteral("Yükseklik (piksel)"),
            QStringLiteral("Resmin yeri") }));
    EXPECT_EQ(choices, 9);
    // The anchors are numbered row by row, three to a row: Right goes from 0 to 1, and Down adds a
    // row, 1 + 3 = 4. The first Tab into the group lands on the checked button, "yer 0".
    EXPECT_EQ(order, (QStringList { "width", "height", "yer 0", "yer 4", "other" }));
    EXPECT_EQ(request.width, "1024");
    EXPECT_EQ(request.height, "600");
    EXPECT_EQ(request.anchor, 4);
}

TEST(AnchoredSizeQuery, OffersTheGivenAnchorAndCancelKeepsTheRequest)
{
    // Stays at -1 if no button is checked, which no valid anchor could be confused with.
    int checked = -1;
    whenModal<QDialog>([&](QDialog* dialog) {
        const auto radios = dialog->findChildren<QRadioButton*>();
        // The position in the list is taken as the anchor number, so this relies on the buttons
        // being added to the dialog in anchor order.
        for (int i = 0; i < int(radios.size()); ++i)
            if (radios[i]->isChecked())
                checked = i;
        // Changes the width before cancelling, so the check for "800" below shows that the edit
        // was not copied back.
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), "5");
        buttonWithRole(dialog, QDialogButtonBox::Cancel)->click();
    });
    AnchoredSizeRequest request = canvasSizeRequest();
    request.anchor = 7;
    EXPECT_FALSE(qtDialogs().AnchoredSizeQuery(request));
    EXPECT_EQ(checked, 7);
    EXPECT_EQ(request.width, "800");
    EXPECT_EQ(request.anchor, 7);
}

// --- file dialogs --------------------------------------------------------------------------

namespace {

// The common starting point for the save tests, which then change single fields such as fileName
// or overwritePrompt.
FileDialogRequest saveRequest()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Farklı kaydet");
    request.filter = QStringLiteral(
        "PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Bit eşlem (*.bmp)|*.bmp|GIF (*.gif)|*.gif");
    request.defaultExt = "png";
    request.overwritePrompt = true;
    return request;
}

// Types into the file name box and presses Enter, as a user (or xdotool) would. The window is
// activated first, as a window manager does for a new dialog: while it is inactive the dialog
// keeps folders the completer picked along the way selected, and the first Enter only opens one.
void typeFileName(QFileDialog* dialog, const QString& text)
{
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // This is the object name of the name box inside Qt's own dialog. A native dialog has no such
    // child, so the helper depends on DontUseNativeDialog being set.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // Removes a name the dialog offers, such as "resim", which the typed text would otherwise be
    // added to.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // If Enter brings up the overwrite question, this call does not return until that question is
    // answered.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible()) << "Enter did not accept " << text.toStdString();
}

} // namespace

TEST(FileDialogs, SaveOffersTheFiltersAndAppendsTheDefaultExtension)
{
    QTemporaryDir folder;
    QStringList filters;
    QString title, offeredName;
    bool nonNative = false;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
        offeredName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        // The typed path has no extension, so "drawing" has to come back as "drawing.png" through
        // defaultExt.
        typeFileName(dialog, folder.filePath("drawing"));
    });
    FileDialogRequest request = saveRequest();
    request.fileName = "resim";
    QString path;
    ASSERT_TRUE(qtDialogs().SaveFile(request, path));
    EXPECT_EQ(path, folder.filePath("drawing.png"));
    EXPECT_EQ(title, QStringLiteral("Farklı kaydet"));
    // Checks that the dialog received the converted list; the conversion itself is covered by the
    // NameFilters table.
    EXPECT_EQ(filters, nameFiltersFrom(request.filter));
    EXPECT_EQ(offeredName, "resim");
    EXPECT_TRUE(nonNative);
}

TEST(FileDialogs, SaveOverAnExistingFileAsksFirstWhenRequested)
{
    QTemporaryDir folder;
    const QString existing = folder.filePath("old.png");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(existing).open(QIODevice::WriteOnly);
    bool asked = false;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // The answer must be set up before the name is typed: Enter opens the question in a nested
        // event loop, and typeFileName would not come back to set it up afterwards.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            box->button(QMessageBox::Yes)->click();
        });
        typeFileName(dialog, existing);
    });
    QString path;
    ASSERT_TRUE(qtDialogs().SaveFile(saveRequest(), path));
    EXPECT_TRUE(asked);
    EXPECT_EQ(path, existing);
}

TEST(FileDialogs, SaveWithoutOverwritePromptReplacesSilently)
{
    QTemporaryDir folder;
    const QString existing = folder.filePath("old.png");
    QFile(existing).open(QIODevice::WriteOnly);
    // Starts as true, the opposite of what is expected, so the check fails if the callback does
    // not run.
    bool confirm = true;
    // No answer is prepared for an overwrite question here, so the save has to complete without
    // one.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        confirm = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        typeFileName(dialog, existing);
    });
    FileDialogRequest request = saveRequest();
    request.overwritePrompt = false;
    QString path;
    ASSERT_TRUE(qtDialogs().SaveFile(request, path));
    EXPECT_FALSE(confirm);
    EXPECT_EQ(path, existing);
}

struct StartFolder {
    const char* name;
    bool save;
    const char* fileName; // "<other>" stands for a file in another folder
    const char* offered; // the name the dialog shows, empty for none
};

// GoogleTest finds this through the type's namespace and prints the row's name with it; otherwise
// a failure would show the struct as raw bytes.
void PrintTo(const StartFolder& value, std::ostream* os) { *os << value.name; }

class FileDialogStart : public ::testing::TestWithParam<StartFolder> { };

// The dialog opens in the folder asked for, whatever folder the offered name came from.
TEST_P(FileDialogStart, OpensInTheFolderAskedFor)
{
    const StartFolder& c = GetParam();
    QTemporaryDir folder, other;
    QString shownFolder, shownName;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        shownName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        // Only the opening state matters, so the dialog is cancelled, and both calls below must
        // return false.
        dialog->reject();
    });
    FileDialogRequest request = c.save ? saveRequest() : FileDialogRequest {};
    request.directory = folder.path();
    // With "<other>/eski.png" the name points into the second folder. The dialog must still open
    // in request.directory and keep just "eski.png" of the path.
    request.fileName = QString::fromUtf8(c.fileName).replace("<other>", other.path());
    QString path;
    if (c.save)
        EXPECT_FALSE(qtDialogs().SaveFile(request, path));
    else
        EXPECT_FALSE(qtDialogs().OpenFile(request, path));
    // Both sides go through QDir so that they are compared in the same form.
    EXPECT_EQ(shownFolder, QDir(folder.path()).absolutePath());
    EXPECT_EQ(shownName, QString::fromUtf8(c.offered));
}

INSTANTIATE_TEST_SUITE_P(Requests, FileDialogStart,
    ::testing::Values(StartFolder { "open", false, "", "" },
        StartFolder { "save_with_a_name", true, "tatil", "tatil" },
        StartFolder { "save_with_a_path_elsewhere", true, "<other>/eski.png", "eski.png" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileDialogs, OpenReturnsTheTypedExistingFileAndCancelReturnsFalse)
{
    QTemporaryDir folder;
    const QString existing = folder.filePath("photo.gif");
    QFile(existing).open(QIODevice::WriteOnly);
    FileDialogRequest request;
    request.title = QStringLiteral("Vodra aç");
    request.filter = "Vodraler (*.png;*.gif)|*.png;*.gif|Tüm dosyalar (*.*)|*.*";
    // Expected to turn into the ExistingFile mode checked below; mode starts as AnyFile so that
    // the difference shows.
    request.mustExist = true;

    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        mode = dialog->fileMode();
        typeFileName(dialog, existing);
    });
    QString path;
    ASSERT_TRUE(qtDialogs().OpenFile(request, path));
    EXPECT_EQ(path, existing);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);

    whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    // A recognisable value, to show that a cancelled dialog leaves the caller's path alone.
    QString untouched = "keep";
    EXPECT_FALSE(qtDialogs().OpenFile(request, untouched));
    EXPECT_EQ(untouched, "keep");
}

// --- colour, font, print -------------------------------------------------------------------

TEST(ColorDialog, StartsFromTheGivenColourAndReturnsTheChosenOne)
{
    QColor offered;
    whenModal<QColorDialog>([&](QColorDialog* dialog) {
        // Must be read before setCurrentColor replaces the colour the dialog opened with.
        offered = dialog->currentColor();
        dialog->setCurrentColor(QColor(10, 20, 30));
        buttonWithRole(dialog, QDialogButtonBox::Ok)->click();
    });
    // All three channels differ, here and in the chosen colour, so red and blue swapped in either
    // direction of the conversion would fail the test.
    TColor color = RGBColor(255, 128, 0);
    ASSERT_TRUE(qtDialogs().ChooseColor(color));
    EXPECT_EQ(offered, QColor(255, 128, 0));
    EXPECT_EQ(color, RGBColor(10, 20, 30));
}

TEST(ColorDialog, CancelKeepsTheColour)
{
    whenModal<QColorDialog>([](QColorDialog* dialog) {
        // Picks another colour before rejecting, so a result copied back on cancel would show as
        // blue instead of clRed.
        dialog->setCurrentColor(Qt::blue);
        dialog->reject();
    });
    TColor color = clRed;
    EXPECT_FALSE(qtDialogs().ChooseColor(color));
    EXPECT_EQ(color, clRed);
}

TEST(ColorDialog, CustomColoursDoNotCarryOverFromTheLastTime)
{
    // Qt keeps the custom colours in static storage shared by every QColorDialog in the process,
    // so this slot would still hold the planted colour unless it is reset before the dialog is
    // shown.
    QColorDialog::setCustomColor(0, QColor(1, 2, 3));
    QColor first;
    whenModal<QColorDialog>([&](QColorDialog* dialog) {
        // Read while the dialog is open, to see the slot as the user would find it.
        first = QColorDialog::customColor(0);
        dialog->reject();
    });
    TColor color = clBlack;
    qtDialogs().ChooseColor(color);
    EXPECT_EQ(first, QColor(Qt::white));
}

struct FontCase {
    const char* name;
    TFont font;
};

class FontConversions : public ::testing::TestWithParam<FontCase> { };

TEST_P(FontConversions, RoundTripThroughQFontKeepsNameSizeStyleAndColour)
{
    const TFont& font = GetParam().font;
    const QFont q = qFontFrom(font);
    // QFont reports the family that was asked for, not the one it was matched to, so the row
    // passes on machines without Tahoma.
    EXPECT_EQ(q.family(), font.Name);
    EXPECT_EQ(q.pointSize(), font.Size);
    // Style is a set of bits, so each flag is masked out. Underline and strikeout have no line of
    // their own; the whole-font comparison at the end covers them.
    EXPECT_EQ(q.bold(), bool(font.Style & fsBold));
    EXPECT_EQ(q.italic(), bool(font.Style & fsItalic));
    // A QFont carries no colour, so the original one is handed to the conversion back.
    EXPECT_EQ(tFontFrom(q, font.Color), font);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FontConversions,
    ::testing::Values(FontCase { "tahoma_16_plain", TFont { "Tahoma", 16, 0, clBlack } },
        FontCase { "bold_italic", TFont { "Noto Sans", 9, fsBold | fsItalic, clRed } },
        FontCase { "underline_strikeout",
            TFont { "Noto Serif", 72, fsUnderline | fsStrikeOut, clWindowText } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontDialog, StartsFromTheGivenFontAndKeepsItsColour)
{
    QFont offered;
    whenModal<QFontDialog>([&](QFontDialog* dialog) {
        offered = dialog->currentFont();
        QFont chosen("Noto Sans");
        chosen.setPointSize(20);
        chosen.setItalic(true);
        dialog->setCurrentFont(chosen);
        buttonWithRole(dialog, QDialogButtonBox::Ok)->click();
    });
    TFont font { "Noto Serif", 16, fsBold, clBlue };
    ASSERT_TRUE(qtDialogs().ChooseFont(font));
    EXPECT_EQ(offered.family(), "Noto Serif");
    EXPECT_EQ(offered.pointSize(), 16);
    EXPECT_TRUE(offered.bold());
    EXPECT_EQ(font.Name, "Noto Sans");
    EXPECT_EQ(font.Size, 20);
    // Bold was set in the font given and not in the one chosen, so the styles must be replaced and
    // not merged.
    EXPECT_EQ(font.Style, TFontStyles(fsItalic));
    // The dialog's font has no colour to return, so the caller's must survive the change of the
    // other fields.
    EXPECT_EQ(font.Color, clBlue);
}

TEST(FontDialog, CancelKeepsTheFont)
{
    whenModal<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    TFont font { "Tahoma", 16, 0, clBlack };
    const TFont before = font;
    EXPECT_FALSE(qtDialogs().ChooseFont(font));
    EXPECT_EQ(font, before);
}

TEST(PrintDialog, ReportsConfirmAndCancel)
{
    for (bool confirm : { true, false }) {
        // Closes the dialog through its slots, without looking for buttons; the result of Print is
        // the only thing compared.
        whenModal<QPrintDialog>(
            [confirm](QPrintDialog* dialog) { confirm ? dialog->accept() : dialog->reject(); });
        QPrinter printer;
        EXPECT_EQ(qtDialogs().Print(printer), confirm);
    }
}

// --- the seam ------------------------------------------------------------------------------

TEST(DialogSeam, ScriptedDialogsAnswerInOrderAndTheGuardRestoresThePrevious)
{
    // The address is kept so that the end of the test can tell whether the very same object is
    // back in place.
    Dialogs* before = &dialogs();
    {
        // The guard's lifetime is the inner block: the scripted dialogs answer until it is
        // destroyed at the closing brace.
        auto scripted = ScriptedDialogs::install();
        EXPECT_EQ(&dialogs(), &*scripted);
        // One answer for two prompts: it replaces the first value, and the second stays as
        // offered, giving "640" and "600".
        scripted->answerInputQuery({ "640" });
        // Queued before the error box is shown, yet still there for the save question after it,
        // because the OK box does not use it up.
        scripted->answerMessageBox(IDNO);
        QStringList values { "800", "600" };
        EXPECT_TRUE(dialogs().InputQuery("Yeni vodra", { "w", "h" }, values));
        EXPECT_EQ(values, (QStringList { "640", "600" }));
        EXPECT_EQ(
            dialogs().MessageBox("error", "Vodra", MB_ICONERROR), IDOK); // OK boxes need no script
        EXPECT_EQ(dialogs().MessageBox("save?", "Vodra", MB_ICONQUESTION | MB_YESNOCANCEL), IDNO);
        EXPECT_EQ(scripted->kinds(),
            (std::vector {
                DialogKind::InputQuery, DialogKind::MessageBox, DialogKind::MessageBox }));
        // The log holds the calls in order, including the OK box that had no scripted answer, so
        // index 1 is the error box and index 2 the save question.
        EXPECT_EQ(scripted->asked()[1].flags, MB_ICONERROR);
        EXPECT_EQ(scripted->asked()[2].answer, IDNO);
    }
    EXPECT_EQ(&dialogs(), before);
}
