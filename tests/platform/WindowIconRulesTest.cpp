/*
 * Checks the rules that turn X11 window properties and icon theme folders into an icon. Raw pixmap
 * bytes go through iconFromPixmaps() in several bit orders, byte orders and depths, and single
 * pixels of the result are compared. The words of a hints property go through iconHints(), which
 * yields a pixmap and a mask only where the flags permit. Theme lookup runs on small themes
 * written into temporary folders, so nothing depends on the icons installed on the machine.
 */
#include "PropertyBytes.h"

#include "platform/x11/IconThemes.h"
#include "platform/x11/X11WindowIcons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::x11;

TEST(WindowIconRules, HintPixmapsBecomeImages)
{
    // The base case that later variants copy and change. A scanline pad of 32 gives each row of 8
    // one-bit pixels four bytes, so the first row is the byte 0x0f and the second is 0xf0, each
    // followed by three bytes of padding.
    PixmapBits bitmap;
    bitmap.width = 8;
    bitmap.height = 2;
    bitmap.depth = 1;
    bitmap.bitsPerPixel = 1;
    bitmap.scanlinePad = 32;
    bitmap.data = BYTES("\x0f\0\0\0\xf0\0\0\0");

    // Least significant bit first: 0x0f sets bits 0 to 3, so pixels 0 to 3 of the first row are
    // black and pixel 7 is white. In the second row 0xf0 sets bits 4 to 7, which makes pixel 7
    // black.
    const auto lsb = iconFromPixmaps(bitmap, nullptr);
    ASSERT_TRUE(lsb);
    EXPECT_EQ(lsb->size(), QSize(8, 2));
    EXPECT_EQ(lsb->pixel(0, 0), qRgb(0, 0, 0)) << "set bits are black";
    EXPECT_EQ(lsb->pixel(7, 0), qRgb(255, 255, 255));
    EXPECT_EQ(lsb->pixel(7, 1), qRgb(0, 0, 0));

    PixmapBits msb = bitmap;
    // The same bytes read from the other end: pixel 0 is now bit 7 of 0x0f, which is clear, and
    // pixel 4 is bit 3, which is set.
    msb.msbFirstBits = true;
    msb.msbFirstBytes = true;
    const auto msbImage = iconFromPixmaps(msb, nullptr);
    ASSERT_TRUE(msbImage);
    EXPECT_EQ(msbImage->pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(msbImage->pixel(4, 0), qRgb(0, 0, 0));

    PixmapBits mixed = bitmap; // bits least significant first in units stored most significant byte first
    mixed.msbFirstBytes = true;
    // Each four-byte unit is stored the other way round, so the byte with pixels 0 to 7 comes
    // last. Read as a number the first unit is again 0x0000000f, and the picture must equal the
    // first one.
    mixed.data = BYTES("\0\0\0\x0f\0\0\0\xf0");
    const auto mixedImage = iconFromPixmaps(mixed, nullptr);
    ASSERT_TRUE(mixedImage);
    EXPECT_EQ(mixedImage->pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(mixedImage->pixel(7, 1), qRgb(0, 0, 0));

    PixmapBits deep;
    deep.width = 2;
    deep.height = 1;
    deep.depth = 24;
    deep.bitsPerPixel = 32;
    deep.redMask = 0xff0000;
    deep.greenMask = 0x00ff00;
    deep.blueMask = 0x0000ff;
    // Least significant byte first, 00 00 ff 00 is 0x00ff0000, which the red mask picks out, and
    // ff 00 00 00 is 0x000000ff, plain blue.
    deep.data = BYTES("\0\0\xff\0\xff\0\0\0");
    PixmapBits mask = bitmap;
    mask.width = 2;
    mask.height = 1;
    // 0x02 sets bit 1 alone, so the mask drops pixel 0 and keeps pixel 1.
    mask.data = BYTES("\x02\0\0\0");
    const auto masked = iconFromPixmaps(deep, &mask);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->pixel(0, 0), 0u) << "clear mask bits are transparent";
    EXPECT_EQ(masked->pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(iconFromPixmaps(deep, nullptr)->pixel(0, 0), qRgb(255, 0, 0));

    PixmapBits bigEndian = deep;
    bigEndian.msbFirstBytes = true;
    // Most significant byte first, 00 ff 00 00 gives the same 0x00ff0000 as before, so the masks
    // apply to the assembled number and not to the byte positions.
    bigEndian.data = BYTES("\0\xff\0\0\0\0\0\xff");
    EXPECT_EQ(iconFromPixmaps(bigEndian, nullptr)->pixel(0, 0), qRgb(255, 0, 0));

    PixmapBits rgb565 = deep;
    rgb565.depth = 16;
    rgb565.bitsPerPixel = 16;
    rgb565.redMask = 0xf800;
    rgb565.greenMask = 0x07e0;
    rgb565.blueMask = 0x001f;
    // The pairs 00 f8 and e0 07 read as 0xf800 and 0x07e0. A field that is full in its five or six
    // bits must be stretched to 255, not left at 31 or 63.
    rgb565.data = BYTES("\x00\xf8\xe0\x07");
    const auto sixteen = iconFromPixmaps(rgb565, nullptr);
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(sixteen->pixel(1, 0), qRgb(0, 255, 0));

    PixmapBits argb = deep;
    argb.depth = 32;
    // The first pixel is 0x80800000: alpha 128 and a red of 128 already multiplied by it. Reading
    // the pixel divides the alpha out again, 128 * 255 / 128 = 255, so red comes back full.
    argb.data = BYTES("\0\0\x80\x80\0\0\0\0");
    const auto translucent = iconFromPixmaps(argb, nullptr);
    ASSERT_TRUE(translucent);
    EXPECT_EQ(qAlpha(translucent->pixel(0, 0)), 128) << "depth 32 carries premultiplied alpha";
    EXPECT_EQ(qRed(translucent->pixel(0, 0)), 255);

    PixmapBits otherSize = mask;
    // Three pixels wide against the two of the picture. The mask would have hidden pixel 0, so a
    // visible red there shows that it was not applied.
    otherSize.width = 3;
    EXPECT_EQ(iconFromPixmaps(deep, &otherSize)->pixel(0, 0), qRgb(255, 0, 0)) << "a mask of another size is ignored";

    // Four inputs that must give no image instead of a wrong one: 7 bytes where 8 are needed, a
    // width of 600 over the data of an 8 pixel bitmap, a colour without a mask, and 12 bits per
    // pixel.
    PixmapBits shortData = deep;
    shortData.data.chop(1);
    PixmapBits huge = bitmap;
    huge.width = 600;
    PixmapBits noColours = deep;
    noColours.redMask = 0;
    PixmapBits badFormat = deep;
    badFormat.bitsPerPixel = 12;
    for (const PixmapBits* broken : {&shortData, &huge, &noColours, &badFormat})
        EXPECT_FALSE(iconFromPixmaps(*broken, nullptr));
}

TEST(WindowIconRules, HintsNameThePixmapAndMaskTheirFlagsAllow)
{
    // The first word holds the flags: 4 permits the pixmap in the fourth word and 32 the mask in
    // the eighth. Without its flag an id must be reported as 0 even though the word is filled in.
    EXPECT_EQ(iconHints({4 | 32, 1, 1, 0x111, 0, 0, 0, 0x222, 0}).pixmap, 0x111u);
    EXPECT_EQ(iconHints({4 | 32, 1, 1, 0x111, 0, 0, 0, 0x222, 0}).mask, 0x222u);
    EXPECT_EQ(iconHints({4, 1, 1, 0x111, 0, 0, 0, 0x222, 0}).mask, 0u) << "no mask flag";
    EXPECT_EQ(iconHints({32 | 1, 1, 1, 0x111, 0, 0, 0, 0x222, 0}).pixmap, 0u) << "no pixmap flag";
    // The flag and the pixmap word are both present here, yet a property cut off after four words
    // is refused as a whole.
    EXPECT_EQ(iconHints({4, 1, 1, 0x111}).pixmap, 0u) << "too short";
}

TEST(WindowIconRules, ThemeIconsAreFoundNearestTheSizeThroughInheritance)
{
    QTemporaryDir base, pixmaps;
    ASSERT_TRUE(base.isValid() && pixmaps.isValid());
    // Creates missing folders on the way and returns false when the file can't be opened or is
    // written short, so that the ASSERT_TRUE around a call stops the test before it looks up icons
    // that were never laid out.
    auto write = [](const QString& path, const QByteArray& content = "x") {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    // Test covers the folder kinds the lookup has to tell apart: a fixed size, one without a type,
    // one for actions, one that scales from 56 to 512, and one for screens of scale 2.
    ASSERT_TRUE(write(base.filePath(QStringLiteral("Test/index.theme")),
                      "[Icon Theme]\nName=Test\nInherits=Parent\n"
                      "Directories=16x16/apps,48x48/apps,48x48/actions,scalable/apps,32x32@2/apps\n"
                      "[16x16/apps]\nSize=16\nContext=Applications\nType=Fixed\n"
                      "[48x48/apps]\nSize=48\nContext=Applications\n"
                      "[48x48/actions]\nSize=48\nContext=Actions\n"
                      "[scalable/apps]\nSize=64\nMinSize=56\nMaxSize=512\nContext=Applications\nType=Scalable\n"
                      "[32x32@2/apps]\nSize=32\nScale=2\nContext=Applications\n"));
    ASSERT_TRUE(write(base.filePath(QStringLiteral("Parent/index.theme")),
                      "[Icon Theme]\nName=Parent\nDirectories=22x22/apps\n[22x22/apps]\nSize=22\nType=Fixed\n"));
    // Neither Test nor Parent names hicolor as a parent, yet term must be found here.
    ASSERT_TRUE(write(base.filePath(QStringLiteral("hicolor/index.theme")),
                      "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Fixed\n"));
    // The files hold a single "x" and are no real pictures, so the lookup has to decide by path
    // and index alone.
    for (const char* file : {"Test/16x16/apps/editor.png", "Test/48x48/apps/editor.png", "Test/48x48/apps/editor.svg",
                             "Test/48x48/actions/tool.png", "Test/scalable/apps/paint.svg", "Test/16x16/apps/paint.png",
                             "Test/32x32@2/apps/retina.png", "Parent/22x22/apps/mail.png",
                             "hicolor/32x32/apps/mail.png", "hicolor/32x32/apps/term.png"})
        ASSERT_TRUE(write(base.filePath(QString::fromLatin1(file))));
    ASSERT_TRUE(write(pixmaps.filePath(QStringLiteral("old.xpm"))));

    IconThemes themes(QStringLiteral("Test"), {base.path()}, {pixmaps.path()});
    // Theme order goes before size: mail at 64 comes from Parent with 22 pixels although hicolor
    // has 32, which is nearer. Within a theme the nearest size wins, so editor at 64 takes 48 over
    // 16, and the png is taken before the svg beside it. Paint at 64 falls in the scalable range
    // of 56 to 512. A name with path parts finds nothing, though hicolor does hold term.png.
    struct Case {
        const char* name;
        int size;
        QString found; // relative to the base, or absolute
    } cases[] = {
        {"editor", 48, QStringLiteral("Test/48x48/apps/editor.png")},
        {"editor", 16, QStringLiteral("Test/16x16/apps/editor.png")},
        {"editor", 64, QStringLiteral("Test/48x48/apps/editor.png")}, // nearest, in the first theme that has it
        {"editor.png", 48, QStringLiteral("Test/48x48/apps/editor.png")},
        {"paint", 64, QStringLiteral("Test/scalable/apps/paint.svg")},
        {"mail", 64, QStringLiteral("Parent/22x22/apps/mail.png")}, // the theme's parent before hicolor
        {"term", 64, QStringLiteral("hicolor/32x32/apps/term.png")},
        {"old", 64, pixmaps.filePath(QStringLiteral("old.xpm"))},
        {"tool", 48, {}},   // not an application icon
        {"retina", 32, {}}, // only for scaled screens
        {"missing", 48, {}},
        {"../hicolor/32x32/apps/term", 48, {}},
    };
    for (const Case& c : cases) {
        // An empty expectation stays empty and means that nothing is found. Relative ones are
        // joined to the base folder, and the pixmaps path is already absolute.
        QString expected = c.found;
        if (!expected.isEmpty() && !expected.startsWith(QLatin1Char('/')))
            expected = base.filePath(expected);
        EXPECT_EQ(themes.find(QString::fromLatin1(c.name), c.size), expected) << c.name << " " << c.size;
    }
    const QString absolute = base.filePath(QStringLiteral("Test/16x16/apps/paint.png"));
    // An absolute path is given back as it is, whatever the size asked for: here a file from the
    // 16 pixel folder for a request of 48. It must exist, or the answer is empty.
    EXPECT_EQ(themes.find(absolute, 48), absolute);
    EXPECT_EQ(themes.find(base.filePath(QStringLiteral("nothing.png")), 48), QString());
}
