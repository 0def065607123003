#include "e2e/ForeignClients.h"
#include "e2e/RunningProgram.h"
#include "platform/x11/XConnection.h"
#include "support/BuildPaths.h"
#include "x11support/Compositors.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

using platform::x11::Reply;

// Real GTK 3, GTK 4 and Qt 6 windows taken with the front-window shortcut as a user presses it:
// over an open menu, which holds the keyboard, and with the focus in a text field, whose cursor
// goes while our key grab holds the keyboard.
class FrontWindowToolkits : public testsupport::RunningProgram {
protected:
    void beforeStart() override { storeDefaults(pastFirstLaunch()); }

    static QString script() { return testsupport::sourcePath(u"/tests/e2e/toolkit_window.py"); }
    static bool installed(const char* toolkit)
    {
        QProcess check;
        check.start(QStringLiteral("/usr/bin/python3"),
                    {script(), QString::fromLatin1(toolkit), QStringLiteral("--check")});
        return check.waitForFinished(30000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
    }
    // The toolkit's program, with GTK's text cursor kept from blinking, and with its animations as
    // they are by default or off: with them off a case of the redraw after the keys are let go does
    // not hang on whether a loaded machine ends an animation of a third of a second in time.
    enum class Animations { on, off };
    QProcessEnvironment toolkitEnvironment(Animations animations = Animations::off)
    {
        QProcessEnvironment env = environment;
        const QString config = home.filePath(QStringLiteral("toolkit-config"));
        for (const char* dir : {"gtk-3.0", "gtk-4.0"}) {
            QDir().mkpath(config + QLatin1Char('/') + QLatin1String(dir));
            QFile ini(config + QLatin1Char('/') + QLatin1String(dir) + QStringLiteral("/settings.ini"));
            if (ini.open(QIODevice::WriteOnly))
                ini.write(animations == Animations::on
                              ? "[Settings]\ngtk-cursor-blink=false\n"
                              : "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n");
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        return env;
    }

    QStringList savedFiles() const
    {
        QStringList files;
        QDirIterator it(home.filePath(QStringLiteral("Pictures/Quillbox")), {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    // The picture the program saves next, once it is there whole; null when none comes.
    QImage savedPicture(const QStringList& earlier) const
    {
        QString file;
        QImage picture;
        const bool saved = QTest::qWaitFor(
            [&] {
                for (const QString& f : savedFiles())
                    if (!earlier.contains(f))
                        file = f;
                return !file.isEmpty() && picture.load(file);
            },
            20000);
        return saved ? picture : QImage();
    }

    // The screen as any client reads it.
    QImage screen()
    {
        xcb_connection_t* c = x->get();
        const xcb_screen_t* s = x->screen();
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x->root(), 0, 0, s->width_in_pixels, s->height_in_pixels, ~0u),
            nullptr));
        if (!image)
            return {};
        return QImage(xcb_get_image_data(image.get()), s->width_in_pixels, s->height_in_pixels, QImage::Format_RGB32)
            .copy();
    }
    // Where a window's client area is on the screen.
    QRect clientRect(quint32 window)
    {
        xcb_connection_t* c = x->get();
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x->root(), 0, 0), nullptr));
        return geometry && at ? QRect(at->dst_x, at->dst_y, geometry->width, geometry->height) : QRect();
    }
    // The open pop-up windows (menus): mapped override-redirect windows larger than a few pixels.
    std::vector<QRect> popUps()
    {
        xcb_connection_t* c = x->get();
        std::vector<QRect> found;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x->root()), nullptr));
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
            if (!a || !a->override_redirect || a->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const QRect r = clientRect(children[i]);
            if (r.width() > 8 && r.height() > 8)
                found.push_back(r);
        }
        return found;
    }
    // Waits until `area` of the screen looks the same twice in a row: the program has drawn.
    bool steady(const QRect& area)
    {
        return RunningProgram::steady([&] { return screen().copy(area); });
    }
    // Where on the screen `picture` lies pixel for pixel (its transparent pixels aside), each channel
    // within `tolerance`, searched near `near`; none when nowhere.
    static std::optional<QPoint> placeOn(const QImage& picture, const QImage& screen, QPoint near, int tolerance)
    {
        const auto close = [tolerance](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
                   && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
        };
        const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
        for (int dy = -48; dy <= 48; ++dy)
            for (int dx = -48; dx <= 48; ++dx) {
                const QPoint at = near + QPoint(dx, dy);
                if (!screen.rect().contains(QRect(at, p.size())))
                    continue;
                bool same = true;
                for (int y = 0; same && y < p.height(); ++y)
                    for (int x = 0; same && x < p.width(); ++x)
                        if (qAlpha(p.pixel(x, y)) == 255)
                            same = close(p.pixel(x, y), screen.pixel(at.x() + x, at.y() + y));
                if (same)
                    return at;
            }
        return std::nullopt;
    }
    // Why `picture` lies nowhere on `screen`: at the offset near `near` with the fewest pixels out
    // of `tolerance`, how many differ, where, and by how much.
    static std::string mismatch(const QImage& picture, const QImage& screen, QPoint near, int tolerance)
    {
        const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
        const auto worst = [](QRgb a, QRgb b) {
            return std::max(
                {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        };
        QPoint best;
        long fewest = -1;
        // Counted at `near` first, so that elsewhere a count can stop once it is no better.
        const auto count = [&](QPoint at) {
            if (!screen.rect().contains(QRect(at, p.size())))
                return;
            long off = 0;
            for (int y = 0; y < p.height() && (fewest < 0 || off < fewest); ++y)
                for (int x = 0; x < p.width(); ++x)
                    if (qAlpha(p.pixel(x, y)) == 255
                        && worst(p.pixel(x, y), screen.pixel(at.x() + x, at.y() + y)) > tolerance)
                        ++off;
            if (fewest < 0 || off < fewest) {
                fewest = off;
                best = at;
            }
        };
        count(near);
        for (int dy = -48; dy <= 48; ++dy)
            for (int dx = -48; dx <= 48; ++dx)
                count(near + QPoint(dx, dy));
        if (fewest < 0)
            return "the picture does not fit on the screen near there";
        QRect where;
        int most = 0;
        QPoint mostAt;
        QRgb mine = 0, theirs = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                if (qAlpha(p.pixel(x, y)) != 255)
                    continue;
                const int d = worst(p.pixel(x, y), screen.pixel(best.x() + x, best.y() + y));
                if (d <= tolerance)
                    continue;
                where |= QRect(x, y, 1, 1);
                if (d > most) {
                    most = d;
                    mostAt = QPoint(x, y);
                    mine = p.pixel(x, y);
                    theirs = screen.pixel(best.x() + x, best.y() + y);
                }
            }
        std::ostringstream out;
        out << "closest at " << best.x() << "," << best.y() << ": " << fewest << " pixels off by more than "
            << tolerance << ", within " << where.width() << "x" << where.height() << "+" << where.x() << "+"
            << where.y() << " of the picture; most by " << most << " at " << mostAt.x() << "," << mostAt.y()
            << " (picture #" << std::hex << (mine & 0xffffff) << ", screen #" << (theirs & 0xffffff) << ")";
        return out.str();
    }
    static bool marked(const QImage& moving, QPoint at) { return !moving.isNull() && moving.pixelIndex(at) != 0; }
    // The pixels of `area` that change while the screen is watched for `span`: what moves by itself.
    QImage movingPixels(const QRect& area, std::chrono::milliseconds span)
    {
        QImage moving(screen().size(), QImage::Format_Indexed8);
        moving.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        moving.fill(0);
        const QImage first = screen();
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < span.count()) {
            const QImage now = screen();
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(first.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(y));
                uchar* m = moving.scanLine(y);
                for (int x = area.left(); x <= area.right(); ++x)
                    m[x] |= a[x] != b[x];
            }
        }
        return moving;
    }
    // Keeps the two images where QUILLBOX_TEST_ARTIFACTS names a folder, to be looked at after a failure.
    static void keep(const std::string& name, const QImage& picture, const QImage& screen)
    {
        const QString folder = qEnvironmentVariable("QUILLBOX_TEST_ARTIFACTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QString stem = QString::fromStdString(name).replace(QLatin1Char(' '), QLatin1Char('-'));
        stem += QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
        picture.save(folder + QLatin1Char('/') + stem + QStringLiteral("-picture.png"));
        screen.save(folder + QLatin1Char('/') + stem + QStringLiteral("-screen-before.png"));
        std::cout << "kept " << stem.toStdString() << "-{picture,screen-before}.png in " << folder.toStdString()
                  << "\n";
    }

    std::unique_ptr<platform::x11::Connection> x = platform::x11::Connection::open(
        testsupport::sharedXServer->display().toLocal8Bit());
};

