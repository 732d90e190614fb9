// Image > Resize and File > Print.
#include "u_vodra_ana.h"

#include "platform_printer.h"
#include "u_vodra_ana_boyut.h"
#include "u_vodra_islem.h"

#include <QPrinter>

void TAnaForm::MiBoyutlandir(QObject*)
{
    const TBitmap& image = FTuval->Vodra();
    const int width = image.Width();
    const int height = image.Height();
    QStringList values { QString::number(width), QString::number(height) };
    const QStringList prompts { QStringLiteral("Genişlik (piksel ya da %)"),
        QStringLiteral("Yükseklik (piksel ya da %; boş = oranı koru)") };
    if (!dialogs().InputQuery(QStringLiteral("Boyutlandır"), prompts, values))
        return;
    const ImageSize size = resizeTargetFrom(width, height, values.value(0), values.value(1));
    FTuval->SecimiIsle(); // a floating selection is resized with the image
    FTuval->ResmiDegistir(Boyutlandir(FTuval->Vodra(), size.width, size.height));
}

void TAnaForm::MiYazdir(QObject*)
{
    if (!hasInstalledPrinter()) {
        dialogs().MessageBox(QStringLiteral("Yüklü yazıcı bulunamadı."), QStringLiteral("Yazdır"),
            MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::unique_ptr<QPrinter> printer = makePrinter();
    if (!dialogs().Print(*printer))
        return;
    FTuval->SecimiIsle();
    printer->setDocName(windowTitle()); // the job's name in the queue
    printImage(*printer, FTuval->Vodra());
}
