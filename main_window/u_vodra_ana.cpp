// SPDX-License-Identifier: GPL-3.0-or-later
// The window's construction: every control, its settings and wiring, and the button handlers.
#include "u_vodra_ana_is.h"

#include "platform_application.h"
#include "platform_qt_threads.h"
#include "u_vodra_ayarlar.h"
#include "u_vodra_bicimler.h"
#include "u_vodra_iletiler.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// "Kalem (P)": the name, and the key in parentheses when the tool has one.
const std::array<QString, ARAC_SAYISI> ARAC_ADLARI = [] {
    std::array<QString, ARAC_SAYISI> names;
    for (const ToolRow& row : ARACLAR) {
        names[row.tool] = QString::fromUtf8(row.name);
        if (row.key)
            names[row.tool] += QStringLiteral(" (%1)").arg(QLatin1Char(row.key));
    }
    return names;
}();

const std::array<QString, 3> KIP_ADLARI {
    QStringLiteral("Çerçeve"),
    QStringLiteral("Dolgulu"),
    QStringLiteral("Tam dolgu"),
};

const std::array<QString, 3> UC_ADLARI {
    QStringLiteral("Düz"),
    QStringLiteral("Ok"),
    QStringLiteral("Çift ok"),
};

const std::array<QString, 4> YAZI_TIPLERI {
    QStringLiteral("Segoe UI"),
    QStringLiteral("Noto Sans"),
    QStringLiteral("Tahoma"),
    QStringLiteral("Arial"),
};

namespace {

constexpr TColor PANEL_RENGI = 0xF0F0F0;
constexpr TColor KAYDIRMA_RENGI = 0xE4DDD8;
constexpr std::array<int, 4> DURUM_GENISLIKLERI { 160, 160, 120, 300 };
constexpr int ILERLEME_GENISLIGI = 140; // the progress bar after the panels
// The tool column: 76 wide, its buttons from 6 to 72 across and 6 below its top, in two columns
// of tool buttons and then captioned groups of option buttons, one under the other.
constexpr int ARAC_SUTUNU = 76;
constexpr QMargins SUTUN_KENARLARI { 6, 6, 4, 6 };
constexpr int ARAC_SUTUN_SAYISI = 2;
constexpr QSize ARAC_DUGMESI { 32, 32 };
constexpr QSize SECENEK_DUGMESI { 66, 22 };
constexpr QSize BASLIK { 66, 16 }; // a group's caption
constexpr int DUGME_ARASI = 2; // between two buttons, and between a caption and its buttons
constexpr int GRUP_ARASI = 12; // above a caption

QColor qColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A plain widget that paints its own background colour.
void setOwnBackground(QWidget* widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, qColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

QImage glyphImage(const TBitmap& glyph)
{
    QImage image = glyph.view().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    const QRgb transparent = image.pixel(0, image.height() - 1) & 0x00FFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFF) == transparent ? 0 : (row[x] | 0xFF000000u);
    }
    return image;
}

QSize windowSizeFor(QSize workArea)
{
    return QSize(std::min(1000, workArea.width() - 40), std::min(720, workArea.height() - 20));
}

TAnaForm::TAnaForm(const QStringList& Parametreler, QWidget* AOwner)
    : QMainWindow(AOwner)
    , settings(new UserSettings(this))
    , longWork(std::make_unique<LongWork>())
{
    setDialogParent(this);
    setErrorWording(errorReason);
    // Before any memory runs short: Qt's pooled painting must never wait for a new thread.
    keepQtPoolThreads();
    // The picture decodes while the window is built and shown; a missing file is reported as any
    // file that does not open; a folder is passed over.
    const QString picture = Parametreler.value(0);
    const bool opening = !picture.isEmpty() && !QFileInfo(picture).isDir();
    if (opening)
        startOpening(picture);
    ArayuzOlustur();
    MenuOlustur();
    DurumGuncelle();
    if (workRunning())
        presentWork();
}

