// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Asks the user modal questions through Qt dialogs and turns the answers into the program's own
// types. Callers get the current implementation from dialogs(), which creates the Qt one on first
// use; setDialogs() swaps it. The QtDialogs methods build a dialog on the stack under the shared
// parent window, run it with exec(), and those that hand back values write them only after
// acceptance, so cancelling leaves the caller's data alone. The free functions at the end
// translate filters, line breaks and fonts between the caller's form and Qt's.
std::unique_ptr<Dialogs>& installedDialogs()
{
    // Built on the first call, so it does not depend on the order in which other statics are
    // initialised.
    static std::unique_ptr<Dialogs> installed;
    return installed;
}

QPointer<QWidget>& dialogParent()
{
    // A QPointer turns null when the widget is destroyed, so a later dialog opens without a parent
    // instead of using a dangling pointer.
    static QPointer<QWidget> parent;
    return parent;
}

QMessageBox::Icon iconFor(int flags)
{
    // The icon codes are numbers, not separate bits (0x30 contains 0x10 and 0x20), so the whole
    // group is compared: 0x23 masks to 0x20, a question.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int answerFor(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Ok:
        return IDOK;
    // Covers Cancel and also NoButton.
    default:
        return IDCANCEL;
    }
}

// "Vodraler (*.png;*.jpg)" -> "Vodraler": the patterns are written out again in Qt's form.
QString descriptionWithoutPatterns(const QString& description)
{
    // Anchored at the end, so only the last bracketed group goes: "Images (old) (*.png)" becomes
    // "Images (old)".
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    return QString(description).remove(trailingPatterns).trimmed();
}