TEST_F(FrontWindowToolkits, ThePictureIsTheScreenBeforeThePressWithTheOpenMenuAndTheTextCursor)
{
    struct Case {
        const char* toolkit;
        bool menu; // open the File menu first; else the text field has the focus
        // GTK 4's menu is a window with an alpha channel (rounded, with a shadow): without a
        // compositing manager the screen shows its transparent parts black.
        bool composited;
    };
    const Case cases[] = {{"gtk3", true, false},  {"gtk3", false, false}, {"gtk4", true, true},
                          {"gtk4", false, false}, {"qt6", true, false},   {"qt6", false, false}};
    int taken = 0;
    for (const Case& test : cases) {
        const std::string name = std::string(test.toolkit) + (test.menu ? " menu" : " text field");
        SCOPED_TRACE(name);
        if (!installed(test.toolkit)) {
            std::cout << "skipped " << name
                      << ": the toolkit's Python binding is not installed (scripts/install-deps)\n";
            continue;
        }
        std::optional<testsupport::Xcompmgr> compositor;
        if (test.composited) {
            ASSERT_TRUE(testsupport::Xcompmgr::installed());
            ASSERT_TRUE(compositor.emplace().start());
        }
        const QString title = QStringLiteral("Toolkit %1").arg(++taken);
        testsupport::ForeignClient program(toolkitEnvironment(), QStringLiteral("/usr/bin/python3"),
                                           {script(), QString::fromLatin1(test.toolkit), title});
        ASSERT_TRUE(program.started());
        QList<QByteArray> ids;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !(ids = visibleWindows(QLatin1Char('^') + title + QLatin1Char('$'))).isEmpty(); }, 20000));
        // Away from the window: GTK 4 lights the menu bar item under the pointer once our grab ends.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("1070")}));
        ASSERT_TRUE(activateWindowNamed(QLatin1Char('^') + title + QLatin1Char('$')));
        const QRect window = clientRect(ids.first().toUInt());
        ASSERT_FALSE(window.isEmpty());
        // A window that has not drawn yet (GTK 4's is black until then) may stay as it is a while.
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (said += program.newOutput()).contains("drawn\n"); }, 20000));
        ASSERT_TRUE(steady(window));

        std::vector<QRect> menus;
        if (test.menu) {
            const size_t before = popUps().size();
            ASSERT_TRUE(clickAt(window.topLeft() + QPoint(20, 12)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return (menus = popUps()).size() > before; }, 10000));
            ASSERT_TRUE(steady(window.united(menus.back())));
        }
        const QStringList earlier = savedFiles();
        const QImage before = screen();
        if (test.menu) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")}));
        } else {
            // Held as a hand holds it; GTK draws the field without its cursor meanwhile.
            ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+super+s")}));
            const bool redrawn = QTest::qWaitFor([&] { return screen().copy(window) != before.copy(window); }, 1000);
            std::cout << name << ": " << (redrawn ? "drawn unfocused" : "unchanged") << " while the keys were down\n";
            ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+super+s")}));
        }
        // The picture is the screen at the moment it was taken. An open menu may draw itself again
        // meanwhile (GTK 4's does), so each screen seen until the file is there is one that may be
        // the picture; a text field's is the screen before the press, drawn again once our grab ended.
        std::vector<QImage> seen{before};
        QString file;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (test.menu)
                    if (QImage now = screen(); !now.isNull() && now != seen.back())
                        seen.push_back(std::move(now));
                return !(file = savedSince(earlier)).isEmpty();
            },
            15000))
            << firstOutputWith("").constData();
        QImage picture;
        ASSERT_TRUE(QTest::qWaitFor([&] { return picture.load(file); }, 5000));

        // Where a menu's translucent edge and shadow lie over the window, our blending and the
        // compositor's may round apart by a few levels.
        const int tolerance = test.composited ? 12 : 0;
        std::optional<QPoint> at;
        for (auto screenThen = seen.begin(); !at && screenThen != seen.end(); ++screenThen)
            at = placeOn(picture, *screenThen, window.topLeft(), tolerance);
        if (!at)
            keep(name, picture, before);
        ASSERT_TRUE(at.has_value()) << "the picture is none of the " << seen.size()
                                    << " screens seen from before the press on, " << picture.width() << "x"
                                    << picture.height() << " for a window at " << window.x() << "," << window.y()
                                    << "; " << mismatch(picture, before, window.topLeft(), tolerance)
                                    << "; the window on the screen now is "
                                    << (screen().copy(window) == before.copy(window) ? "as before" : "not as before")
                                    << " and the picture "
                                    << (placeOn(picture, screen(), window.topLeft(), tolerance) ? "matches it"
                                                                                                : "does not match it");
        const QRect placed(*at, picture.size());
        EXPECT_TRUE(placed.intersects(window));
        for (const QRect& menu : menus) {
            EXPECT_TRUE(placed.contains(menu)) << "the menu is in the picture";
        }
        if (test.menu) {
            EXPECT_EQ(popUps().size(), menus.size()) << "the menu is still open";
        }
        program.close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return visibleWindows(QLatin1Char('^') + title + QLatin1Char('$')).isEmpty(); }, 10000));
    }
}