QString TAnaForm::ArayuzYaziTipi()
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : YAZI_TIPLERI)
        if (installed.contains(name, Qt::CaseInsensitive))
            return name;
    return QStringLiteral("Tahoma");
}

void TAnaForm::ArayuzOlustur()
{
    setWindowTitle(QStringLiteral("Vodra"));
    const QRect workArea = screen()->availableGeometry();
    resize(windowSizeFor(workArea.size()));
    move(workArea.x() + (workArea.width() - width()) / 2,
        workArea.y() + (workArea.height() - height()) / 2);
    setFont(QFont(ArayuzYaziTipi(), 9));
    // Keys, shortcuts and the wheel: the window sees them before any of its controls.
    qApp->installEventFilter(this);
    // Dropped files arrive through dropEvent.
    setAcceptDrops(true);

    auto* centre = new QWidget(this);
    setCentralWidget(centre);
    buildPaletteStrip();
    buildStatusBar();
    buildToolColumn();
    buildWorkArea();
    buildDialogs();
    lineEndsFollowTool();

    // Bottom strip across the full width; the tool column and the work area share the rest.
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(toolScroller);
    middle->addWidget(FKaydirma, 1);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(middle, 1);
    column->addWidget(FPaletPanel);
}

void TAnaForm::buildPaletteStrip()
{
    FPaletPanel = new QWidget(centralWidget());
    FPaletPanel->setFixedHeight(56);
    setOwnBackground(FPaletPanel, PANEL_RENGI);

    FPalet = new TPaintBox(FPaletPanel);
    FPalet->setGeometry(8, 8, 368, 42);
    FPalet->OnPaint = [this](TCanvas& Canvas) { PaletCiz(Canvas); };
    FPalet->OnMouseDown = [this](TMouseButton Button, TShiftState Shift, int X, int Y) {
        PaletFareBas(Button, Shift, X, Y);
    };
    FPalet->OnDblClick = [this](QObject* Sender) { PaletCiftTik(Sender); };
    FPalet->setToolTip(QStringLiteral(
        "Sol tık: birincil renk · Sağ tık: ikincil renk · Çift tık: rengi değiştir"));
}

void TAnaForm::buildStatusBar()
{
    FDurum = new QStatusBar(this);
    setStatusBar(FDurum);
    // Panels side by side at fixed widths; a narrow window cuts them off instead of growing.
    auto* panels = new QWidget(FDurum);
    panels->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    int left = 0;
    for (std::size_t i = 0; i < statusPanels.size(); ++i) {
        auto* panel = new QLabel(panels);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
        panel->setGeometry(left, 0, DURUM_GENISLIKLERI[i], panel->sizeHint().height());
        left += DURUM_GENISLIKLERI[i] + 2;
        statusPanels[i] = panel;
    }
    // Long work's progress, and the word that it was stopped, in one place after the panels.
    workBar = new QProgressBar(panels);
    workBar->setRange(0, 100);
    workBar->setFormat(QStringLiteral("%%p")); // "%42"
    workBar->setGeometry(left, 0, ILERLEME_GENISLIGI, statusPanels[0]->height());
    workBar->hide();
    workNote = new QLabel(panels);
    workNote->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    workNote->setContentsMargins(2, 0, 2, 0);
    workNote->setGeometry(left, 0, ILERLEME_GENISLIGI, statusPanels[0]->height());
    workNote->hide();
    panels->setMinimumHeight(statusPanels[0]->height());
    FDurum->addWidget(panels, 1);
}

QToolButton* TAnaForm::makeGroupButton(
    QButtonGroup* group, int tag, QSize size, void (TAnaForm::*handler)(QObject* Sender))
{
    auto* button = new QToolButton(FAraclar);
    button->setFixedSize(size);
    button->setCheckable(true);
    button->setAutoRaise(true);
    // Like the speed buttons they stand for, they never take the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("Tag", tag);
    group->addButton(button);
    connect(
        button, &QToolButton::clicked, this, [this, button, handler] { (this->*handler)(button); });
    return button;
}

