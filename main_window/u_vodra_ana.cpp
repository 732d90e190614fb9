// The window's construction: every control, its settings and wiring, and the button handlers.
#include "u_vodra_ana.h"

#include "u_vodra_ayarlar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

const std::array<QString, 11> ARAC_ADLARI {
    QStringLiteral("Kalem (P)"),
    QStringLiteral("Fırça (B)"),
    QStringLiteral("Silgi (E)"),
    QStringLiteral("Çizgi (L)"),
    QStringLiteral("Dikdörtgen (R)"),
    QStringLiteral("Elips (O)"),
    QStringLiteral("Yuvarlak dikdörtgen"),
    QStringLiteral("Dolgu kovası (F)"),
    QStringLiteral("Metin (T)"),
    QStringLiteral("Renk damlalığı (I)"),
    QStringLiteral("Seçim (S)"),
};

const std::array<QString, 3> KIP_ADLARI {
    QStringLiteral("Çerçeve"),
    QStringLiteral("Dolgulu"),
    QStringLiteral("Tam dolgu"),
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
constexpr int ARAC_SUTUNU = 76; // width of the tool column
constexpr int ARAC_SUTUNU_YUKSEKLIGI = 438; // its last button ends at 432

QColor qColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A plain widget that paints its own background colour.
void setOwnBackground(QWidget* widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, qColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* makeCaption(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

} // namespace

QSize windowSizeFor(QSize workArea)
{
    return QSize(std::min(1000, workArea.width() - 40), std::min(720, workArea.height() - 20));
}

TAnaForm::TAnaForm(const QStringList& Parametreler, QWidget* AOwner)
    : QMainWindow(AOwner)
    , settings(new UserSettings(this))
{
    setDialogParent(this);
    ArayuzOlustur();
    MenuOlustur();
    DurumGuncelle();
    // A missing file is reported as any file that does not open; a folder is passed over.
    const QString picture = Parametreler.value(0);
    if (!picture.isEmpty() && !QFileInfo(picture).isDir())
        DosyaAc(picture);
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
    panels->setMinimumHeight(statusPanels[0]->height());
    FDurum->addWidget(panels, 1);
}

QToolButton* TAnaForm::makeGroupButton(QButtonGroup* group, const QRect& geometry, int tag)
{
    auto* button = new QToolButton(FAraclar);
    button->setGeometry(geometry);
    button->setCheckable(true);
    button->setAutoRaise(true);
    // Like the speed buttons they stand for, they never take the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("Tag", tag);
    group->addButton(button);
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
    FAraclar->setMinimumHeight(ARAC_SUTUNU_YUKSEKLIGI);
    setOwnBackground(FAraclar, PANEL_RENGI);

    auto* tools = new QButtonGroup(this);
    for (int i = 0; i < int(FAracDugme.size()); ++i) {
        QToolButton* button
            = makeGroupButton(tools, QRect(6 + 34 * (i % 2), 6 + 34 * (i / 2), 32, 32), i);
        button->setToolTip(ARAC_ADLARI[i]);
        TBitmap glyph;
        AracSimgesiCiz(glyph, i);
        button->setIcon(QIcon(QPixmap::fromImage(glyphImage(glyph))));
        button->setIconSize(QSize(24, 24));
        connect(button, &QToolButton::clicked, this, [this, button] { AracTikla(button); });
        FAracDugme[i] = button;
    }
    FAracDugme[arKalem]->setChecked(true);

    const int rows = (int(FAracDugme.size()) + 1) / 2;
    makeCaption(FAraclar, QStringLiteral("Kalınlık"), QRect(6, 34 * rows + 16, 66, 16));
    auto* thicknesses = new QButtonGroup(this);
    for (int j = 0; j < int(FKalinlikDugme.size()); ++j) {
        QToolButton* button
            = makeGroupButton(thicknesses, QRect(6, 238 + 24 * j, 66, 22), KALINLIKLAR[j]);
        button->setText(QString::asprintf("%d px", KALINLIKLAR[j]));
        connect(button, &QToolButton::clicked, this, [this, button] { KalinlikTikla(button); });
        FKalinlikDugme[j] = button;
    }
    FKalinlikDugme[1]->setChecked(true);

    makeCaption(FAraclar, QStringLiteral("Şekil"), QRect(6, 238 + 4 * 24 + 10, 66, 16));
    auto* modes = new QButtonGroup(this);
    for (int j = 0; j < int(FKipDugme.size()); ++j) {
        QToolButton* button = makeGroupButton(modes, QRect(6, 362 + 24 * j, 66, 22), j);
        button->setText(KIP_ADLARI[j]);
        button->setToolTip(KIP_ADLARI[j] + QStringLiteral(" (dolgu = ikincil renk)"));
        connect(button, &QToolButton::clicked, this, [this, button] { KipTikla(button); });
        FKipDugme[j] = button;
    }
    FKipDugme[skCerceve]->setChecked(true);
    toolScroller->setWidget(FAraclar);
}

void TAnaForm::toolColumnFollowsHeight()
{
    const bool scrolls = toolScroller->height() < ARAC_SUTUNU_YUKSEKLIGI;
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
    FAcDiyalog.filter = QStringLiteral("Resimler (*.png;*.jpg;*.jpeg;*.bmp;*.gif)"
                                       "|*.png;*.jpg;*.jpeg;*.bmp;*.gif|Tüm dosyalar (*.*)|*.*");
    FAcDiyalog.mustExist = true;

    FKaydetDiyalog.title = QStringLiteral("Farklı kaydet");
    FKaydetDiyalog.filter = QStringLiteral(
        "PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Bit eşlem (*.bmp)|*.bmp|GIF (*.gif)|*.gif");
    FKaydetDiyalog.defaultExt = QStringLiteral("png");
    FKaydetDiyalog.overwritePrompt = true;
}

void TAnaForm::AracTikla(QObject* Sender)
{
    FTuval->SetArac(TArac(Sender->property("Tag").toInt()));
    FTuval->AracDegisti();
    statusPanels[3]->setText(ARAC_ADLARI[FTuval->Arac()]);
}

void TAnaForm::KalinlikTikla(QObject* Sender)
{
    FTuval->SetKalinlik(Sender->property("Tag").toInt());
}

void TAnaForm::KipTikla(QObject* Sender)
{
    FTuval->SetSekilKipi(TSekilKipi(Sender->property("Tag").toInt()));
}

void TAnaForm::closeEvent(QCloseEvent* event)
{
    bool CanClose = true;
    FormCloseQuery(this, CanClose);
    if (CanClose)
        event->accept();
    else
        event->ignore();
}