// GTK 4's widget factory as it starts: its first entry focused (its text selected, its focus ring
// drawn) among progress bars that never stop moving. While the keys are down it draws itself
// unfocused; the picture shows it focused, as before the press, wherever the focus changes its look.
// GTK's animations are on, as on a user's desktop: the focus ring fades in over several frames once
// the keys are let go.
TEST_F(FrontWindowToolkits, GtkFoursWidgetFactoryIsTakenFocusedAmongItsAnimations)
{
    const QString factory = QStandardPaths::findExecutable(QStringLiteral("gtk4-widget-factory"));
    if (factory.isEmpty()) {
        std::cout << "skipped: gtk4-widget-factory is not installed (scripts/install-deps)\n";
        return;
    }
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "under picom" : "without a compositing manager");
        std::optional<testsupport::Picom> compositor;
        if (composited) {
            ASSERT_TRUE(testsupport::Picom::installed());
            ASSERT_TRUE(compositor.emplace().start());
        }
        testsupport::ForeignClient program(toolkitEnvironment(Animations::on), factory, {});
        ASSERT_TRUE(program.started());
        const QString title = QStringLiteral("Widget Factory");
        QList<QByteArray> ids;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(ids = visibleWindows(title)).isEmpty(); }, 20000));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("1070")}));
        ASSERT_TRUE(activateWindowNamed(title));
        const QRect window = clientRect(ids.first().toUInt());
        ASSERT_FALSE(window.isEmpty());
        // Drawn, focused, and doing nothing but its animations. Its progress bars move from its first
        // frame on: a window where nothing moves has not drawn yet (black, under load for seconds).
        QImage moving;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                moving = movingPixels(window, std::chrono::milliseconds(1500));
                int count = 0;
                for (int y = window.top(); y <= window.bottom(); ++y)
                    for (int x = window.left(); x <= window.right(); ++x)
                        count += marked(moving, QPoint(x, y));
                return count > 0 && count < window.width() * window.height() / 50;
            },
            20000));

        const QStringList earlier = savedFiles();
        const QImage before = screen();
        const auto still = [&](const QImage& a, const QImage& b, int x, int y) {
            return marked(moving, QPoint(x, y)) || a.pixel(x, y) == b.pixel(x, y);
        };
        // The largest patch of pixels of the window unlike before the press and not moving by
        // themselves, in cells of 4 x 4 pixels that touch, and how many they are.
        const auto largestChange = [&](const QImage& now) {
            constexpr int cell = 4;
            const int columns = window.width() / cell + 1, rows = window.height() / cell + 1;
            std::vector<int> changedIn(size_t(columns) * rows, 0);
            for (int y = window.top(); y <= window.bottom(); ++y)
                for (int x = window.left(); x <= window.right(); ++x)
                    if (!still(now, before, x, y))
                        ++changedIn[size_t((y - window.top()) / cell) * columns + (x - window.left()) / cell];
            std::vector<bool> seen(changedIn.size(), false);
            std::pair<QRect, int> largest;
            for (size_t start = 0; start < changedIn.size(); ++start) {
                if (!changedIn[start] || seen[start])
                    continue;
                std::vector<size_t> open{start};
                seen[start] = true;
                QRect box;
                int count = 0;
                while (!open.empty()) {
                    const size_t at = open.back();
                    open.pop_back();
                    const int cx = int(at % columns), cy = int(at / columns);
                    count += changedIn[at];
                    box |= QRect(window.left() + cx * cell, window.top() + cy * cell, cell, cell);
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = cx + dx, ny = cy + dy;
                            const size_t next = size_t(ny) * columns + nx;
                            if (nx >= 0 && ny >= 0 && nx < columns && ny < rows && changedIn[next] && !seen[next]) {
                                seen[next] = true;
                                open.push_back(next);
                            }
                        }
                }
                if (count > largest.second)
                    largest = {box & window, count};
            }
            return largest;
        };
        // Drawn unfocused: its focused widget changed whole (the progress bars change a few hundred
        // pixels at most). The keys are let go as soon as a change shows, well within the 2 s the
        // program waits for them: the patch is looked for afterwards.
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+super+s")}));
        QImage held;
        const auto changed = [&] {
            int count = 0;
            for (int y = window.top(); y <= window.bottom(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(held.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(before.constScanLine(y));
                const uchar* m = moving.constScanLine(y);
                for (int x = window.left(); x <= window.right(); ++x)
                    count += !m[x] && a[x] != b[x];
            }
            return count;
        };
        const bool redrawn = QTest::qWaitFor([&] { return !(held = screen()).isNull() && changed() > 1000; }, 1500);
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+super+s")}));
        ASSERT_TRUE(redrawn) << "while the keys were down " << changed() << " pixels changed";
        const std::pair<QRect, int> widget = largestChange(held);
        ASSERT_GT(widget.second, 1000) << "the largest change while the keys were down is of " << widget.second
                                       << " pixels";
        const QImage picture = savedPicture(earlier);
        ASSERT_FALSE(picture.isNull()) << firstOutputWith("").constData();
        // The picture is the window without what lies outside its frame (a shadow): where it matches
        // the screen before the press best. The widget counts too: were the picture unlike before
        // there, it would still be unlike it in far fewer places than at any other offset.
        const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
        QPoint at;
        long fewest = -1;
        for (int dy = -48; dy <= 48; ++dy)
            for (int dx = -48; dx <= 48; ++dx) {
                const QPoint corner = window.topLeft() + QPoint(dx, dy);
                if (!before.rect().contains(QRect(corner, p.size())))
                    continue;
                long off = 0;
                for (int y = 0; y < p.height(); y += 7)
                    for (int x = 0; x < p.width(); x += 7)
                        off += qAlpha(p.pixel(x, y)) == 255 && !marked(moving, corner + QPoint(x, y))
                               && p.pixel(x, y) != before.pixel(corner + QPoint(x, y));
                if (fewest < 0 || off < fewest) {
                    fewest = off;
                    at = corner;
                }
            }
        long unfocused = 0;
        for (int y = widget.first.top(); y <= widget.first.bottom(); ++y)
            for (int x = widget.first.left(); x <= widget.first.right(); ++x) {
                const QPoint in = QPoint(x, y) - at;
                unfocused += !marked(moving, QPoint(x, y))
                             && (!p.rect().contains(in) || p.pixel(in) != before.pixel(x, y));
            }
        if (unfocused > 0)
            keep(composited ? "widget factory composited" : "widget factory", picture, before);
        EXPECT_EQ(unfocused, 0)
            << "of the widget at " << widget.first.x() << "," << widget.first.y() << " " << widget.first.width() << "x"
            << widget.first.height()
            << " whose look the focus changes, these pixels are not as before the press, in a picture "
            << picture.width() << "x" << picture.height() << " placed at " << at.x() << "," << at.y()
            << " for a window at " << window.x() << "," << window.y();
        program.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleWindows(title).isEmpty(); }, 10000));
    }
}

} // namespace
