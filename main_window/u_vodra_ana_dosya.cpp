// SPDX-License-Identifier: GPL-3.0-or-later
// Document files: opening, saving by extension, the four File commands, dragged and dropped
// files, and the question that guards unsaved changes.
#include "u_vodra_ana.h"

#include "platform_application.h"
#include "platform_picture.h"
#include "platform_runtime.h"
#include "platform_wait_cursor.h"
#include "u_vodra_ana_boyut.h"
#include "u_vodra_iletiler.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <QLabel>

#include <exception>
#include <memory>

namespace {

// JPEG and WebP are saved at this quality.
constexpr int savedQuality = 92;

void showFailure(const QString& text)
{
    dialogs().MessageBox(text, messageCaption(), MB_ICONERROR);
}

// The history's room-making retries what ran out of memory on the worker thread.
void rethrowIfOutOfMemory(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

// The first local file of a drop, by its full path (no length limit), or empty.
QString firstDroppedFile(const QMimeData& data)
{
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

} // namespace

bool TAnaForm::DegisiklikleriSor()
{
    if (!FTuval->DegistiMi())
        return true;
    const int answer = dialogs().MessageBox(
        saveChangesQuestion(), messageCaption(), MB_ICONQUESTION | MB_YESNOCANCEL);
    switch (answer) {
    case IDYES:
        MiKaydet(nullptr);
        return !FTuval->DegistiMi(); // a cancelled dialog or a failed write keeps the changes
    case IDNO:
        return true;
    default:
        return false;
    }
}

bool TAnaForm::DosyaAc(const QString& Dosya) { return openFile(Dosya) == OpenOutcome::Opened; }

// The picture decodes on a worker thread; the window stays live, and Esc stops it.
TAnaForm::OpenOutcome TAnaForm::openFile(const QString& path)
{
    auto picture = std::make_shared<TPicture>();
    std::exception_ptr error;
    try {
        // The history makes room if the picture needs it, as for an edit: a decode that ran out
        // of memory runs once more.
        FTuval->withRoomFromHistory([&] {
            error = runWork([picture, path] { picture->LoadFromFile(path); });
            rethrowIfOutOfMemory(error);
        });
    } catch (...) {
        error = std::current_exception();
    }
    const OpenOutcome outcome = adoptOpened(path, *picture, error);
    if (outcome == OpenOutcome::Opened)
        usedFile(path);
    return outcome;
}

void TAnaForm::startOpening(const QString& path)
{
    auto picture = std::make_shared<TPicture>();
    launchWork([picture, path] { picture->LoadFromFile(path); },
        [this, picture, path](std::exception_ptr error) {
            // Input is free for a failure's message box; what was held is posted, so it arrives
            // after the picture.
            finishWork();
            releaseInput();
            // The settings file is written once the picture has been painted.
            if (adoptOpened(path, *picture, error) == OpenOutcome::Opened)
                QMetaObject::invokeMethod(
                    this, [this, path] { usedFile(path); }, Qt::QueuedConnection);
        });
}

// With the ordinary cursor and the bar gone, so that a failure's box shows as any other. The
// loader already composed transparent parts over white; the canvas takes its bitmap as it is, so
// a large picture is held once, not twice.
TAnaForm::OpenOutcome TAnaForm::adoptOpened(
    const QString& path, TPicture& picture, std::exception_ptr error)
{
    if (error)
        return reportStopOrFailure(error, openFailureText, path) ? OpenOutcome::Stopped
                                                                 : OpenOutcome::Failed;
    {
        const WaitCursor wait;
        FTuval->ResmiAta(picture.TakeGraphic());
    }
    FDosya = path;
    DurumGuncelle();
    return OpenOutcome::Opened;
}

bool TAnaForm::reportStopOrFailure(std::exception_ptr error,
    QString (*failureText)(const QString&, const std::exception&), const QString& path)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlatformError& failure) {
        if (failure.kind() == ErrorKind::Cancelled) {
            workNote->setText(cancelledText());
            workNote->show();
            return true;
        }
        showFailure(failureText(path, failure));
    } catch (const std::exception& failure) {
        showFailure(failureText(path, failure));
    } catch (...) {
        showFailure(failureText(path, PlatformError(ErrorKind::Unexpected)));
    }
    return false;
}

