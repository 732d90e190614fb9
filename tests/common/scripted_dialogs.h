// SPDX-License-Identifier: GPL-3.0-or-later
// Scripted answers for every modal question, and a log of the questions asked, in order.
//
//   auto dialogs = ScriptedDialogs::install();        // restores the previous dialogs at scope end
//   dialogs->answerInputQuery({"640", "480"});        // next InputQuery: OK with these texts
//   dialogs->answerMessageBox(IDNO);                  // next question box: No
//   dialogs->answerSaveFile("/tmp/out.png");          // next save dialog: this path
//   dialogs->answerAnchoredSize("640", "480", 4);     // next size-and-anchor question: OK
//   ... run the command ...
//   ASSERT_EQ(dialogs->asked().size(), 2u);
//   EXPECT_EQ(dialogs->asked()[0].kind, DialogKind::InputQuery);
//
// Each kind has its own queue of answers, consumed in order. A question with no scripted answer
// fails the test and is answered as if cancelled, except message boxes with only an OK button
// (errors, notices): those are answered IDOK without taking a scripted answer, so a test
// scripting "No" for a question box is not thrown off by an error box shown before it.
// When the guard goes out of scope, answers that were never asked for fail the test.
#pragma once

#include <gtest/gtest.h>

#include "platform_dialogs.h"
#include "platform_wait_cursor.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

enum class DialogKind {
    InputQuery,
    MessageBox,
    OpenFile,
    SaveFile,
    ChooseColor,
    ChooseFont,
    Print,
    AnchoredSize
};

inline const char* dialogKindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::InputQuery:
        return "InputQuery";
    case DialogKind::MessageBox:
        return "MessageBox";
    case DialogKind::OpenFile:
        return "OpenFile";
    case DialogKind::SaveFile:
        return "SaveFile";
    case DialogKind::ChooseColor:
        return "ChooseColor";
    case DialogKind::ChooseFont:
        return "ChooseFont";
    case DialogKind::Print:
        return "Print";
    case DialogKind::AnchoredSize:
        return "AnchoredSize";
    }
    return "?";
}

// One question as the program asked it. Only the fields of its kind are filled.
struct AskedDialog {
    DialogKind kind = DialogKind::MessageBox;
    QString caption; // InputQuery / MessageBox caption, file dialog title
    QString text; // MessageBox text
    int flags = 0; // MessageBox flags
    QStringList prompts; // InputQuery prompts; AnchoredSize width, height and anchor prompts
    QStringList values; // InputQuery values as offered (before the answer); AnchoredSize sizes
    int anchor = -1; // AnchoredSize: the anchor offered
    QStringList anchorNames; // AnchoredSize: the choices' hints
    FileDialogRequest request; // OpenFile / SaveFile
    TColor color = clNone; // ChooseColor: colour offered
    TFont font; // ChooseFont: font offered
    int answer = 0; // MessageBox: the answer given
    bool waitCursor = false; // the wait cursor was showing while it was asked
};

class ScriptedDialogs : public Dialogs {
public:
    // Owns nothing itself: the dialogs seam owns the ScriptedDialogs; this guard puts back the
    // previous implementation when it goes out of scope.
    class Installed {
    public:
        Installed(ScriptedDialogs* scripted, std::unique_ptr<Dialogs> previous)
            : scripted(scripted)
            , previous(std::move(previous))
        {
        }
        Installed(Installed&& other) noexcept
            : scripted(std::exchange(other.scripted, nullptr))
            , previous(std::move(other.previous))
        {
        }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
        Installed& operator=(Installed&&) = delete;
        ~Installed()
        {
            if (!scripted)
                return;
            if (scripted->checkLeftovers)
                scripted->expectAllAnswersUsed();
            setDialogs(std::move(previous));
        }
        ScriptedDialogs* operator->() const { return scripted; }
        ScriptedDialogs& operator*() const { return *scripted; }

    private:
        ScriptedDialogs* scripted;
        std::unique_ptr<Dialogs> previous;
    };