// Splits "*.png; *.jpg;" into "*.png" and "*.jpg", dropping blanks and empty pieces.
QStringList patternsFrom(const QString& patterns)
{
    QStringList result;
    for (const QString& piece : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = piece.trimmed();
        if (pattern.isEmpty())
            continue;
        result << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    // A filter entry without patterns would match nothing useful, so it lists every file.
    if (result.isEmpty())
        result << QStringLiteral("*");
    return result;
}

// Shared by open and save, which set their own modes afterwards. With directory "/a" and file name
// "/b/c.png" the dialog starts on "/a/c.png".
void prepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request)
{
    // Set before the other properties, as Qt asks for this option.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(request.title);
    const QStringList filters = nameFiltersFrom(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (request.fileName.isEmpty())
        return;
    // A starting folder wins over one the offered name carries.
    dialog.selectFile(request.directory.isEmpty()
            ? request.fileName
            : QDir(request.directory).filePath(QFileInfo(request.fileName).fileName()));
}

bool runFileDialog(QFileDialog& dialog, QString& path)
{
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog without a usable name counts as cancelled, so path is never overwritten
    // with an empty string.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    path = chosen.first();
    return true;
}

// One label and edit per prompt, one under the other, filled from values; the first has the
// focus with its text selected, so typing replaces it.
QList<QLineEdit*> addLabelledEdits(
    QDialog& dialog, QVBoxLayout* layout, const QStringList& prompts, const QStringList& values)
{
    QList<QLineEdit*> edits;
    for (int i = 0; i < prompts.size(); ++i) {
        auto* label = new QLabel(prompts[i], &dialog);
        // value(i) gives an empty string past the end, so values may be shorter than prompts.
        auto* edit = new QLineEdit(values.value(i), &dialog);
        edit->setMinimumWidth(280);
        // Lets a mnemonic in the prompt ("&Width") move the focus to this edit.
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
        edits << edit;
    }
    if (!edits.isEmpty()) {
        edits.first()->setFocus();
        edits.first()->selectAll();
    }
    return edits;
}

// Connects the buttons to accept and reject, which end the dialog's exec(). The box is returned so
// that a caller can place it in the Tab order.
QDialogButtonBox* addOkCancel(QDialog& dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// Choices are numbered row by row: index 5 is row 5 / 3 = 1, column 5 % 3 = 2.
constexpr int anchorSide = 3;

// Nine radio buttons in a 3 x 3 grid, `checked` chosen. They make one stop in the Tab order,
// on the chosen one; the arrow keys move between them.
QList<QRadioButton*> addAnchorGrid(QDialog& dialog, QVBoxLayout* layout, const QString& caption,
    const QStringList& names, int checked)
{
    auto* label = new QLabel(caption, &dialog);
    layout->addWidget(label);
    // Radio buttons exclude each other among siblings, so a parent of their own makes these nine
    // one group.
    auto* box = new QWidget(&dialog);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    QList<QRadioButton*> choices;
    for (int i = 0; i < anchorSide * anchorSide; ++i) {
        auto* choice = new QRadioButton(box);
        choice->setToolTip(names.value(i));
        choice->setAccessibleName(names.value(i));
        choice->setChecked(i == checked);
        // ClickFocus takes the button out of the Tab order while it still answers the mouse.
        if (i != checked)
            choice->setFocusPolicy(Qt::ClickFocus);
        grid->addWidget(choice, i / anchorSide, i % anchorSide);
        choices << choice;
    }
    label->setBuddy(choices.value(checked, choices.first()));
    layout->addWidget(box, 0, Qt::AlignLeft);
    return choices;
}

// Keeps no state: the parent is read at each call, so setDialogParent() affects the next dialog
// opened.
class QtDialogs final : public Dialogs {
public:
    bool InputQuery(
        const QString& caption, const QStringList& prompts, QStringList& values) override
    {
        QDialog dialog(dialogParent());
        dialog.setWindowTitle(caption);
        auto* layout = new QVBoxLayout(&dialog);
        const QList<QLineEdit*> edits = addLabelledEdits(dialog, layout, prompts, values);
        addOkCancel(dialog, layout);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Existing entries are replaced and missing ones appended: two prompts with one value
        // leave two values. Entries beyond the prompts stay as they were.
        for (int i = 0; i < edits.size(); ++i) {
            if (i < values.size())
                values[i] = edits[i]->text();
            else
                values << edits[i]->text();
        }
        return true;
    }

    int MessageBox(const QString& text, const QString& caption, int flags) override
    {
        QMessageBox box(
            iconFor(flags), caption, messageBoxText(text), QMessageBox::NoButton, dialogParent());
        // Without this Qt guesses the format, and text that looks like markup would be rendered
        // instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        // The low four bits select the buttons; any value but MB_YESNOCANCEL gives a lone OK.
        if ((flags & 0x0F) == MB_YESNOCANCEL) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            // Esc or closing the window counts as Cancel, so the caller gets IDCANCEL.
            box.setEscapeButton(QMessageBox::Cancel);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
            // With only OK on offer, closing the box also answers IDOK.
            box.setEscapeButton(QMessageBox::Ok);
        }
        box.exec();
        return answerFor(box.standardButton(box.clickedButton()));
    }

    bool OpenFile(const FileDialogRequest& request, QString& path) override
    {
        QFileDialog dialog(dialogParent());
        prepareFileDialog(dialog, request);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile lets the user type a name that does not exist yet.
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        return runFileDialog(dialog, path);
    }

    bool SaveFile(const FileDialogRequest& request, QString& path) override
    {
        QFileDialog dialog(dialogParent());
        prepareFileDialog(dialog, request);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative of the request's flag, hence the inversion.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        return runFileDialog(dialog, path);
    }

    bool ChooseColor(TColor& color) override
    {
        // Custom colours start afresh each time, as a newly created dialog would show them.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor(Qt::white));
        // Converted before the channels are taken apart; the caller's own value stays untouched
        // until OK.
        const TColor rgb = ColorToRGB(color);
        QColorDialog dialog(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)), dialogParent());
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QColor chosen = dialog.selectedColor();
        color = RGBColor(chosen.red(), chosen.green(), chosen.blue());
        return true;
    }

    bool ChooseFont(TFont& font) override
    {
        QFontDialog dialog(qFontFrom(font), dialogParent());
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        font = tFontFrom(dialog.selectedFont(), font.Color);
        return true;
    }

    bool Print(QPrinter& printer) override
    {
        // The dialog works on the caller's printer itself, so the accepted settings need no
        // copying back.
        QPrintDialog dialog(&printer, dialogParent());
        return dialog.exec() == QDialog::Accepted;
    }

    bool AnchoredSizeQuery(AnchoredSizeRequest& request) override
    {
        QDialog dialog(dialogParent());
        dialog.setWindowTitle(request.title);
        auto* layout = new QVBoxLayout(&dialog);
        const QList<QLineEdit*> edits = addLabelledEdits(dialog, layout,
            { request.widthPrompt, request.heightPrompt }, { request.width, request.height });
        // An anchor out of range would leave no button checked and index past the list below: -1
        // becomes 0 and 12 becomes 8.
        const int offered = std::clamp(request.anchor, 0, anchorSide * anchorSide - 1);
        const QList<QRadioButton*> anchors
            = addAnchorGrid(dialog, layout, request.anchorPrompt, request.anchorNames, offered);
        QDialogButtonBox* buttons = addOkCancel(dialog, layout);
        // Each call puts its second widget after its first, so the chain must be built from front
        // to back.
        QWidget::setTabOrder(edits[0], edits[1]);
        QWidget::setTabOrder(edits[1], anchors[offered]);
        QWidget::setTabOrder(anchors[offered], buttons);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        request.width = edits[0]->text();
        request.height = edits[1]->text();
        // The group is exclusive and starts with one button checked, so one index is found.
        for (int i = 0; i < anchors.size(); ++i)
            if (anchors[i]->isChecked())
                request.anchor = i;
        return true;
    }
};

} // namespace

