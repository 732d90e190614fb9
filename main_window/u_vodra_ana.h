// SPDX-License-Identifier: GPL-3.0-or-later
// TAnaForm: the editor's only window, built entirely in code. It owns every control, menu item
// and dialog setting it creates for its whole life; the canvas owns the document.
//
// Which file implements what:
//   u_vodra_ana.cpp          constructor, ArayuzOlustur, ArayuzYaziTipi, windowSizeFor, the tool
//                            column's layout, the glyph -> icon conversion, button handlers,
//                            closeEvent -> FormCloseQuery, the tables
//   u_vodra_ana_palet.cpp    TPaintBox, PaletCiz, PaletIndeks, PaletFareBas, PaletCiftTik,
//                            DurumGuncelle, TuvalDegisti, TuvalImlec, TuvalRenkAlindi
//   u_vodra_ana_gorunum.cpp  ZumAyarla, MiYakinlastir, MiUzaklastir, MiGercekBoyut,
//                            MiPencereyeSigdir, FormMouseWheel, FormKeyDown, the window's event
//                            filter (keys, wheel, and sizes that follow the canvas and the window)
//   u_vodra_ana_menu.cpp     MenuOlustur, MenuOgesiEkle, the shortcut checks, editCommand
//   u_vodra_ana_duzen.cpp    MiCikis, MiDuzen, Edit and Image commands, MiYaziTipi, MiHakkinda
//   u_vodra_ana_dosya.cpp    DegisiklikleriSor, DosyaAc, DosyaKaydet, MiYeni, MiAc, MiKaydet,
//                            MiFarkliKaydet, drag acceptance, dropEvent -> WMDropFiles,
//                            FormCloseQuery
//   u_vodra_ana_boyut.cpp    MiBoyutlandir, MiTuvalBoyutu, and the size answers of
//                            u_vodra_ana_boyut.h (pure functions: the resize, new-image and
//                            canvas-size questions to image sizes)
//   u_vodra_ana_yazdir.cpp   MiYazdir
//   u_vodra_ana_son.cpp      File > Son açılanlar (MiSonAcilan) and the dialogs' start folder,
//                            kept in the user's settings (u_vodra_ayarlar.h)
//   u_vodra_ana_is.cpp       long work: opens and saves on a worker thread, whole-picture
//                            operations with the view repainting, the progress bar, held input
// A tool's identity (its kind, key, name and glyph, AracSimgesiCiz) is its row in the canvas's
// u_vodra_arac.h.
#pragma once

#include "platform_dialogs.h"
#include "platform_graphics.h"
#include "platform_input.h"
#include "u_vodra_arac.h"
#include "u_vodra_tuval.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>

#include <QKeySequence>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QAction;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QProgressBar;
class TPicture;
class QScrollArea;
class QStatusBar;
class QToolButton;
class QVBoxLayout;
class UserSettings;

// Tool names by TArac, from ARACLAR: the tool buttons' hints and status panel 3. The letter in
// parentheses is the tool's key.
extern const std::array<QString, ARAC_SAYISI> ARAC_ADLARI;
// Line thicknesses of the four thickness buttons, in pixels.
inline constexpr std::array<int, 4> KALINLIKLAR { 1, 2, 4, 8 };
// Shape mode names by TSekilKipi.
extern const std::array<QString, 3> KIP_ADLARI;
// Line end names by LineEnds: the "Uç" buttons' captions.
extern const std::array<QString, 3> UC_ADLARI;
// The key that turns the line tool's ends to the next of UC_ADLARI (its virtual-key code).
inline constexpr std::uint16_t UC_TUSU = 'A';
// Interface font families, in order of preference.
extern const std::array<QString, 4> YAZI_TIPLERI;
// The 28 palette cells, $00BBGGRR; index i is row i / 14, column i % 14.
// clang-format off
inline constexpr std::array<TColor, 28> PALET_RENKLERI {
    0x000000, 0x808080, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000,
    0x800080, 0x408080, 0x404000, 0xFF8000, 0x804000, 0xFF0040, 0x004080,
    0xFFFFFF, 0xC0C0C0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000,
    0xFF00FF, 0x80FFFF, 0x80FF00, 0xFFFF80, 0xFF8080, 0x8000FF, 0x4080FF,
};
// clang-format on

