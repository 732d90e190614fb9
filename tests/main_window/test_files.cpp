// SPDX-License-Identifier: GPL-3.0-or-later
// Document files in the window: saving by extension, failed opens that change nothing, the
// save question on close, New, Save as defaults and dropped files. Real files, real codecs;
// Qt's own image reader checks what was written.
#include "bitmap_compare.h"
#include "library_files.h"
#include "platform_picture_formats.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"
#include "u_vodra_komut_satiri.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>

namespace {

// Drives the main form through its menu handlers, its file methods and real Qt events, then checks
// the disk, the canvas and the dialogs that were asked for. The fixture gives each test its own
// temporary folder, scripted dialogs and form. Answers to dialogs are queued before the command
// that needs them, and the recorded list afterwards shows which were asked and in what order.
// Tables feed the parameterised tests, with small helpers building the input files and reading
// back the output. The last test compares the format registry with the dialog filters, the
// generated desktop files, the help and the README.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion needs a void function and leaves only this helper when it fails; the calling test
// carries on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A PNG written by Qt, not by the codecs under test.
void writeQtPng(const QString& path, int width, int height, QColor colour)
{
    // The format keeps an alpha channel, which the transparent picture test needs: it passes a
    // colour whose alpha is 0.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

class FileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    TVodraTuval* canvas() const { return form.tuval(); }

    // Drags from (2, 2) to (8, 6) to give the document an unsaved change. The closing assertion
    // guards what the callers build on: without a change there would be no save question and no
    // flag to watch.
    void stroke()
    {
        canvas()->MouseDown(mbLeft, 0, 2, 2);
        canvas()->MouseMove(ssLeft, 8, 6);
        canvas()->MouseUp(mbLeft, 0, 8, 6);
        ASSERT_TRUE(canvas()->DegistiMi());
    }

    QTemporaryDir dir;
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    // Declared last, so it is built once the dialogs are installed and destroyed before them and
    // before the folder.
    TAnaForm form;
};

// --- saving by extension ---------------------------------------------------------------------

struct SaveCase {
    const char* name;
    const char* fileName;
    // A C string ends at its first zero byte, so the TIFF rows stop at "II*" and leave out the
    // zero that follows it in the file.
    const char* magic; // how the content starts
    const char* qtFormat; // to read it back; WEBP and TIFF through their own libraries
    // Chooses the comparison: four sample points within a tolerance when true, the whole picture
    // when false.
    bool lossy;
};

// The written file as Qt's reader, or the format's own library, decodes it.
std::unique_ptr<TBitmap> readBack(const QByteArray& bytes, const QByteArray& format)
{
    if (format == "WEBP")
        return webpDecodedByLibrary(bytes);
    if (format == "TIFF")
        return tiffDecodedByLibrary(bytes);
    QImage read;
    // Null tells the caller that the bytes could not be decoded; the test asserts on it before it
    // looks at a pixel.
    if (!read.loadFromData(bytes, format.constData()))
        return nullptr;
    return bitmapFromQImage(read);
}

// The rows vary the case of the extension as well as the format, and two hold the fallback: an
// extension that names no picture format, and no extension, both give BMP.
const SaveCase SAVE_CASES[] = {
    { "upper_case_png", "resim.PNG", "\x89PNG", "PNG", false },
    { "mixed_case_jpeg", "resim.Jpeg", "\xFF\xD8\xFF", "JPEG", true },
    { "jpg", "resim.jpg", "\xFF\xD8\xFF", "JPEG", true },
    { "gif", "resim.gif", "GIF8", "GIF", false },
    { "bmp", "resim.bmp", "BM", "BMP", false },
    { "unknown_extension_is_bmp", "resim.txt", "BM", "BMP", false },
    { "no_extension_is_bmp", "resim", "BM", "BMP", false },
    { "webp", "resim.webp", "RIFF", "WEBP", true },
    { "tif", "resim.TIF", "II*", "TIFF", false },
    { "tiff", "resim.tiff", "II*", "TIFF", false },
};

class SaveByExtension : public FileTest, public ::testing::WithParamInterface<SaveCase> { };

TEST_P(SaveByExtension, WritesTheFormatOfTheExtension)
{
    const SaveCase& c = GetParam();
    // Solid 16 x 16 blocks: exact through GIF's palette, near-exact through JPEG.
    auto expected = BosBitmap(32, 32, RGBColor(200, 40, 10));
    expected->Canvas().Brush.Color = RGBColor(20, 90, 220);
    // The right and bottom edges are exclusive, so this fills x 16 to 31 and y 0 to 15. With the
    // next fill it leaves four blocks, the lower right one still in the background colour.
    expected->Canvas().FillRect({ 16, 0, 32, 16 });
    expected->Canvas().Brush.Color = RGBColor(250, 250, 250);
    expected->Canvas().FillRect({ 0, 16, 16, 32 });
    // The canvas gets a copy because the original is needed below as the expected picture.
    canvas()->ResmiAta(BitmapKopya(*expected));
    // Set by hand, since the picture was assigned and not drawn. Without it the later check that
    // saving clears the flag might pass with nothing cleared.
    canvas()->SetDegistiMi(true);
    const QString target = path(QString::fromUtf8(c.fileName));
    dialogs->answerSaveFile(target);

    form.MiFarkliKaydet(nullptr);

    const QByteArray bytes = readAll(target);
    ASSERT_TRUE(bytes.startsWith(c.magic)) << bytes.left(8).toHex().toStdString();
    // Byte 28 is the low byte of the bit count: the file header takes 14 bytes and the field
    // stands 14 bytes into the next header.
    if (QByteArray(c.qtFormat) == "BMP") {
        EXPECT_EQ(int(quint8(bytes[28])), 24) << "bits per pixel";
    }
    // Byte 25 follows the 8-byte signature, 8 bytes of chunk length and type, 8 bytes of width and
    // height, and the bit depth. The value 2 stands for RGB, where 6 would be RGB with alpha.
    if (QByteArray(c.qtFormat) == "PNG") {
        EXPECT_EQ(int(quint8(bytes[25])), 2) << "colour type: RGB without alpha";
    }
    const auto read = readBack(bytes, c.qtFormat);
    ASSERT_TRUE(read);
    const TBitmap& written = *read;
    if (c.lossy) {
        // Block centres, away from the edges that chroma smoothing softens.
        ASSERT_EQ(written.Width(), 32);
        ASSERT_EQ(written.Height(), 32);
        for (TPoint p :
            { TPoint { 8, 8 }, TPoint { 24, 8 }, TPoint { 8, 24 }, TPoint { 24, 24 } }) {
            // Each channel is compared by itself, so an error in one cannot hide in another. For
            // the first block, 0xC8280A, the shifts give 10, 40 and 200, and each may be off by 6.
            const std::uint32_t got = RgbAt(written, p.X, p.Y), want = RgbAt(*expected, p.X, p.Y);
            for (int shift : { 0, 8, 16 })
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 6)
                    << p.X << "," << p.Y;
        }
    } else {
        EXPECT_TRUE(CompareBitmaps(written, *expected, 0, std::string("saved_") + c.name));
    }