// The column scrolls when the window is too short for it (a small or scaled screen), so that
// every button stays within reach; it then grows by the scroll bar's width.
void TAnaForm::buildToolColumn()
{
    toolScroller = new QScrollArea(centralWidget());
    toolScroller->setFrameShape(QFrame::NoFrame);
    toolScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    toolScroller->setWidgetResizable(true);
    toolScroller->setFixedWidth(ARAC_SUTUNU);
    // Like the buttons in it, the column never takes the keyboard focus, not even on a click.
    toolScroller->setFocusPolicy(Qt::NoFocus);
    toolScroller->installEventFilter(this);
    setOwnBackground(toolScroller->viewport(), PANEL_RENGI);
    FAraclar = new QWidget;
    FAraclar->setFixedWidth(ARAC_SUTUNU);
    setOwnBackground(FAraclar, PANEL_RENGI);

    auto* column = new QVBoxLayout(FAraclar);
    column->setContentsMargins(SUTUN_KENARLARI);
    column->setSpacing(0);
    column->addLayout(buildToolButtons());

    QVBoxLayout* thicknesses = addOptionGroup(column, QStringLiteral("Kalınlık"));
    auto* thicknessGroup = new QButtonGroup(this);
    for (std::size_t j = 0; j < FKalinlikDugme.size(); ++j) {
        QToolButton* button = makeGroupButton(
            thicknessGroup, KALINLIKLAR[j], SECENEK_DUGMESI, &TAnaForm::KalinlikTikla);
        button->setText(QString::asprintf("%d px", KALINLIKLAR[j]));
        thicknesses->addWidget(button);
        FKalinlikDugme[j] = button;
    }
    FKalinlikDugme[1]->setChecked(true);

    addNamedOptions(column, QStringLiteral("Şekil"), KIP_ADLARI,
        QStringLiteral(" (dolgu = ikincil renk)"), &TAnaForm::KipTikla, FKipDugme);
    FKipDugme[skCerceve]->setChecked(true);
    addNamedOptions(column, QStringLiteral("Uç"), UC_ADLARI, QStringLiteral(" (A ile sıradaki uç)"),
        &TAnaForm::UcTikla, lineEndButtons);
    lineEndButtons[std::size_t(LineEnds::plain)]->setChecked(true);

    column->addStretch(1); // a column taller than its buttons leaves the room below them
    toolScroller->setWidget(FAraclar);
}

QGridLayout* TAnaForm::buildToolButtons()
{
    auto* grid = new QGridLayout;
    grid->setSpacing(DUGME_ARASI);
    auto* tools = new QButtonGroup(this);
    for (const ToolRow& row : ARACLAR) {
        QToolButton* button = makeGroupButton(tools, row.tool, ARAC_DUGMESI, &TAnaForm::AracTikla);
        button->setToolTip(ARAC_ADLARI[row.tool]);
        TBitmap glyph;
        AracSimgesiCiz(glyph, row.tool);
        button->setIcon(QIcon(QPixmap::fromImage(glyphImage(glyph))));
        button->setIconSize(QSize(24, 24));
        grid->addWidget(button, row.tool / ARAC_SUTUN_SAYISI, row.tool % ARAC_SUTUN_SAYISI);
        FAracDugme[row.tool] = button;
    }
    FAracDugme[arKalem]->setChecked(true);
    return grid;
}

// A caption under what the column holds so far; the group's buttons go into the layout returned,
// one under the other.
QVBoxLayout* TAnaForm::addOptionGroup(QVBoxLayout* column, const QString& caption)
{
    column->addSpacing(GRUP_ARASI);
    auto* label = new QLabel(caption, FAraclar);
    label->setFixedSize(BASLIK);
    column->addWidget(label);
    column->addSpacing(DUGME_ARASI);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(DUGME_ARASI);
    column->addLayout(buttons);
    return buttons;
}