// The glyph as a button image: every pixel of the bottom-left pixel's colour made transparent.
QImage glyphImage(const TBitmap& glyph);

// Window size for a work area: at most 1000 x 720, and 40 x 20 smaller than the work area.
QSize windowSizeFor(QSize workArea);

// A widget that leaves painting and mouse presses to its owner's handlers (paint box).
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent);

    std::function<void(TCanvas& Canvas)> OnPaint; // canvas on the widget, pixel coordinates
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    TNotifyEvent OnDblClick; // left double click; the second press is not reported as a press

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TAnaForm : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window hidden with the blank document; the command line's picture (the first of
    // Parametreler, unless it names a folder) starts decoding first, and replaces the blank
    // document once decoded, or is reported if it is missing or does not load.
    explicit TAnaForm(const QStringList& Parametreler = {}, QWidget* AOwner = nullptr);
    ~TAnaForm() override;

    // --- layout and buttons (u_vodra_ana.cpp) --------------------------------------------------
    void ArayuzOlustur();
    static QString ArayuzYaziTipi(); // first installed of YAZI_TIPLERI, else "Tahoma"
    void AracTikla(QObject* Sender); // Sender: a tool button; its "Tag" property is the TArac
    void KalinlikTikla(QObject* Sender); // Tag: thickness in pixels
    void KipTikla(QObject* Sender); // Tag: TSekilKipi
    void UcTikla(QObject* Sender); // Tag: LineEnds

    // --- menu (u_vodra_ana_menu.cpp) -------------------------------------------------------
    void MenuOlustur();
    // Adds an item (a separator for "-") at the end of Parent; an empty Handler does nothing.
    QAction* MenuOgesiEkle(QObject* AOwner, QMenu* Parent, const QString& Caption,
        TNotifyEvent Handler, const QKeySequence& ShortCut = {});

    // --- File menu (u_vodra_ana_dosya.cpp; MiYazdir in u_vodra_ana_yazdir.cpp, MiCikis in
    // u_vodra_ana_duzen.cpp) -------------------------------------------------------------------
    void MiYeni(QObject* Sender);
    void MiAc(QObject* Sender);
    void MiKaydet(QObject* Sender);
    void MiFarkliKaydet(QObject* Sender);
    void MiYazdir(QObject* Sender);
    void MiCikis(QObject* Sender);

    // --- Edit and Image menus (u_vodra_ana_duzen.cpp; MiBoyutlandir in u_vodra_ana_boyut.cpp) ---
    void MiDuzen(QObject* Sender);
    void MiGeriAl(QObject* Sender);
    void MiYinele(QObject* Sender);
    void MiKes(QObject* Sender);
    void MiKopyala(QObject* Sender);
    void MiYapistir(QObject* Sender);
    // With a picture on the clipboard: asks about unsaved changes, then opens the picture as an
    // untitled, unmodified document at 100 %; nothing at all without one.
    void MiYeniResimOlarakYapistir(QObject* Sender);
    void MiSecimiSil(QObject* Sender);
    void MiTumunuSec(QObject* Sender);
    void MiBoyutlandir(QObject* Sender);
    // Asks for a size and an anchor and makes the canvas that size without scaling; an answer
    // that is no whole number changes nothing (u_vodra_ana_boyut.cpp).
    void MiTuvalBoyutu(QObject* Sender);
    void MiSecimeKirp(QObject* Sender);
    void MiSecimiGizle(QObject* Sender);
    void MiDondurSaat(QObject* Sender);
    void MiDondurTers(QObject* Sender);
    void MiDondur180(QObject* Sender);
    void MiYatayCevir(QObject* Sender);
    void MiDikeyCevir(QObject* Sender);
    void MiTersRenk(QObject* Sender);
    void MiGri(QObject* Sender);
    void MiYaziTipi(QObject* Sender);
    void MiHakkinda(QObject* Sender);

    // --- View menu (u_vodra_ana_gorunum.cpp) ---------------------------------------------------
    void MiYakinlastir(QObject* Sender); // the next power-of-two scale, up to 1600 %
    void MiUzaklastir(QObject* Sender); // the next power of two below (zoom div 2), to 6,25 %
    void MiGercekBoyut(QObject* Sender);
    // The largest power-of-two zoom, or below 100 % the largest 1/k, showing the whole picture.
    void MiPencereyeSigdir(QObject* Sender);

    // --- files and close protection (u_vodra_ana_dosya.cpp) -----------------------------------
    bool DegisiklikleriSor(); // true: the caller may replace or close the document
    // Reports its own failure, the document staying as it was; true when the picture opened.
    bool DosyaAc(const QString& Dosya);
    bool DosyaKaydet(const QString& Dosya); // true on success; reports its own failure
    void WMDropFiles(const QMimeData& Data); // opens the first local file, by its full path
    // File > Son açılanlar: opens the picture (asking about changes first); one that does not
    // open leaves the list (u_vodra_ana_son.cpp).
    void MiSonAcilan(const QString& Dosya);
    // The last pictures opened or saved, newest first, at most eight, as full paths
    // (u_vodra_ana_son.cpp).
    QStringList recentFiles() const;
    QMenu* sonAcilanlar() const { return recentMenu; }
    void FormCloseQuery(QObject* Sender, bool& CanClose);

    // --- palette and status (u_vodra_ana_palet.cpp) --------------------------------------------
    void PaletCiz(TCanvas& Canvas); // Canvas draws on FPalet, in its pixels
    static int PaletIndeks(int X, int Y); // colour cell at (X, Y) of FPalet, or -1
    void PaletFareBas(TMouseButton Button, TShiftState Shift, int X, int Y);
    void PaletCiftTik(QObject* Sender);
    void DurumGuncelle(); // caption and status panels 1 and 2
    void TuvalDegisti(QObject* Sender);
    void TuvalImlec(QObject* Sender);
    void TuvalRenkAlindi(QObject* Sender);

    // --- zoom, wheel, keys (u_vodra_ana_gorunum.cpp) -------------------------------------------
    // Sets the zoom keeping the image point under (X, Y) of the scroll box's viewport in place.
    // YeniOlcek is screen pixels per image pixel: from 1 up its whole part (at most 16), below 1
    // the power-of-two fraction at or below it (at least 1/16, zoomed out).
    void ZumAyarla(double YeniOlcek, int X, int Y);
    // MousePos in screen coordinates; WheelDelta 120 per notch, positive away from the user.
    void FormMouseWheel(
        QObject* Sender, TShiftState Shift, int WheelDelta, QPoint MousePos, bool& Handled);
    // Key: a virtual-key code (letters 0x41..0x5A, Esc 27); set to 0 when the key is consumed.
    void FormKeyDown(QObject* Sender, std::uint16_t& Key, TShiftState Shift);

    // --- read-only views for tests -------------------------------------------------------------
    TVodraTuval* tuval() const { return FTuval; }
    QScrollArea* kaydirma() const { return FKaydirma; }
    QWidget* araclar() const { return FAraclar; }
    QScrollArea* aracKaydirma() const { return toolScroller; } // the tool column's scroller
    QWidget* paletPanel() const { return FPaletPanel; }
    TPaintBox* palet() const { return FPalet; }
    QStatusBar* durum() const { return FDurum; }
    QLabel* durumPaneli(int i) const { return statusPanels[i]; }
    QProgressBar* progressBar() const { return workBar; } // shown while long work runs
    QLabel* workMessage() const { return workNote; } // "İptal edildi" after a stop
    bool workRunning() const; // an open or a save is under way
    QString dosya() const { return FDosya; }
    QToolButton* aracDugme(int i) const { return FAracDugme[i]; }
    QToolButton* kalinlikDugme(int i) const { return FKalinlikDugme[i]; }
    QToolButton* kipDugme(int i) const { return FKipDugme[i]; }
    QToolButton* ucDugme(int i) const { return lineEndButtons[i]; }
    QMenuBar* menu() const { return FMenu; }
    QAction* miGeriAl() const { return FMiGeriAl; }
    QAction* miYinele() const { return FMiYinele; }
    const FileDialogRequest& acDiyalog() const { return FAcDiyalog; }
    const FileDialogRequest& kaydetDiyalog() const { return FKaydetDiyalog; }