    // A successful save makes the target the document's path, clears the changed flag and puts the
    // bare file name in the title, without a star.
    EXPECT_EQ(form.dosya(), target);
    EXPECT_FALSE(canvas()->DegistiMi());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.fileName) + QStringLiteral(" - Vodra"));
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SaveByExtension, ::testing::ValuesIn(SAVE_CASES),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(FileTest, SaveCommitsAFloatingSelectionFirst)
{
    canvas()->TumunuSec();
    // The function inverts the bitmap it is given in place and returns null, as it has no new
    // bitmap to hand back.
    canvas()->SecimeDonustur([](TBitmap& b) -> std::unique_ptr<TBitmap> {
        TersRenk(b);
        return nullptr;
    });
    // Makes sure the selection really floats before the save; otherwise the check for null
    // afterwards would prove nothing.
    ASSERT_NE(canvas()->SecimBmp(), nullptr);
    const QString target = path(QStringLiteral("ters.bmp"));
    ASSERT_TRUE(form.DosyaKaydet(target));
    EXPECT_EQ(canvas()->SecimBmp(), nullptr);
    QImage read(target);
    // The mask drops the alpha byte that QImage::pixel adds: 0xFF000000 becomes 0. The whole
    // picture was selected, so (10, 10) lies inside the inverted part.
    EXPECT_EQ(read.pixel(10, 10) & 0xFFFFFF, 0x000000u); // white inverted
}

TEST_F(FileTest, FailedSaveStillCommitsTheFloatingSelection)
{
    canvas()->TumunuSec();
    canvas()->SecimeDonustur([](TBitmap& b) -> std::unique_ptr<TBitmap> {
        TersRenk(b);
        return nullptr;
    });
    ASSERT_NE(canvas()->SecimBmp(), nullptr);
    // A folder under the target's name makes the write fail, without depending on the permissions
    // of the user who runs the test.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("klasor.bmp")));

    EXPECT_FALSE(form.DosyaKaydet(path(QStringLiteral("klasor.bmp"))));

    EXPECT_EQ(dialogs->kinds(), std::vector<DialogKind> { DialogKind::MessageBox });
    // The selection is merged before the file is written, and a failed write does not undo that.
    // The inverted pixels are now part of the image, the document still counts as changed, and it
    // stays untitled.
    EXPECT_EQ(canvas()->SecimBmp(), nullptr);
    EXPECT_FALSE(canvas()->SecimVar());
    EXPECT_EQ(RgbAt(canvas()->Vodra(), 10, 10), 0x000000u); // white inverted, now in the image
    EXPECT_TRUE(canvas()->DegistiMi());
    EXPECT_TRUE(form.dosya().isEmpty());
}

TEST_F(FileTest, SaveOfAnUnchangedTitledDocumentWritesAgain)
{
    const QString target = path(QStringLiteral("yine.png"));
    ASSERT_TRUE(form.DosyaKaydet(target));
    // With the first file gone, its existence after the next save can only come from a new write,
    // although nothing in the document has changed.
    ASSERT_TRUE(QFile::remove(target));
    form.MiKaydet(nullptr);
    EXPECT_TRUE(QFile::exists(target));
    // The document already has a path of a format that can be written, so Save goes straight to it
    // without a dialog.
    EXPECT_TRUE(dialogs->asked().empty());
}

// A picture of a format that is only read, as such a file holds it.
struct ReadOnlyCase {
    const char* name;
    const char* fileName;
    // Encodes the given picture into the bytes of the file. The table's lambdas capture nothing,
    // so they convert to this plain function pointer.
    QByteArray (*file)(const QImage&);
};

// The rows cover real read-only formats, one with its extension in capitals, and a file whose
// content could be saved but whose name belongs to a read-only format. The name alone must be
// enough to make Save ask.
const ReadOnlyCase READ_ONLY[] = {
    { "icon", "simge.ico",
        [](const QImage& image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "ICO");
            return bytes;
        } },
    { "heic", "foto.HEIC",
        [](const QImage& image) { return heifFile(image, heif_compression_HEVC, false); } },
    { "avif", "foto.avif",
        [](const QImage& image) { return heifFile(image, heif_compression_AV1, false); } },
    // A PNG under an icon's name: still no BMP under it.
    { "png_named_ico", "aslinda_png.ico",
        [](const QImage& image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        } },
};

class SaveOfAReadOnlyFormat : public FileTest,
                              public ::testing::WithParamInterface<ReadOnlyCase> { };

// Save asks for a name as for an untitled picture, offering the opened one's; the opened file is
// left exactly as it was.
TEST_P(SaveOfAReadOnlyFormat, AsksForANameAndLeavesTheOpenedFile)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    const QString opened = path(QString::fromUtf8(GetParam().fileName));
    writeAll(opened, GetParam().file(image));
    // Taken from the disk before anything is saved, to show later that the opened file kept every
    // byte.
    const QByteArray before = readAll(opened);
    ASSERT_TRUE(form.DosyaAc(opened));
    // Gives Save something to lose, and makes the cleared flag at the end meaningful.
    stroke();
    const QString chosen = path(QStringLiteral("yeni.png"));
    dialogs->answerSaveFile(chosen);

    form.MiKaydet(nullptr);

    // Only the file dialog appears: no message box explains why a new name is needed.
    EXPECT_EQ(dialogs->kinds(), std::vector<DialogKind> { DialogKind::SaveFile });
    // The dialog object keeps the chosen path, which a later Save as can offer again.
    EXPECT_EQ(form.kaydetDiyalog().fileName, chosen);
    EXPECT_EQ(readAll(opened), before);
    EXPECT_TRUE(readAll(chosen).startsWith("\x89PNG"));
    // The document now belongs to the new file, so the next Save would write there and not to the
    // picture first opened.
    EXPECT_EQ(form.dosya(), chosen);
    EXPECT_FALSE(canvas()->DegistiMi());
}