    static Installed install()
    {
        auto owned = std::make_unique<ScriptedDialogs>();
        ScriptedDialogs* raw = owned.get();
        auto previous = setDialogs(std::move(owned));
        return Installed(raw, std::move(previous));
    }

    // --- scripting -------------------------------------------------------------------------
    // OK with these texts (fewer texts than prompts keep the remaining values as offered).
    void answerInputQuery(const QStringList& texts) { inputQueries.push_back({ true, texts }); }
    // OK without editing: the values come back as offered.
    void acceptInputQuery() { inputQueries.push_back({ true, {} }); }
    void cancelInputQuery() { inputQueries.push_back({ false, {} }); }
    // IDYES, IDNO, IDCANCEL (or IDOK) for the next message box that has more than an OK button.
    void answerMessageBox(int answer) { messageBoxes.push_back(answer); }
    void answerOpenFile(const QString& path) { openFiles.push_back(path); }
    void cancelOpenFile() { openFiles.push_back(std::nullopt); }
    void answerSaveFile(const QString& path) { saveFiles.push_back(path); }
    void cancelSaveFile() { saveFiles.push_back(std::nullopt); }
    void answerChooseColor(TColor color) { colors.push_back(color); }
    void cancelChooseColor() { colors.push_back(std::nullopt); }
    void answerChooseFont(const TFont& font) { fonts.push_back(font); }
    void cancelChooseFont() { fonts.push_back(std::nullopt); }
    // Confirms the print dialog; the hook may set up the printer first (e.g. output to a file).
    void answerPrint(std::function<void(QPrinter&)> setUp = {})
    {
        prints.push_back([setUp = std::move(setUp)](QPrinter& printer) {
            if (setUp)
                setUp(printer);
            return true;
        });
    }
    void cancelPrint()
    {
        prints.push_back([](QPrinter&) { return false; });
    }
    // OK on the size-and-anchor question with these answers.
    void answerAnchoredSize(const QString& width, const QString& height, int anchor)
    {
        anchoredSizes.push_back(AnchoredSizeAnswer { width, height, anchor });
    }
    void cancelAnchoredSize() { anchoredSizes.push_back(std::nullopt); }

    // Scripted answers never asked for do not fail the test at the end of the scope.
    void allowUnusedAnswers() { checkLeftovers = false; }

    // --- what was asked ----------------------------------------------------------------------
    const std::vector<AskedDialog>& asked() const { return log; }
    std::vector<AskedDialog> asked(DialogKind kind) const
    {
        std::vector<AskedDialog> of;
        for (const AskedDialog& question : log)
            if (question.kind == kind)
                of.push_back(question);
        return of;
    }
    std::vector<DialogKind> kinds() const
    {
        std::vector<DialogKind> result;
        for (const AskedDialog& question : log)
            result.push_back(question.kind);
        return result;
    }
    void clearLog() { log.clear(); }

    std::size_t unusedAnswers() const
    {
        return inputQueries.size() + messageBoxes.size() + openFiles.size() + saveFiles.size()
            + colors.size() + fonts.size() + prints.size() + anchoredSizes.size();
    }
    void expectAllAnswersUsed() const
    {
        EXPECT_EQ(unusedAnswers(), 0u) << "scripted dialog answers were never asked for";
    }

    // --- Dialogs ------------------------------------------------------------------------------
    bool InputQuery(
        const QString& caption, const QStringList& prompts, QStringList& values) override
    {
        AskedDialog question = entry(DialogKind::InputQuery, caption);
        question.prompts = prompts;
        question.values = values;
        log.push_back(question);
        if (inputQueries.empty())
            return unscripted(DialogKind::InputQuery, caption);
        InputQueryAnswer answer = std::move(inputQueries.front());
        inputQueries.pop_front();
        if (answer.ok)
            for (int i = 0; i < answer.texts.size() && i < values.size(); ++i)
                values[i] = answer.texts[i];
        return answer.ok;
    }

