// SPDX-License-Identifier: GPL-3.0-or-later
// Every modal question the editor asks goes through this seam. The program installs the Qt
// implementation; tests install scripted answers and check which questions were asked.
#pragma once

#include "platform_graphics.h"

#include <memory>

#include <QString>
#include <QStringList>

class QFont;
class QPrinter;
class QWidget;

// Message box flags and answers, with the values the window's message boxes are asked with.
enum : int {
    MB_OK = 0x00,
    MB_YESNOCANCEL = 0x03,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// What an open or save dialog is asked to show. Filter pairs are "description|patterns|...".
struct FileDialogRequest {
    QString title;
    QString filter;
    QString fileName; // initial file name (save dialog); a folder in it counts unless directory
    QString directory; // the folder the dialog starts in; empty: the dialog's own choice
    QString defaultExt; // appended when the typed name has no extension ("png")
    bool mustExist = false; // open: the file must exist
    bool overwritePrompt = false; // save: ask before replacing a file
};

// A size and where the old picture goes in it: two labelled edits, then a 3 x 3 choice.
struct AnchoredSizeRequest {
    QString title;
    QString widthPrompt;
    QString heightPrompt;
    QString anchorPrompt; // the caption over the 3 x 3 choice
    QString width; // offered, and the answer
    QString height;
    int anchor = 0; // 0..8 row by row from the top left; offered, and the answer
    QStringList anchorNames; // the nine choices' hints, in the same order
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // One labelled edit per prompt, pre-filled from values; true with the edited texts on OK.
    virtual bool InputQuery(const QString& caption, const QStringList& prompts, QStringList& values)
        = 0;
    // Returns IDOK, IDYES, IDNO or IDCANCEL.
    virtual int MessageBox(const QString& text, const QString& caption, int flags) = 0;
    // True with the chosen full path on OK.
    virtual bool OpenFile(const FileDialogRequest& request, QString& path) = 0;
    virtual bool SaveFile(const FileDialogRequest& request, QString& path) = 0;
    virtual bool ChooseColor(TColor& color) = 0;
    virtual bool ChooseFont(TFont& font) = 0;
    // The print dialog for this printer; true when the user confirms.
    virtual bool Print(QPrinter& printer) = 0;
    // Width, height, then the anchor, in Tab order; true with the answers in request on OK.
    virtual bool AnchoredSizeQuery(AnchoredSizeRequest& request) = 0;
};

// The dialogs in force; the Qt implementation until another is installed.
Dialogs& dialogs();
// Installs an implementation (tests pass scripted answers); returns the previous one.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement);
// Parent window for the Qt dialogs (the main window); may be null.
void setDialogParent(QWidget* parent);

// The Qt implementation (real modal dialogs), as dialogs() gives it by default.
std::unique_ptr<Dialogs> makeQtDialogs();

// "desc|pat;pat|desc|pat" as Qt name filters ("desc (pat pat)"); "*.*" becomes "*" so that
// "all files" also lists names without a dot.
QStringList nameFiltersFrom(const QString& filter);
// Message text with CR LF (or a lone CR) line breaks turned into the '\n' Qt breaks on.
QString messageBoxText(const QString& text);
// Font conversions for the font dialog; the colour is not part of a QFont and stays as given.
QFont qFontFrom(const TFont& font);
TFont tFontFrom(const QFont& font, TColor color);