INSTANTIATE_TEST_SUITE_P(Table, SaveOfAReadOnlyFormat, ::testing::ValuesIn(READ_ONLY),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, SaveOfAReadOnlyFormatOffersItsNameAndCancelChangesNothing)
{
    const QString opened = path(QStringLiteral("foto.heic"));
    writeAll(opened, heifFile(alphaPattern(8, 8), heif_compression_HEVC, false));
    ASSERT_TRUE(form.DosyaAc(opened));
    stroke();
    dialogs->cancelSaveFile();

    form.MiKaydet(nullptr);

    ASSERT_EQ(dialogs->kinds(), std::vector<DialogKind> { DialogKind::SaveFile });
    // The name is offered without its extension, since .heic is not one the save can write.
    EXPECT_EQ(dialogs->asked()[0].request.fileName, QStringLiteral("foto"));
    // After Cancel the document still carries the opened path and its unsaved change, as if Save
    // had not been chosen.
    EXPECT_EQ(form.dosya(), opened);
    EXPECT_TRUE(canvas()->DegistiMi());
}

// Save as under a read-only format's name is refused with a reason; nothing is written there.
TEST_F(FileTest, SaveAsUnderAReadOnlyFormatsNameIsRefused)
{
    const QString target = path(QStringLiteral("resim.heic"));
    dialogs->answerSaveFile(target);

    form.MiFarkliKaydet(nullptr);

    // The refusal comes after the dialog has returned the name. The extra parentheses keep the
    // comma inside the braces from splitting the macro's arguments.
    ASSERT_EQ(dialogs->kinds(),
        (std::vector<DialogKind> { DialogKind::SaveFile, DialogKind::MessageBox }));
    EXPECT_EQ(dialogs->asked()[1].text,
        QStringLiteral("Kaydedilemedi: ") + target
            + QStringLiteral("\r\nResimler HEIF biçiminde kaydedilemez; başka bir uzantı seçin"));
    // The name is refused before a file is created, so not even an empty one is left behind, and
    // the document stays untitled.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(form.dosya().isEmpty());
}

// Files whose names lie open as what they are, and Save writes what the name says.
TEST_F(FileTest, FilesWhoseNamesLieOpenAsWhatTheyAre)
{
    const auto picture = noiseBitmap(12, 9);
    // The PNG comes from Qt and is a single colour; the other samples are made from the noise
    // picture. All are 12 x 9, so one width check serves for every row.
    const QString png = path(QStringLiteral("gercek.png"));
    writeQtPng(png, 12, 9, QColor(10, 120, 230));
    const QString webp = path(QStringLiteral("gercek.webp"));
    TWebPImage webpEncoder;
    webpEncoder.Assign(*picture);
    webpEncoder.SaveToFile(webp);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "png_served_as.jpg", readAll(png) },
        { "webp_named.png", readAll(webp) },
        { "heic_named.jpg", heifFile(opaque(*picture), heif_compression_HEVC, false) },
        { "tiff_named.txt",
            tiffFile(opaque(*picture),
                { "rgb8", PHOTOMETRIC_RGB, 8, 3, 0, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false,
                    ORIENTATION_TOPLEFT }) },
    };
    // One form opens all the files in turn. None of the openings leaves a change or an error, so
    // the list of dialogs must still be empty after the loop.
    for (const auto& c : cases) {
        const QString lying = path(QString::fromUtf8(c.name));
        writeAll(lying, c.bytes);
        EXPECT_TRUE(form.DosyaAc(lying)) << c.name;
        EXPECT_EQ(canvas()->Vodra().Width(), 12) << c.name;
        EXPECT_EQ(form.dosya(), lying);
    }
    EXPECT_TRUE(dialogs->asked().empty());
    // Opens the first file again because the loop ended on the TIFF one.
    form.DosyaAc(path(QStringLiteral("png_served_as.jpg")));
    stroke();
    form.MiKaydet(nullptr);
    // The content was PNG when it was opened. Save goes by the extension, so the same path now
    // starts with the JPEG marker.
    EXPECT_TRUE(readAll(path(QStringLiteral("png_served_as.jpg"))).startsWith("\xFF\xD8\xFF"));
}

TEST_F(FileTest, FailedSaveReportsAndKeepsPathAndModifiedFlag)
{
    const QString good = path(QStringLiteral("iyi.png"));
    ASSERT_TRUE(form.DosyaKaydet(good));
    // Read before the stroke, so it holds the last state that was saved successfully. The failed
    // save must leave this file alone as well.
    const QByteArray before = readAll(good);
    stroke();
    ASSERT_TRUE(
        QDir(dir.path()).mkdir(QStringLiteral("klasor.png"))); // a folder cannot be replaced
    const QString bad = path(QStringLiteral("klasor.png"));

    EXPECT_FALSE(form.DosyaKaydet(bad));

    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& box = dialogs->asked()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Vodra"));
    EXPECT_EQ(box.flags, MB_ICONERROR);
    EXPECT_EQ(box.text,
        QStringLiteral("Kaydedilemedi: ") + bad + QStringLiteral("\r\n")
            + QStringLiteral("Bu bir klasör, dosya değil"));
    // The failed target must not become the document's path: a later Save would then aim at the
    // folder instead of the good file.
    EXPECT_EQ(form.dosya(), good);
    EXPECT_TRUE(canvas()->DegistiMi());
    // The star in front of the title marks unsaved changes, and it must survive the failure
    // together with the flag.
    EXPECT_TRUE(form.windowTitle().startsWith(QLatin1Char('*')));
    EXPECT_EQ(readAll(good), before);
}

// --- opening ----------------------------------------------------------------------------------

TEST_F(FileTest, TransparentPngOpensOverWhite)
{
    const QString source = path(QStringLiteral("saydam.png"));
    // Red with alpha 0 adds nothing, so white shows through. If alpha were ignored the pixel would
    // read 0xFF0000, so the two outcomes cannot be confused.
    writeQtPng(source, 9, 4, QColor(255, 0, 0, 0));
    form.DosyaAc(source);
    EXPECT_EQ(canvas()->Vodra().Width(), 9);
    EXPECT_EQ(canvas()->Vodra().Height(), 4);
    EXPECT_EQ(RgbAt(canvas()->Vodra(), 3, 2), 0xFFFFFFu);
    EXPECT_EQ(form.dosya(), source);
    EXPECT_FALSE(canvas()->DegistiMi());
    // The opened picture is the starting point: undo must not lead back to the document that it
    // replaced.
    EXPECT_EQ(canvas()->undoCount(), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("saydam.png - Vodra"));
}