void TAnaForm::lineEndsFollowTool()
{
    for (QToolButton* button : lineEndButtons)
        button->setEnabled(FTuval->Arac() == arCizgi);
}

// A captioned group of option buttons, one per name under the other, tagged 0, 1, ... and
// hinted with their name and hintTail.
void TAnaForm::addNamedOptions(QVBoxLayout* column, const QString& caption,
    std::span<const QString> names, const QString& hintTail,
    void (TAnaForm::*handler)(QObject* Sender), std::span<QToolButton*> buttons)
{
    QVBoxLayout* group = addOptionGroup(column, caption);
    auto* exclusive = new QButtonGroup(this);
    for (std::size_t j = 0; j < names.size(); ++j) {
        QToolButton* button = makeGroupButton(exclusive, int(j), SECENEK_DUGMESI, handler);
        button->setText(names[j]);
        button->setToolTip(names[j] + hintTail);
        group->addWidget(button);
        buttons[j] = button;
    }
}

void TAnaForm::toolColumnFollowsHeight()
{
    const bool scrolls = toolScroller->height() < FAraclar->minimumSizeHint().height();
    toolScroller->setFixedWidth(
        ARAC_SUTUNU + (scrolls ? toolScroller->verticalScrollBar()->sizeHint().width() : 0));
}

void TAnaForm::buildWorkArea()
{
    FKaydirma = new QScrollArea(centralWidget());
    FKaydirma->setFrameShape(QFrame::NoFrame);
    FKaydirma->setWidgetResizable(false);
    FKaydirma->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setOwnBackground(FKaydirma->viewport(), KAYDIRMA_RENGI);

    scrollContent = new QWidget;
    FTuval = new TVodraTuval(scrollContent);
    FTuval->move(8, 8);
    FTuval->setCursor(Qt::CrossCursor);
    FTuval->OnDegisim = [this](QObject* Sender) { TuvalDegisti(Sender); };
    FTuval->OnImlec = [this](QObject* Sender) { TuvalImlec(Sender); };
    FTuval->OnRenkAlindi = [this](QObject* Sender) { TuvalRenkAlindi(Sender); };
    scrollContentFollowsCanvas();
    FKaydirma->setWidget(scrollContent);
}

void TAnaForm::buildDialogs()
{
    FAcDiyalog.title = QStringLiteral("Resim aç");
    FAcDiyalog.filter = openDialogFilter();
    FAcDiyalog.mustExist = true;

    FKaydetDiyalog.title = QStringLiteral("Farklı kaydet");
    FKaydetDiyalog.filter = saveDialogFilter();
    FKaydetDiyalog.defaultExt = saveDialogDefaultExtension();
    FKaydetDiyalog.overwritePrompt = true;
}

void TAnaForm::AracTikla(QObject* Sender)
{
    FTuval->SetArac(TArac(Sender->property("Tag").toInt()));
    FTuval->AracDegisti();
    statusPanels[3]->setText(ARAC_ADLARI[FTuval->Arac()]);
    lineEndsFollowTool();
}

void TAnaForm::KalinlikTikla(QObject* Sender)
{
    FTuval->SetKalinlik(Sender->property("Tag").toInt());
}

void TAnaForm::KipTikla(QObject* Sender)
{
    FTuval->SetSekilKipi(TSekilKipi(Sender->property("Tag").toInt()));
}

void TAnaForm::UcTikla(QObject* Sender)
{
    FTuval->setLineEnds(LineEnds(Sender->property("Tag").toInt()));
}

void TAnaForm::closeEvent(QCloseEvent* event)
{
    // Asked for while work runs, the window closes once it has ended.
    if (workRunning()) {
        event->ignore();
        afterWork([this] { close(); });
        return;
    }
    bool CanClose = true;
    FormCloseQuery(this, CanClose);
    if (CanClose)
        event->accept();
    else
        event->ignore();
}