// The reference lasts only as long as the installed object. After setDialogs(nullptr) the next
// call creates a new Qt implementation.
Dialogs& dialogs()
{
    std::unique_ptr<Dialogs>& installed = installedDialogs();
    if (!installed)
        installed = makeQtDialogs();
    return *installed;
}

// Ownership of the previous object passes to the caller, who can install it again later; it is
// null if none had been created yet.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement)
{
    return std::exchange(installedDialogs(), std::move(replacement));
}

// The window is not owned here.
void setDialogParent(QWidget* parent) { dialogParent() = parent; }

std::unique_ptr<Dialogs> makeQtDialogs() { return std::make_unique<QtDialogs>(); }

QStringList nameFiltersFrom(const QString& filter)
{
    QStringList result;
    if (filter.isEmpty())
        return result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Walks description and pattern pairs: "Pictures (*.png)|*.png;*.jpg|All|*.*" gives "Pictures
    // (*.png *.jpg)" and "All (*)". A last description without patterns gets "(*)", since value()
    // returns an empty string past the end.
    for (int i = 0; i < parts.size(); i += 2) {
        const QStringList patterns = patternsFrom(parts.value(i + 1));
        QString description = descriptionWithoutPatterns(parts[i]);
        if (!description.isEmpty())
            description += QLatin1Char(' ');
        result << description + QLatin1Char('(') + patterns.join(QLatin1Char(' '))
                + QLatin1Char(')');
    }
    return result;
}

QString messageBoxText(const QString& text)
{
    QString result = text;
    // Pairs go first; replacing lone CRs first would turn each CR LF into two line breaks.
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QFont qFontFrom(const TFont& font)
{
    QFont result(font.Name);
    // QFont rejects sizes of zero or less, so those keep its default size.
    if (font.Size > 0)
        result.setPointSize(font.Size);
    result.setBold(font.Style & fsBold);
    result.setItalic(font.Style & fsItalic);
    result.setUnderline(font.Style & fsUnderline);
    result.setStrikeOut(font.Style & fsStrikeOut);
    return result;
}

TFont tFontFrom(const QFont& font, TColor color)
{
    TFont result;
    result.Name = font.family();
    // A font sized in pixels is read at the 96 pixels per inch the editor's text is drawn at.
    const int points
        = font.pointSize() > 0 ? font.pointSize() : qRound(font.pixelSize() * 72 / 96.0);
    // A font of 16 pixels gives 16 * 72 / 96 = 12 points. If neither size is usable, TFont keeps
    // its initial one.
    if (points > 0)
        result.Size = points;
    TFontStyles style = 0;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    result.Style = style;
    result.Color = color;
    return result;
}