// One file that must not open. The message is fixed text when the reason is complete, or is
// checked by its start, end and length when a library adds its own words.
struct OpenFailureCase {
    const char* name;
    const char* fileName;
    QByteArray (*content)(); // null: no file at all
    // The reason after the path; one ending in " (" is followed by the library's own words.
    const char* reason;
};

// The signature is whole, so the file is recognised as PNG, but the 40 bytes after it form no
// valid chunk.
QByteArray garbagePng() { return QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(40, '\x5A'); }

// A blue 4 x 4 picture as Qt writes it in the format.
QByteArray qtBytes(const char* format)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    // QImage::save writes to an open device, so the buffer is opened first; it appends to the byte
    // array that is returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The table holds functions without arguments, so the format is fixed here.
QByteArray pngBytes() { return qtBytes("PNG"); }

// The header changed to 100000 x 100000 pixels, its checksum left as it was.
QByteArray pngWithBrokenChecksum()
{
    QByteArray png = pngBytes();
    const int ihdr = png.indexOf("IHDR");
    for (int side = 0; side < 2; ++side) {
        const quint32 v = 100000;
        // PNG stores numbers with the high byte first. 100000 is 0x000186A0, so each side becomes
        // 00 01 86 A0; the width starts 4 bytes after the chunk's name and the height 4 bytes
        // later.
        for (int b = 0; b < 4; ++b)
            png[ihdr + 4 + side * 4 + b] = char((v >> (24 - 8 * b)) & 0xFF);
    }
    return png;
}

// A well-formed BMP header announcing 100000 x 100000 pixels, and no pixel data.
QByteArray hugeBmpHeader()
{
    QByteArray bmp = qtBytes("BMP");
    // The width stands at byte 18 and the height at 22, low byte first, so 100000 becomes A0 86 01
    // 00.
    for (const int at : { 18, 22 }) {
        const quint32 side = 100000;
        for (int b = 0; b < 4; ++b)
            bmp[at + b] = char((side >> (8 * b)) & 0xFF);
    }
    return bmp;
}

QByteArray textFile() { return QByteArray("not a picture\n"); }

// Gives a file of no bytes. This differs from a null function in the table, for which no file is
// written.
QByteArray nothing() { return {}; }

// 40 bytes keep the signature and the whole IHDR chunk, 33 bytes together, and break off 7 bytes
// into what follows. The size can still be read, but the picture cannot.
QByteArray cutPng() { return pngBytes().left(40); }

// The text rows show that the extension decides which format the message names when the content is
// no picture. The TIFF row is a header pointing to offset 8, where a count of 65535 entries is
// followed by nothing.
const OpenFailureCase OPEN_FAILURES[] = {
    { "malformed_png", "bozuk.png", garbagePng, "Dosya eksik ya da bozuk" },
    { "broken_checksum_in_libpngs_words", "bozuk_baslik.png", pngWithBrokenChecksum,
        "Dosya eksik ya da bozuk (" },
    { "unknown_extension", "resim.xyz", textFile, "Unknown picture file extension (.xyz)" },
    { "text_named_jpg", "yazi.jpg", textFile, "Dosya bir JPEG resmi değil" },
    { "text_named_webp", "yazi.webp", textFile, "Dosya bir WebP resmi değil" },
    { "text_named_heic", "yazi.heic", textFile, "Dosya bir HEIF resmi değil" },
    { "damaged_tiff", "bozuk.tif", [] { return QByteArray("II*\0\x08\0\0\0\xFF\xFF", 10); },
        "Dosya eksik ya da bozuk (" },
    { "header_with_too_many_pixels", "dev.bmp", hugeBmpHeader,
        "Resim çok büyük: bir kenarı en fazla 65535 piksel olabilir (100000 × 100000 piksel)" },
    { "text_named_gif", "yazi.gif", textFile, "Dosya bir GIF resmi değil" },
    { "text_named_bmp", "yazi.bmp", textFile, "Dosya bir BMP resmi değil" },
    { "empty_file", "bos.png", nothing, "Dosya boş" },
    { "cut_short", "yarim.png", cutPng, "Dosya eksik ya da bozuk" },
    { "missing_file", "yok.png", nullptr, "Dosya bulunamadı" },
};

class OpenFailure : public FileTest, public ::testing::WithParamInterface<OpenFailureCase> { };

TEST_P(OpenFailure, ReportsAndLeavesTheDocumentAsItWas)
{
    const OpenFailureCase& c = GetParam();
    const QString good = path(QStringLiteral("iyi.png"));
    writeQtPng(good, 12, 8, QColor(0, 128, 0));
    // The stroke on top of an opened file gives the document a path, a changed flag and an undo
    // step, so the loss of one of them would show below.
    form.DosyaAc(good);
    stroke();
    auto before = BitmapKopya(canvas()->Vodra());
    const int undo = canvas()->undoCount();
    const QString bad = path(QString::fromUtf8(c.fileName));
    // A null function leaves the path without a file, which is the missing file case.
    if (c.content)
        writeAll(bad, c.content());

    form.DosyaAc(bad);

    // Exactly one box: opening by path reports the failure but does not ask about the unsaved
    // stroke. That question belongs to the commands that lead here.
    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& box = dialogs->asked()[0];
    EXPECT_EQ(box.kind, DialogKind::MessageBox);
    EXPECT_EQ(box.caption, QStringLiteral("Vodra"));
    EXPECT_EQ(box.flags, MB_ICONERROR);
    const QString lead = QStringLiteral("Açılamadı: ") + bad + QStringLiteral("\r\n");
    const QString reason = QString::fromUtf8(c.reason);
    if (reason.endsWith(QStringLiteral(" ("))) {
        EXPECT_TRUE(box.text.startsWith(lead + reason) && box.text.endsWith(u')'))
            << box.text.toStdString();
        // The 1 stands for the closing bracket. A longer text means that at least one character of
        // explanation stands between the brackets.
        EXPECT_GT(box.text.size(), lead.size() + reason.size() + 1) << "the library's words";
    } else {
        EXPECT_EQ(box.text, lead + reason) << box.text.toStdString();
    }

    EXPECT_EQ(form.dosya(), good);
    EXPECT_TRUE(canvas()->DegistiMi());
    EXPECT_EQ(canvas()->undoCount(), undo);
    EXPECT_TRUE(
        CompareBitmaps(canvas()->Vodra(), *before, 0, std::string("open_failure_") + c.name));
}

INSTANTIATE_TEST_SUITE_P(Table, OpenFailure, ::testing::ValuesIn(OPEN_FAILURES),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) {
        return std::string(info.param.name);
    });

// --- the save question ------------------------------------------------------------------------