protected:
    // Keys, shortcuts, the wheel and the sizes that follow resizes (u_vodra_ana_gorunum.cpp).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override; // -> FormCloseQuery (u_vodra_ana.cpp)
    void dragEnterEvent(QDragEnterEvent* event) override; // local files (u_vodra_ana_dosya.cpp)
    void dropEvent(QDropEvent* event) override; // -> WMDropFiles (u_vodra_ana_dosya.cpp)

private:
    // Fields of the window.
    TVodraTuval* FTuval = nullptr; // exactly one, never replaced or re-parented
    QScrollArea* FKaydirma = nullptr; // its content widget holds FTuval at (8, 8)
    QWidget* FAraclar = nullptr; // tool column, 76 wide, in toolScroller
    QWidget* FPaletPanel = nullptr; // palette strip, 56 high
    TPaintBox* FPalet = nullptr; // 368 x 42 at (8, 8) of FPaletPanel
    QStatusBar* FDurum = nullptr; // four panels: statusPanels
    QString FDosya; // path of the current file as opened or saved; empty = untitled
    std::array<QToolButton*, ARAC_SAYISI> FAracDugme {}; // by TArac
    std::array<QToolButton*, 4> FKalinlikDugme {}; // in KALINLIKLAR order
    std::array<QToolButton*, 3> FKipDugme {}; // by TSekilKipi
    std::array<QToolButton*, 3> lineEndButtons {}; // "Uç", by LineEnds
    QMenuBar* FMenu = nullptr;
    QAction* FMiGeriAl = nullptr;
    QAction* FMiYinele = nullptr;
    FileDialogRequest FAcDiyalog; // open dialog settings
    FileDialogRequest FKaydetDiyalog; // save dialog settings; fileName remembers the last choice

    // Recent files and the dialogs' starting folder, in the user's settings (u_vodra_ana_son.cpp).
    UserSettings* settings = nullptr; // a child of the window, made first, read once
    QMenu* recentMenu = nullptr; // File > Son açılanlar
    void buildRecentMenu(QMenu* fileMenu); // added at the end of the menu so far
    void rebuildRecentMenu();
    void storeRecentFiles(const QStringList& paths);
    void usedFile(const QString& path); // opened or saved: first in the list, its folder the last
    void usedFolder(const QString& path); // a file chosen in a dialog: its folder the last used
    // The folder of the current file, else the last folder used, else the home folder.
    QString dialogStartFolder() const;

    // Long work (u_vodra_ana_is.cpp). Work on a worker thread touches no widget and the
    // document only to read it; one runs at a time. While any runs: the wait cursor, the user's
    // input held until it has ended (InputHold), after 0.4 s the progress bar; Esc stops it.
    struct LongWork;
    std::unique_ptr<LongWork> longWork;
    QProgressBar* workBar = nullptr; // after the status panels; "%42"
    QLabel* workNote = nullptr; // in the bar's place
    // Starts work on a worker thread; finished runs on this thread with what it threw, once it
    // has ended, the held input delivered after it. Waits for work already running first.
    void startWork(std::function<void()> work, std::function<void(std::exception_ptr)> finished);
    // The same, waiting in the event loop; returns what the work threw.
    std::exception_ptr runWork(std::function<void()> work);
    // startWork in two halves: the thread first, the window's part once the window is built.
    void launchWork(std::function<void()> work, std::function<void(std::exception_ptr)> finished);
    void presentWork();
    void finishWork();
    void releaseInput();
    void stopWork(); // Esc
    void showWorkShare(double share); // the bar, once the work has run 0.4 s
    // Runs call now, or once the running work has ended.
    void afterWork(std::function<void()> call);
    // A whole-picture operation on this thread: when large, with the wait cursor, input held
    // and, past 0.4 s, the progress bar, the window repainting at its reports; else just run.
    void runWholePicture(bool large, const std::function<void()>& operation);
    friend class WindowProgress;

    // Opening (u_vodra_ana_dosya.cpp): adopts the decoded picture, or reports why not; the
    // recent list is the caller's.
    enum class OpenOutcome { Opened, Stopped, Failed };
    OpenOutcome openFile(const QString& path);
    void startOpening(const QString& path); // the command line's picture, without waiting
    OpenOutcome adoptOpened(const QString& path, TPicture& picture, std::exception_ptr error);
    // Whether error is a stop (then the status bar says so); otherwise shows failureText.
    bool reportStopOrFailure(std::exception_ptr error,
        QString (*failureText)(const QString&, const std::exception&), const QString& path);

    // Layout helpers (u_vodra_ana.cpp).
    void buildPaletteStrip();
    void buildStatusBar();
    void buildToolColumn();
    void buildWorkArea();
    void buildDialogs();
    QGridLayout* buildToolButtons();
    QVBoxLayout* addOptionGroup(QVBoxLayout* column, const QString& caption);
    void addNamedOptions(QVBoxLayout* column, const QString& caption,
        std::span<const QString> names, const QString& hintTail,
        void (TAnaForm::*handler)(QObject* Sender), std::span<QToolButton*> buttons);
    void lineEndsFollowTool(); // the "Uç" buttons work for the line tool only
    // A button of the tool column in an exclusive group; a click runs handler with it.
    QToolButton* makeGroupButton(
        QButtonGroup* group, int tag, QSize size, void (TAnaForm::*handler)(QObject* Sender));
    std::array<QLabel*, 4> statusPanels {}; // widths 160, 160, 120, 300
    QScrollArea* toolScroller = nullptr; // holds FAraclar, scrolls it when the window is short
    void toolColumnFollowsHeight(); // wider by a scroll bar while the column scrolls
    QWidget* scrollContent = nullptr; // FKaydirma's widget: the canvas plus an 8-pixel margin

    // View helpers (u_vodra_ana_gorunum.cpp).
    // ZumAyarla for a zoom the canvas shows as it is: `zoom` (1..16), or 1/`divisor` (2..256).
    void zoomTo(int zoom, int divisor, int X, int Y);
    void scrollContentFollowsCanvas(); // content size = canvas size + margins, at once
    bool previewKey(QObject* watched, QKeyEvent* event); // true when consumed
    bool isOfThisWindow(QObject* watched) const; // a widget of this window, or its QWindow
    bool previewWheel(QObject* watched, QWheelEvent* event);
    int wheelZoomAccumulator = 0; // Ctrl+wheel delta not yet turned into zoom steps
    // Qt's xcb platform: previewWheel and triggerShortcutQtMisses mend what it alone does to
    // the wheel and the keypad keys.
    static bool onX11();

    // Menu helpers (u_vodra_ana_menu.cpp).
    // A shortcut attempt of this window, before Qt matches it; true when consumed.
    bool shortcutOverride(QKeyEvent* event);
    bool triggerShortcutQtMisses(QKeyEvent* event); // true when triggered
    // An Edit command as its item runs it: MiDuzen first, then the command only while the item
    // (the Sender) is enabled.
    TNotifyEvent editCommand(TNotifyEvent command);

    // Edit and Image helpers (u_vodra_ana_duzen.cpp).
    // The 90-degree turns and the in-place transforms: the selection when there is one, else
    // the whole image.
    void quarterTurn(bool clockwise);
    bool largeDocument() const; // operations on it show the wait cursor
    void transformInPlace(void (*transform)(TBitmap& Bmp));
};