    int MessageBox(const QString& text, const QString& caption, int flags) override
    {
        AskedDialog question = entry(DialogKind::MessageBox, caption);
        question.text = text;
        question.flags = flags;
        int answer = IDOK;
        if ((flags & 0x0F) != MB_OK) {
            if (messageBoxes.empty()) {
                unscripted(DialogKind::MessageBox, caption + ": " + text);
                answer = IDCANCEL;
            } else {
                answer = messageBoxes.front();
                messageBoxes.pop_front();
            }
        }
        question.answer = answer;
        log.push_back(question);
        return answer;
    }

    bool OpenFile(const FileDialogRequest& request, QString& path) override
    {
        return answerFile(DialogKind::OpenFile, openFiles, request, path);
    }
    bool SaveFile(const FileDialogRequest& request, QString& path) override
    {
        return answerFile(DialogKind::SaveFile, saveFiles, request, path);
    }

    bool ChooseColor(TColor& color) override
    {
        AskedDialog question = entry(DialogKind::ChooseColor);
        question.color = color;
        log.push_back(question);
        return take(DialogKind::ChooseColor, colors, color);
    }

    bool ChooseFont(TFont& font) override
    {
        AskedDialog question = entry(DialogKind::ChooseFont);
        question.font = font;
        log.push_back(question);
        return take(DialogKind::ChooseFont, fonts, font);
    }

    bool Print(QPrinter& printer) override
    {
        log.push_back(entry(DialogKind::Print));
        if (prints.empty())
            return unscripted(DialogKind::Print, {});
        auto answer = std::move(prints.front());
        prints.pop_front();
        return answer(printer);
    }

    bool AnchoredSizeQuery(AnchoredSizeRequest& request) override
    {
        AskedDialog question = entry(DialogKind::AnchoredSize, request.title);
        question.prompts = { request.widthPrompt, request.heightPrompt, request.anchorPrompt };
        question.values = { request.width, request.height };
        question.anchor = request.anchor;
        question.anchorNames = request.anchorNames;
        log.push_back(question);
        AnchoredSizeAnswer answer;
        if (!take(DialogKind::AnchoredSize, anchoredSizes, answer))
            return false;
        request.width = answer.width;
        request.height = answer.height;
        request.anchor = answer.anchor;
        return true;
    }

private:
    struct AnchoredSizeAnswer {
        QString width;
        QString height;
        int anchor = 0;
    };

    static AskedDialog entry(DialogKind kind, const QString& caption = {})
    {
        AskedDialog question;
        question.kind = kind;
        question.caption = caption;
        question.waitCursor = waitCursorShown();
        return question;
    }

    static bool unscripted(DialogKind kind, const QString& what)
    {
        ADD_FAILURE() << "unscripted " << dialogKindName(kind) << " dialog: " << what.toStdString();
        return false;
    }

    template <typename T>
    static bool take(DialogKind kind, std::deque<std::optional<T>>& queue, T& result)
    {
        if (queue.empty())
            return unscripted(kind, {});
        std::optional<T> answer = std::move(queue.front());
        queue.pop_front();
        if (!answer)
            return false;
        result = *answer;
        return true;
    }

    bool answerFile(DialogKind kind, std::deque<std::optional<QString>>& queue,
        const FileDialogRequest& request, QString& path)
    {
        AskedDialog question = entry(kind, request.title);
        question.request = request;
        log.push_back(question);
        return take(kind, queue, path);
    }

    struct InputQueryAnswer {
        bool ok;
        QStringList texts; // replaces the first values on OK
    };

    std::deque<InputQueryAnswer> inputQueries;
    std::deque<int> messageBoxes;
    std::deque<std::optional<QString>> openFiles;
    std::deque<std::optional<QString>> saveFiles;
    std::deque<std::optional<TColor>> colors;
    std::deque<std::optional<TFont>> fonts;
    std::deque<std::function<bool(QPrinter&)>> prints;
    std::deque<std::optional<AnchoredSizeAnswer>> anchoredSizes;
    std::vector<AskedDialog> log;
    bool checkLeftovers = true;
};