enum class Title { Untitled, Titled, TitledUnwritable };

// One way through the save question: the state of the document, the scripted answers, and the
// outcome. The order in the last field matters, since it is compared with the recorded dialogs one
// by one.
struct CloseCase {
    const char* name;
    bool modified;
    Title title;
    int answer; // 0: no question expected
    bool saveAs; // a Save-as dialog is expected
    bool saveAsOk; // ... and answered with a path
    bool canClose;
    std::vector<DialogKind> asked;
};

// Where a message box appears twice, the first is the question and the second reports the failed
// save. A failed or cancelled save counts as Cancel, so the window stays open.
const CloseCase CLOSE_CASES[] = {
    { .name = "unmodified_closes_without_asking",
        .modified = false,
        .title = Title::Untitled,
        .answer = 0,
        .saveAs = false,
        .saveAsOk = false,
        .canClose = true,
        .asked = {} },
    { .name = "cancel_keeps_the_window",
        .modified = true,
        .title = Title::Titled,
        .answer = IDCANCEL,
        .saveAs = false,
        .saveAsOk = false,
        .canClose = false,
        .asked = { DialogKind::MessageBox } },
    { .name = "no_closes_without_saving",
        .modified = true,
        .title = Title::Titled,
        .answer = IDNO,
        .saveAs = false,
        .saveAsOk = false,
        .canClose = true,
        .asked = { DialogKind::MessageBox } },
    { .name = "yes_saves_and_closes",
        .modified = true,
        .title = Title::Titled,
        .answer = IDYES,
        .saveAs = false,
        .saveAsOk = false,
        .canClose = true,
        .asked = { DialogKind::MessageBox } },
    { .name = "yes_with_failing_save_stays_open",
        .modified = true,
        .title = Title::TitledUnwritable,
        .answer = IDYES,
        .saveAs = false,
        .saveAsOk = false,
        .canClose = false,
        .asked = { DialogKind::MessageBox, DialogKind::MessageBox } },
    { .name = "yes_untitled_cancelled_save_as_stays_open",
        .modified = true,
        .title = Title::Untitled,
        .answer = IDYES,
        .saveAs = true,
        .saveAsOk = false,
        .canClose = false,
        .asked = { DialogKind::MessageBox, DialogKind::SaveFile } },
    { .name = "yes_untitled_saved_as_closes",
        .modified = true,
        .title = Title::Untitled,
        .answer = IDYES,
        .saveAs = true,
        .saveAsOk = true,
        .canClose = true,
        .asked = { DialogKind::MessageBox, DialogKind::SaveFile } },
};

class CloseQuestion : public FileTest, public ::testing::WithParamInterface<CloseCase> { };