// The picture is encoded on a worker thread, which only reads the document; nothing changes
// it meanwhile, since the user's input is held.
bool TAnaForm::DosyaKaydet(const QString& Dosya)
{
    {
        const WaitCursor wait;
        FTuval->SecimiKaldir(); // a floating selection is part of what gets written
    }
    const TBitmap& picture = FTuval->Vodra();
    const std::exception_ptr error
        = runWork([&picture, Dosya] { savePictureFile(picture, Dosya, savedQuality); });
    if (error) {
        reportStopOrFailure(error, saveFailureText, Dosya);
        return false;
    }
    FDosya = Dosya;
    FTuval->SetDegistiMi(false); // directly: no change event
    usedFile(Dosya);
    DurumGuncelle();
    return true;
}

void TAnaForm::MiYeni(QObject*)
{
    if (!DegisiklikleriSor())
        return;
    QStringList values { QStringLiteral("800"), QStringLiteral("600") };
    const QStringList prompts { widthInPixelsPrompt(), heightInPixelsPrompt() };
    if (!dialogs().InputQuery(QStringLiteral("Yeni resim"), prompts, values))
        return;
    const ImageSize size = newImageSizeFrom(values.value(0), values.value(1));
    FTuval->YeniBos(size.width, size.height);
    FDosya.clear();
    DurumGuncelle();
}

void TAnaForm::MiAc(QObject*)
{
    if (!DegisiklikleriSor())
        return;
    FAcDiyalog.directory = dialogStartFolder();
    QString path;
    if (!dialogs().OpenFile(FAcDiyalog, path))
        return;
    usedFolder(path);
    DosyaAc(path);
}

// A picture opened from a format that is only read (an icon, a HEIC photo) is saved as an
// untitled one: under a name the user chooses, the opened file left as it is.
void TAnaForm::MiKaydet(QObject* Sender)
{
    if (FDosya.isEmpty() || !encoderForPath(FDosya))
        MiFarkliKaydet(Sender);
    else
        DosyaKaydet(FDosya);
}

void TAnaForm::MiFarkliKaydet(QObject*)
{
    // Untitled: the dialog offers the name chosen in it last time, if any.
    if (!FDosya.isEmpty())
        FKaydetDiyalog.fileName = ChangeFileExt(ExtractFileName(FDosya), QString());
    FKaydetDiyalog.directory = dialogStartFolder();
    QString path;
    if (!dialogs().SaveFile(FKaydetDiyalog, path))
        return;
    FKaydetDiyalog.fileName = path;
    usedFolder(path);
    DosyaKaydet(path);
}

void TAnaForm::WMDropFiles(const QMimeData& Data)
{
    const QString path = firstDroppedFile(Data);
    if (!path.isEmpty() && DegisiklikleriSor())
        DosyaAc(path);
}

void TAnaForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (firstDroppedFile(*event->mimeData()).isEmpty())
        return;
    // The file is only read, so the drag shows a copy even when offered as a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TAnaForm::dropEvent(QDropEvent* event)
{
    if (firstDroppedFile(*event->mimeData()).isEmpty())
        return;
    // Only read: a drag offered as a move must not let the source delete the file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drag source waits for the drop's answer: the question and the loading come after it.
    auto dropped = std::make_shared<QMimeData>();
    dropped->setUrls(event->mimeData()->urls());
    // A drop while work runs is opened once it has ended.
    QMetaObject::invokeMethod(this,
        reportingErrors([this, dropped] { afterWork([this, dropped] { WMDropFiles(*dropped); }); }),
        Qt::QueuedConnection);
}

void TAnaForm::FormCloseQuery(QObject*, bool& CanClose)
{
    // An error in the save asked for here is reported and keeps the window, and the changes.
    CanClose = false;
    reportErrorsOf([&] { CanClose = DegisiklikleriSor(); });
}
