// SPDX-License-Identifier: GPL-3.0-or-later
// The colour palette strip, the caption and the status bar texts.
#include "u_vodra_ana.h"

#include "platform_runtime.h"

#include <bit>
#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr TRect IKINCIL_KARE { 18, 14, 46, 42 };
constexpr TRect BIRINCIL_KARE { 4, 0, 32, 28 };
constexpr int HUCRE_X = 60; // left edge of the colour cells
constexpr int HUCRE_ADIMI = 22; // cell pitch
constexpr int HUCRE_KENARI = 20;
constexpr int SUTUN_SAYISI = 14;
constexpr int DEGISTIR_SINIRI = 50; // presses left of this exchange the two colours

TRect hucre(int i)
{
    const int left = HUCRE_X + HUCRE_ADIMI * (i % SUTUN_SAYISI);
    const int top = HUCRE_ADIMI * (i / SUTUN_SAYISI);
    return TRect { left, top, left + HUCRE_KENARI, top + HUCRE_KENARI };
}

// "%100", "%50", "%12,5", "%4,3": the zoom as a percentage, the sign first, a decimal comma. The
// steps of the zoom keys show exactly ("%6,25"); any other 1/k to one decimal, halves to even.
QString zumMetni(const TVodraTuval& tuval)
{
    const int bolen = tuval.reducedDivisor();
    if (bolen == 1)
        return QString::asprintf("%%%d", tuval.Zum() * 100);
    QString yuzde = std::has_single_bit(unsigned(bolen)) && bolen <= 16
        ? QString::number(100.0 / bolen)
        : QString::number(std::nearbyint(1000.0 / bolen) / 10);
    return QLatin1Char('%') + yuzde.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

TPaintBox::TPaintBox(QWidget* parent)
    : QWidget(parent)
{
}

// Drawn through a bitmap of the widget's size, first filled with the background it would show,
// so that the handler works with the exact bitmap drawing rules.
void TPaintBox::paintEvent(QPaintEvent*)
{
    if (!OnPaint)
        return;
    TBitmap surface;
    surface.SetSize(width(), height());
    const QColor background = palette().color(backgroundRole());
    surface.Canvas().Brush.Color
        = RGBColor(background.red(), background.green(), background.blue());
    surface.Canvas().FillRect(TRect { 0, 0, width(), height() });
    OnPaint(surface.Canvas());
    QPainter painter(this);
    painter.drawImage(0, 0, surface.view());
}

void TPaintBox::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(mouseButtonFrom(event->button()),
            shiftStateFrom(event->modifiers(), event->buttons()), event->position().toPoint().x(),
            event->position().toPoint().y());
}

// A left double click only opens the colour dialog: the second press is not taken as a click
// too, which would overwrite the colour just chosen with the cell's colour again.
void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (OnDblClick)
            OnDblClick(this);
        return;
    }
    mousePressEvent(event);
}

void TAnaForm::PaletCiz(TCanvas& Canvas)
{
    Canvas.Pen.Color = clGray;
    Canvas.Brush.Color = FTuval->Renk2();
    Canvas.Rectangle(IKINCIL_KARE);
    Canvas.Brush.Color = FTuval->Renk1();
    Canvas.Rectangle(BIRINCIL_KARE);
    for (int i = 0; i < int(PALET_RENKLERI.size()); ++i) {
        Canvas.Brush.Color = PALET_RENKLERI[i];
        Canvas.Rectangle(hucre(i));
    }
}

int TAnaForm::PaletIndeks(int X, int Y)
{
    if (X < HUCRE_X)
        return -1;
    const int column = (X - HUCRE_X) / HUCRE_ADIMI;
    const int row = Y / HUCRE_ADIMI;
    if (column < 0 || column >= SUTUN_SAYISI || row < 0 || row > 1)
        return -1;
    return row * SUTUN_SAYISI + column;
}

void TAnaForm::PaletFareBas(TMouseButton Button, TShiftState, int X, int Y)
{
    if (X < DEGISTIR_SINIRI) {
        const TColor birincil = FTuval->Renk1();
        FTuval->SetRenk1(FTuval->Renk2());
        FTuval->SetRenk2(birincil);
        FPalet->update();
        return;
    }
    const int i = PaletIndeks(X, Y);
    if (i < 0)
        return;
    if (Button == mbRight)
        FTuval->SetRenk2(PALET_RENKLERI[i]);
    else
        FTuval->SetRenk1(PALET_RENKLERI[i]);
    FPalet->update();
}

void TAnaForm::PaletCiftTik(QObject*)
{
    TColor renk = FTuval->Renk1();
    if (!dialogs().ChooseColor(renk))
        return;
    FTuval->SetRenk1(renk);
    FPalet->update();
}

void TAnaForm::DurumGuncelle()
{
    QString ad = FDosya.isEmpty() ? QStringLiteral("Adsız") : ExtractFileName(FDosya);
    if (FTuval->DegistiMi())
        ad.prepend('*');
    // Qt reads "[*]" in a title as the modified-mark placeholder; "[*][*]" shows it literally.
    ad.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(ad + QStringLiteral(" - Vodra"));
    statusPanels[1]->setText(
        QString::asprintf("%d × %d piksel", FTuval->Vodra().Width(), FTuval->Vodra().Height()));
    statusPanels[2]->setText(zumMetni(*FTuval));
}

void TAnaForm::TuvalDegisti(QObject*) { DurumGuncelle(); }

void TAnaForm::TuvalImlec(QObject*)
{
    const TPoint p = FTuval->Imlec();
    const TBitmap& vodra = FTuval->Vodra();
    const bool icinde = 0 <= p.X && p.X < vodra.Width() && 0 <= p.Y && p.Y < vodra.Height();
    statusPanels[0]->setText(icinde ? QString::asprintf("%d, %d", p.X, p.Y) : QString());
    statusPanels[2]->setText(zumMetni(*FTuval));
}

void TAnaForm::TuvalRenkAlindi(QObject*) { FPalet->update(); }
