// SPDX-License-Identifier: GPL-3.0-or-later
// Phone photos open upright in the window, whichever way they arrive (the command line, the open
// dialog, a drop, the recent files), turned exactly once; saved and opened again they look the
// same.
#include "bitmap_compare.h"
#include "exif_blocks.h"
#include "platform_picture.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

namespace {

void clearSettings()
{
    // Run before and after each test, so that settings stored by one window do not reach the next
    // test.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vodra", "Vodra").clear();
}

std::unique_ptr<TBitmap> stripes(int w, int h)
{
    // x * 40 goes to bits 16 to 23 and y * 60 to the low byte, with the top byte full. At 6 by 4
    // the largest values are 200 and 180; a width above 7 or a height above 5 would spill into the
    // neighbouring bits.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetWordAt(
                *bitmap, x, y, 0xFF000000u | std::uint32_t(x * 40) << 16 | std::uint32_t(y * 60));
    return bitmap;
}

std::unique_ptr<TBitmap> loaded(const QString& path)
{
    TPicture picture;
    picture.LoadFromFile(path);
    // Ownership passes to the caller, so the bitmap outlives the local picture.
    return picture.TakeGraphic();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, not a test failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class WindowOrientation : public ::testing::Test {
protected:
    WindowOrientation() { clearSettings(); }
    // Runs before the members are destroyed, but after a test's own windows are gone, so it also
    // removes what they stored on closing.
    ~WindowOrientation() override { clearSettings(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString plain = dir.filePath("plain.jpg");
        TJPEGImage jpeg;
        // Unequal sides, so that orientations which swap width and height show in the size.
        const auto picture = stripes(6, 4);
        jpeg.Assign(*picture);
        jpeg.SaveToFile(plain);
        // JPEG is lossy, so the reference is the decoded file and not the stripes. That is what
        // lets the tests compare without tolerance.
        stored = loaded(plain);
        plainJpeg = fileBytes(plain);
    }

    // The plain JPEG with an EXIF segment of that orientation.
    QString phonePhoto(int orientation)
    {
        // One name per orientation: asking twice for the same one in a test rewrites the file.
        const QString path = dir.filePath(QStringLiteral("photo_%1.jpg").arg(orientation));
        writeFile(path, jpegWithExif(plainJpeg, exifWithOrientation(orientation)));
        return path;
    }

    QTemporaryDir dir;
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    QByteArray plainJpeg;
    std::unique_ptr<TBitmap> stored;
};

struct Route {
    const char* name;
    // Opens the file in a window, made here or given, and returns that window.
    std::function<std::unique_ptr<TAnaForm>(const QString&, ScriptedDialogs&)> open;
};

const Route routes[] = {
    { "command_line",
        [](const QString& path, ScriptedDialogs&) {
            // The path goes in as a start argument and is opened by background work, so the window
            // must not be inspected until that work ends.
            auto form = std::make_unique<TAnaForm>(QStringList { path });
            // The picture comes once decoded.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !form->workRunning(); }, 10000));
            return form;
        } },
    { "open_dialog",
        [](const QString& path, ScriptedDialogs& dialogs) {
            auto form = std::make_unique<TAnaForm>();
            // The answer has to be queued before MiAc, which asks for the file name.
            dialogs.answerOpenFile(path);
            form->MiAc(nullptr);
            return form;
        } },
    { "drop",
        [](const QString& path, ScriptedDialogs&) {
            auto form = std::make_unique<TAnaForm>();
            QMimeData data;
            data.setUrls({ QUrl::fromLocalFile(path) });
            form->WMDropFiles(data);
            return form;
        } },
    { "recent_files",
        [](const QString& path, ScriptedDialogs&) {
            auto form = std::make_unique<TAnaForm>();
            // EXPECT and not ASSERT, because the lambda returns a value.
            EXPECT_TRUE(form->DosyaAc(path));
            // Replaces the photo with a blank image, so the test passes only if the menu entry
            // really loads the file again. The newest file is entry 0.
            form->tuval()->YeniBos(10, 10);
            form->sonAcilanlar()->actions().at(0)->trigger();
            return form;
        } },
};

class WindowOrientationRoutes : public WindowOrientation,
                                public ::testing::WithParamInterface<Route> { };

TEST_P(WindowOrientationRoutes, EveryOrientationShowsAsAViewerShowsIt)
{
    // EXIF defines the orientations 1 to 8, of which 1 means already upright. Each gets its own
    // file and window.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString photo = phonePhoto(orientation);
        const auto form = GetParam().open(photo, *dialogs);
        EXPECT_EQ(form->dosya(), photo);
        // Turning the photo upright while opening it is not an edit.
        EXPECT_FALSE(form->tuval()->DegistiMi());
        EXPECT_TRUE(CompareBitmaps(form->tuval()->Vodra(), *shownAsExifSays(*stored, orientation),
            0, std::string(GetParam().name) + "_" + std::to_string(orientation)));
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, WindowOrientationRoutes, ::testing::ValuesIn(routes),
    [](const auto& info) { return std::string(info.param.name); });

// Save writes the upright pixels and no orientation, so the saved file opens as it was shown.
TEST_F(WindowOrientation, SavedPhotoOpensAgainAsItWasShown)
{
    TAnaForm form;
    // Both formats are lossless, so the reopened pixels can be compared with the upright ones
    // directly.
    for (const char* name : { "kayit.png", "kayit.bmp" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(form.DosyaAc(phonePhoto(6)));
        const auto shown = shownAsExifSays(*stored, 6);
        const QString saved = dir.filePath(name);
        ASSERT_TRUE(form.DosyaKaydet(saved));
        ASSERT_TRUE(form.DosyaAc(saved));
        EXPECT_TRUE(CompareBitmaps(form.tuval()->Vodra(), *shown));
    }
    ASSERT_TRUE(form.DosyaAc(phonePhoto(8)));
    // The path phonePhoto(8) has just written, so the save replaces the photo.
    const QString resaved = dir.filePath("photo_8.jpg");
    ASSERT_TRUE(form.DosyaKaydet(resaved)); // Save over the phone photo itself, as JPEG
    ASSERT_TRUE(form.DosyaAc(resaved));
    // Orientation 8 swaps the sides, so 6 by 4 becomes 4 by 6. Were the old orientation kept in
    // the saved file, a second quarter turn would make it 6 by 4 again.
    EXPECT_EQ(form.tuval()->Vodra().Width(), stored->Height());
    EXPECT_EQ(form.tuval()->Vodra().Height(), stored->Width());
    // Saving as JPEG a second time shifts the colours a little, hence the 24 passed here.
    EXPECT_TRUE(CompareBitmaps(form.tuval()->Vodra(), *shownAsExifSays(*stored, 8), 24));
}

} // namespace