TEST_P(CloseQuestion, AnswersDecideWhetherTheWindowCloses)
{
    const CloseCase& c = GetParam();
    QString titled;
    if (c.title != Title::Untitled) {
        titled = path(QStringLiteral("belge.png"));
        // The save must succeed first, because only that gives the document its path. After it the
        // file can be swapped for a folder of the same name, which makes the next save fail.
        ASSERT_TRUE(form.DosyaKaydet(titled));
        if (c.title == Title::TitledUnwritable) {
            ASSERT_TRUE(QFile::remove(titled));
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("belge.png")));
        }
    }
    if (c.modified)
        stroke();
    // Nothing is queued for the unmodified case, where no question may come.
    if (c.answer)
        dialogs->answerMessageBox(c.answer);
    const QString savedAs = path(QStringLiteral("yeni.bmp"));
    if (c.saveAs && c.saveAsOk)
        dialogs->answerSaveFile(savedAs);
    else if (c.saveAs)
        dialogs->cancelSaveFile();

    // Starts as the opposite of what is expected, so a handler that leaves the value alone fails
    // the test.
    bool canClose = !c.canClose;
    form.FormCloseQuery(&form, canClose);

    EXPECT_EQ(canClose, c.canClose);
    EXPECT_EQ(dialogs->kinds(), c.asked);
    if (c.answer) {
        EXPECT_EQ(dialogs->asked()[0].text, QStringLiteral("Değişiklikler kaydedilsin mi?"));
        EXPECT_EQ(dialogs->asked()[0].caption, QStringLiteral("Vodra"));
        EXPECT_EQ(dialogs->asked()[0].flags, 0x23);
    }
    // Yes with a successful save leaves nothing unsaved, whether the path was known or was chosen
    // in Save as.
    if (c.answer == IDYES && c.canClose) {
        EXPECT_FALSE(canvas()->DegistiMi());
    }
    // No, Cancel and a failed save leave the flag as it was. No lets the window close, but it does
    // not pretend that the changes were saved.
    if (c.answer == IDNO || c.answer == IDCANCEL || !c.canClose) {
        EXPECT_EQ(canvas()->DegistiMi(), c.modified);
    }
    if (c.saveAs && c.saveAsOk) {
        EXPECT_TRUE(QFile::exists(savedAs));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CloseQuestion, ::testing::ValuesIn(CLOSE_CASES),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// Yes to the question on an untitled document, then Cancel in Save as: the pending command is
// abandoned whichever command asked.
struct AbandonCase {
    const char* name;
    // Runs the command on the form. Only the drop uses the second argument; the open command would
    // get its path from a dialog that must not appear.
    void (*command)(TAnaForm& form, const QString& other);
};

const AbandonCase ABANDONED[] = {
    { "new", [](TAnaForm& form, const QString&) { form.MiYeni(nullptr); } },
    { "open", [](TAnaForm& form, const QString&) { form.MiAc(nullptr); } },
    { "drop",
        [](TAnaForm& form, const QString& other) {
            QMimeData data;
            data.setUrls({ QUrl::fromLocalFile(other) });
            form.WMDropFiles(data);
        } },
};

class AbandonedBySaveAs : public FileTest, public ::testing::WithParamInterface<AbandonCase> { };

TEST_P(AbandonedBySaveAs, KeepsTheChangedDocument)
{
    const QString other = path(QStringLiteral("baska.png"));
    writeQtPng(other, 3, 3, Qt::blue);
    stroke();
    auto before = BitmapKopya(canvas()->Vodra());
    // The answers are queued in the order in which they will be asked: first Yes to the question,
    // then Cancel in the file dialog.
    dialogs->answerMessageBox(IDYES);
    dialogs->cancelSaveFile();

    GetParam().command(form, other);

    // Nothing may follow these two: a size question or an open dialog would mean that the command
    // went on after the cancelled save.
    EXPECT_EQ(dialogs->kinds(),
        (std::vector<DialogKind> { DialogKind::MessageBox, DialogKind::SaveFile }));
    EXPECT_TRUE(form.dosya().isEmpty());
    EXPECT_TRUE(canvas()->DegistiMi());
    EXPECT_TRUE(
        CompareBitmaps(canvas()->Vodra(), *before, 0, std::string("abandoned_") + GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Table, AbandonedBySaveAs, ::testing::ValuesIn(ABANDONED),
    [](const ::testing::TestParamInfo<AbandonCase>& info) { return std::string(info.param.name); });

TEST_F(FileTest, ClosingTheShownWindowAsks)
{
    form.show();
    stroke();
    dialogs->answerMessageBox(IDCANCEL);
    // QWidget::close returns false when the close event is refused, so this covers the path from
    // the event to the question.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    // Cancel left the change in place, so the second attempt asks again and needs its own answer.
    dialogs->answerMessageBox(IDNO);
    EXPECT_TRUE(form.close());
}

// A save dialog that cannot be shown: an error raised by the save that the question asked for.
class SaveDialogFails : public ScriptedDialogs {
public:
    bool SaveFile(const FileDialogRequest&, QString&) override
    {
        // Thrown before the call is recorded, so this dialog does not appear in the list that the
        // test reads.
        throw PlatformError(ErrorKind::Unexpected, QStringLiteral("Kayıt penceresi açılamadı"));
    }
};

// Does not use the common fixture, because that installs the ordinary scripted dialogs and this
// test needs its own subclass in place before the form is built.
TEST(CloseWithFailingSave, KeepsTheWindowAndItsChangesAndShowsTheError)
{
    auto owned = std::make_unique<SaveDialogFails>();
    // The plain pointer is taken first, since the owning one is empty after the move. It serves to
    // queue answers and read the record.
    ScriptedDialogs* dialogs = owned.get();
    ScriptedDialogs::Installed installed(dialogs, setDialogs(std::move(owned)));
    TAnaForm form;
    form.show();
    form.tuval()->MouseDown(mbLeft, 0, 2, 2);
    form.tuval()->MouseUp(mbLeft, 0, 2, 2);
    ASSERT_TRUE(form.tuval()->DegistiMi());
    dialogs->answerMessageBox(IDYES);

    // The exception must not leave the close call. It has to end as a refused close and a message,
    // or the window would vanish with its changes.
    EXPECT_FALSE(form.close());

    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.tuval()->DegistiMi());
    // The first box is the save question, the second the report of the error. Its text wraps the
    // exception's own words in brackets.
    ASSERT_EQ(dialogs->kinds(),
        (std::vector<DialogKind> { DialogKind::MessageBox, DialogKind::MessageBox }));
    const AskedDialog& report = dialogs->asked()[1];
    EXPECT_EQ(
        report.text, QStringLiteral("Beklenmeyen bir hata oluştu (Kayıt penceresi açılamadı)"));
    EXPECT_EQ(report.caption, QStringLiteral("Vodra"));
    EXPECT_EQ(report.flags, MB_ICONERROR);
}

// --- New --------------------------------------------------------------------------------------

struct NewCase {
    // Sizes are kept as text because the input dialog returns text, which lets a row hold
    // something that is no number.
    const char* name;
    const char* width;
    const char* height;
    int expectedWidth, expectedHeight;
};

// Text that is no number falls back to 800 or 600, while a number out of range is moved to the
// nearest limit: -5 becomes 1 and 99999 becomes 16000. Width and height are treated separately, so
// the 3 beside 99999 stays.
const NewCase NEW_CASES[] = {
    { "defaults_as_offered", "800", "600", 800, 600 },
    { "not_a_number_gives_800_and_600", "abc", "", 800, 600 },
    { "zero_and_negative_give_1", "0", "-5", 1, 1 },
    { "too_wide_gives_16000", "99999", "3", 16000, 3 },
    { "plain_numbers", "17", "9", 17, 9 },
};

class NewImage : public FileTest, public ::testing::WithParamInterface<NewCase> { };

TEST_P(NewImage, AnswersGiveTheSize)
{
    const NewCase& c = GetParam();
    // Gives the document a path first, so that the empty path and the untitled caption below show
    // that New has dropped it. As nothing is unsaved, the size is the only question.
    ASSERT_TRUE(form.DosyaKaydet(path(QStringLiteral("eski.png"))));
    dialogs->answerInputQuery({ QString::fromUtf8(c.width), QString::fromUtf8(c.height) });

    form.MiYeni(nullptr);

    ASSERT_EQ(dialogs->asked().size(), 1u);
    const AskedDialog& question = dialogs->asked()[0];
    EXPECT_EQ(question.caption, QStringLiteral("Yeni resim"));
    EXPECT_EQ(question.prompts,
        QStringList({ QStringLiteral("Genişlik (piksel)"), QStringLiteral("Yükseklik (piksel)") }));
    // The offered values are the same for every row; they do not depend on what is answered.
    EXPECT_EQ(question.values, QStringList({ "800", "600" }));
    EXPECT_EQ(canvas()->Vodra().Width(), c.expectedWidth);
    EXPECT_EQ(canvas()->Vodra().Height(), c.expectedHeight);
    EXPECT_EQ(RgbAt(canvas()->Vodra(), 0, 0), 0xFFFFFFu);
    EXPECT_TRUE(form.dosya().isEmpty());
    EXPECT_FALSE(canvas()->DegistiMi());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Adsız - Vodra"));
}

INSTANTIATE_TEST_SUITE_P(Table, NewImage, ::testing::ValuesIn(NEW_CASES),
    [](const ::testing::TestParamInfo<NewCase>& info) { return std::string(info.param.name); });

TEST_F(FileTest, NewAnsweredNoThenCancelledLeavesTheChangedDocument)
{
    // An unusual size, so that a default 800 x 600 picture put in its place would be noticed.
    canvas()->YeniBos(50, 40);
    stroke();
    auto before = BitmapKopya(canvas()->Vodra());
    dialogs->answerMessageBox(IDNO);
    // No gives permission to discard the changes, but nothing may be discarded until the size is
    // confirmed. The cancelled size question must therefore leave picture and flag intact.
    dialogs->cancelInputQuery();
    form.MiYeni(nullptr);
    EXPECT_TRUE(canvas()->DegistiMi());
    EXPECT_TRUE(CompareBitmaps(canvas()->Vodra(), *before, 0, "new_cancelled"));
}

TEST_F(FileTest, OpenAfterCancelledSaveQuestionDoesNotAskForAFile)
{
    stroke();
    dialogs->answerMessageBox(IDCANCEL);
    form.MiAc(nullptr);
    // Cancel ends the command at once. No answer is queued for an open dialog, and none may be
    // asked for.
    EXPECT_EQ(dialogs->kinds(), std::vector<DialogKind> { DialogKind::MessageBox });
}

TEST_F(FileTest, OpenThroughTheDialog)
{
    const QString source = path(QStringLiteral("acilacak.png"));
    writeQtPng(source, 3, 2, QColor(10, 20, 30));
    dialogs->answerOpenFile(source);
    form.MiAc(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].request.title, QStringLiteral("Resim aç"));
    EXPECT_EQ(dialogs->asked()[0].request.filter,
        QStringLiteral(
            "Resimler (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp;*.tif;*.tiff;*.avif;*.heic;*.heif;"
            "*.ico)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp;*.tif;*.tiff;*.avif;*.heic;*.heif;*.ico|"
            "Tüm dosyalar (*.*)|*.*"));
    // Opening demands an existing file and has nothing to overwrite; the request for saving sets
    // both the other way round.
    EXPECT_TRUE(dialogs->asked()[0].request.mustExist);
    EXPECT_FALSE(dialogs->asked()[0].request.overwritePrompt);
    EXPECT_EQ(form.dosya(), source);
    // 10, 20 and 30 are 0A, 14 and 1E in hex. Three different channels would show red and blue
    // being swapped.
    EXPECT_EQ(RgbAt(canvas()->Vodra(), 1, 1), 0x0A141Eu);
}

// --- Save as ----------------------------------------------------------------------------------

TEST_F(FileTest, SaveAsOffersTheFileNameWithoutFolderAndExtension)
{
    // The name has two dots, to show that only the last part is taken for the extension:
    // tatil.2024.png is offered as tatil.2024.
    const QString source = path(QStringLiteral("tatil.2024.png"));
    writeQtPng(source, 3, 3, Qt::white);
    form.DosyaAc(source);
    dialogs->cancelSaveFile();
    form.MiFarkliKaydet(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    const FileDialogRequest& request = dialogs->asked()[0].request;
    EXPECT_EQ(request.fileName, QStringLiteral("tatil.2024"));
    EXPECT_EQ(request.title, QStringLiteral("Farklı kaydet"));
    // Only formats that can be written are listed, each with one extension, so HEIC and icons are
    // missing here although the open dialog lists them.
    EXPECT_EQ(request.filter,
        QStringLiteral(
            "PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Bit eşlem (*.bmp)|*.bmp|GIF (*.gif)|*.gif"
            "|WebP (*.webp)|*.webp|TIFF (*.tif)|*.tif"));
    EXPECT_EQ(request.defaultExt, QStringLiteral("png"));
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_FALSE(request.mustExist);
}

TEST_F(FileTest, SaveAsOnAnUntitledDocumentOffersTheLastChosenPath)
{
    const QString first = path(QStringLiteral("ilk.gif"));
    dialogs->answerSaveFile(first);
    form.MiFarkliKaydet(nullptr);
    // New makes the document untitled again, but the save dialog still remembers the path chosen
    // before.
    dialogs->answerInputQuery({ "10", "10" });
    form.MiYeni(nullptr);
    dialogs->cancelSaveFile();
    form.MiKaydet(nullptr); // untitled: goes to Save as

    const auto saves = dialogs->asked(DialogKind::SaveFile);
    ASSERT_EQ(saves.size(), 2u);
    // The whole remembered path is offered, folder and extension included, unlike for a titled
    // document, where only the bare name is.
    EXPECT_EQ(saves[1].request.fileName, first);
}

// --- dropped files ----------------------------------------------------------------------------

QMimeData* dropOf(const QStringList& paths)
{
    // The caller owns the result; the tests put it in a unique_ptr at once.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

TEST_F(FileTest, DropOfSeveralFilesOpensTheFirstWithoutAskingWhenUnchanged)
{
    const QString first = path(QStringLiteral("bir.png"));
    const QString second = path(QStringLiteral("iki.png"));
    // The two pictures differ in size, so the width tells which of them was opened.
    writeQtPng(first, 5, 6, Qt::red);
    writeQtPng(second, 7, 8, Qt::blue);
    std::unique_ptr<QMimeData> data(dropOf({ first, second }));
    form.WMDropFiles(*data);
    EXPECT_EQ(form.dosya(), first);
    EXPECT_EQ(canvas()->Vodra().Width(), 5);
    EXPECT_TRUE(dialogs->asked().empty());
}

TEST_F(FileTest, DropOnAChangedDocumentAsksFirst)
{
    const QString file = path(QStringLiteral("birakilan.png"));
    writeQtPng(file, 5, 6, Qt::red);
    stroke();
    dialogs->answerMessageBox(IDCANCEL);
    std::unique_ptr<QMimeData> data(dropOf({ file }));
    form.WMDropFiles(*data);
    // The document was untitled before the drop, so an empty path means that the dropped file was
    // not opened.
    EXPECT_TRUE(form.dosya().isEmpty());
    EXPECT_TRUE(canvas()->DegistiMi());
}

TEST_F(FileTest, DroppedPathLongerThan260CharactersOpens)
{
    QString folder = dir.path();
    // Each round adds about 20 characters and creates that level, until the folder alone reaches
    // 300. The length is spread over many short names because file systems also limit a single
    // name.
    while (folder.size() < 300) {
        folder += QStringLiteral("/uzun_klasor_adi_") + QString::number(folder.size());
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QString file = folder + QStringLiteral("/resim.png");
    // Checks the premise: without a path this long the test would pass without testing what its
    // name says.
    ASSERT_GT(file.size(), 260);
    writeQtPng(file, 4, 3, Qt::green);

    // Through the window's drag and drop handling: the drag enters (and is accepted), then ends.
    form.show();
    // The events only point to this data and do not own it, so it has to outlive both of them.
    std::unique_ptr<QMimeData> data(dropOf({ file }));
    QDragEnterEvent enter(
        QPoint(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    EXPECT_TRUE(drop.isAccepted());
    data.reset(); // the drag's data is gone once the drop is answered
    // Lets work that was put off until after the drop run now. With the data already deleted, that
    // work can only succeed if the paths were taken out of it beforehand.
    QApplication::processEvents();

    EXPECT_TRUE(dialogs->asked().empty());
    EXPECT_EQ(form.dosya(), file);
    EXPECT_EQ(canvas()->Vodra().Width(), 4);
    EXPECT_EQ(RgbAt(canvas()->Vodra(), 1, 1), 0x00FF00u);
}

// A drag that would move the file (Shift held, the source allows moving) is answered as a copy:
// the editor only reads the file, so the source must not delete it.
TEST_F(FileTest, DropOfferedAsMoveIsTakenAsCopy)
{
    const QString file = path(QStringLiteral("tasinan.png"));
    writeQtPng(file, 4, 3, Qt::green);
    form.show();
    std::unique_ptr<QMimeData> data(dropOf({ file }));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(100, 100), actions, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&form, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), actions, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    // Checks that Shift really makes Qt propose a move. If it proposed a copy, the result below
    // would hold without the window doing anything.
    ASSERT_EQ(drop.proposedAction(), Qt::MoveAction);

    QApplication::sendEvent(&form, &drop);
    QApplication::processEvents();

    EXPECT_TRUE(drop.isAccepted());
    // The drop action is what the source of the drag gets to see; a move would tell it to remove
    // its file.
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(form.dosya(), file);
}

// --- the formats offered: the registry, the dialogs, the desktop's files ------------------------

QString generatedFile(const char* name)
{
    QFile file(QStringLiteral(VODRA_GENERATED_DATA_DIR "/") + name);
    // A fatal assertion cannot be used in a function that returns a value. If the file does not
    // open, the test is marked as failed and goes on with an empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// The first capture of every match of pattern in text, in order, each followed by a "|".
std::string captures(const QString& text, const QString& pattern)
{
    QString found;
    // The closing bar after each capture keeps the borders visible: two matches give "a|b|", which
    // differs from one match "ab|".
    for (const QRegularExpressionMatch& match : QRegularExpression(pattern).globalMatch(text))
        found += match.captured(1) + u'|';
    return found.toStdString();
}

// Writes a list in the form that captures gives, so the two can be compared as text. An empty list
// gives "|", while no match at all gives an empty text, so the two never count as equal.
std::string listed(const QStringList& items) { return (items.join(u'|') + u'|').toStdString(); }

// The extensions of the formats, from the patterns "*.png".
QStringList extensionsOf(QStringList patterns)
{
    // The list is passed by value, so the change in place does not touch the caller's patterns.
    // "*.png" becomes ".png".
    return patterns.replaceInStrings(QStringLiteral("*"), QString());
}

// What the open dialog and the manual page list as read are every format's extensions; what the
// launcher, the metadata, the help texts and the README name are the registry's offered formats;
// what the save dialog lists are those with an encoder. CMake wrote the launcher, the metadata
// and the manual page from the same rows; this holds it, and the README, to that.
TEST_F(FileTest, TheDialogsTheLauncherAndTheHelpListTheRegistrysFormats)
{
    // The expected lists, filled in registry order. That order counts, because the filters and the
    // generated lists are compared as whole texts.
    QStringList mimeTypes, patterns, names, saveEntries, written;
    for (const PictureFormat& format : pictureFormats()) {
        for (QStringView extension : format.extensions) {
            patterns << QStringLiteral("*") + extension.toString();
            // Every extension of a writable format is kept here for the manual page, whereas the
            // save dialog below takes just the first one.
            if (format.encoder)
                written << extension.toString();
        }
        // Separate from the extensions above: a format that is not offered still adds its patterns
        // to the open dialog, but its name and type are not expected in the launcher.
        if (format.offered) {
            mimeTypes << format.mimeType.toString();
            names << format.name.toString();
        }
        if (format.encoder) {
            const QString pattern = QStringLiteral("*") + format.extensions[0].toString();
            // Builds a label and its pattern, such as "PNG (*.png)|*.png". The entries are joined
            // with the same bar that separates the two halves.
            saveEntries << format.dialogLabel.toString() + " (" + pattern + ")|" + pattern;
        }
    }
    // With no offered format the loops over the names would check nothing and pass.
    ASSERT_FALSE(mimeTypes.isEmpty());

    const QString pictures = patterns.join(u';');
    EXPECT_EQ(form.acDiyalog().filter.toStdString(),
        ("Resimler (" + pictures + ")|" + pictures + QStringLiteral("|Tüm dosyalar (*.*)|*.*"))
            .toStdString());
    EXPECT_EQ(form.kaydetDiyalog().filter.toStdString(), saveEntries.join(u'|').toStdString());

    // The (?m) makes ^ and $ match at each line. The launcher's list ends with a semicolon and is
    // caught as one piece, hence the ";|" at the end.
    EXPECT_EQ(captures(generatedFile("vodra.desktop"), "(?m)^MimeType=(.*)$"),
        (mimeTypes.join(u';') + QStringLiteral(";|")).toStdString());
    EXPECT_EQ(captures(generatedFile("vodra.metainfo.xml"), "<mediatype>([^<]*)</mediatype>"),
        listed(mimeTypes));
    const QString manual = generatedFile("vodra.1");
    const QString help = terminalAnswer(parseCommandLine({ QStringLiteral("--help") })).text;
    // The source folder comes from the environment, so the test depends on how it is started; the
    // message below says so.
    QFile readme(qEnvironmentVariable("VODRA_SOURCE_DIR") + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly))
        << "run from ctest, which names the source folder";
    const QString readmeText = QString::fromUtf8(readme.readAll());
    for (const QString& name : names) {
        EXPECT_TRUE(manual.contains(name)) << name.toStdString();
        EXPECT_TRUE(help.contains(name)) << name.toStdString();
        EXPECT_TRUE(generatedFile("vodra.desktop").contains(name)) << name.toStdString();
        EXPECT_TRUE(readmeText.contains(name)) << "README: " << name.toStdString();
    }
    // The backquotes mark the ends of the extension. Without them .tif would be found inside .tiff
    // and a missing entry would go unnoticed.
    for (const QString& extension : extensionsOf(patterns))
        EXPECT_TRUE(readmeText.contains(u'`' + extension + u'`'))
            << "README: " << extension.toStdString();
    // Returns the rest of the line after the given words in the manual page, or an empty text if
    // they are not there, which then fails the comparison.
    const auto lineAfter = [&](const char* lead) {
        return QRegularExpression(QString::fromUtf8(lead) + "([^\\n]*)\\n")
            .match(manual)
            .captured(1);
    };
    EXPECT_EQ(
        captures(lineAfter("Okunan uzantılar: "), "(\\.[a-z]+)"), listed(extensionsOf(patterns)));
    // The manual names every extension that can be written, so this compares with all of them and
    // not with the shorter list in the save dialog.
    EXPECT_EQ(captures(lineAfter("uzantısından seçilir: "), "(\\.[a-z]+)"), listed(written));
}

} // namespace
