// A small X client for the backend and end-to-end tests: windows of known colours, titles, menus and
// dialogs, driven by one command a line on standard input. Every command answers with one line on
// standard output ("opened <name> <window id>", "ok" or "error <why>"); windows answer only once they
// are mapped and painted. Every key press any of its windows receives is reported as
// "key <key sequence> code=<X keycode>", e.g. "key Ctrl+V code=55".
//
//   open <name> <x> <y> <w> <h> <#rrggbb|#aarrggbb> [depth=32] [above] [title=<rest of line>]
//   dialog <name> <parent> <x> <y> <w> <h> <colour> [title=...]     transient for <parent>
//   raw <name> <x> <y> <w> <h> <colour> <type> [nopid] [override] [border=<n>:<#rrggbb>]
//       [hints=<w>x<h>:<depth>[:mask]] [title=...]
//                                         a plain X window of an EWMH type (normal, desktop, dock, ...),
//                                         override-redirect on request (the window manager leaves it alone),
//                                         with an X border of n pixels outside x, y, w, h on request,
//                                         with a WM_HINTS icon (as hinticon) before it is mapped
//   menu <name> <parent> <x> <y>          pop-up menu at a global point
//   minimize <name> | raise <name> | close <name>
//   move <name> <x> <y>                   client area's top-left corner
//   desktop <name> <n>                    ask the window manager to move it to desktop n
//   extents <name> <l> <r> <t> <b>        _GTK_FRAME_EXTENTS; the margins are painted grey
//   picture <name> <path>                 paint a picture file over the window (scaled to fit)
//   icon <name> <item>...                 _NET_WM_ICON: WxH:#aarrggbb is one image, a number one item
//                                         (openbox replaces a broken icon of a window it manages)
//   hinticon <name> <w>x<h> <depth> [mask] WM_HINTS icon pixmap of depth 1 or the root's: the top half
//                                         red (depth 1: set bits), the bottom half blue (clear bits);
//                                         with a mask whose left quarter is clear (openbox puts its own
//                                         _NET_WM_ICON on a window it maps without an icon, and keeps it)
//   name <name> <type> <hex bytes>        WM_NAME of that type and bytes, and no _NET_WM_NAME (what
//                                         older Xlib clients such as xterm write)
//   quit

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name)
{
    xcb_connection_t* c = connection();
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

void sync()
{
    xcb_connection_t* c = connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void answer(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// A window painted in one colour, with grey margins where it claims client-side shadows.
class PaintedWindow : public QWidget {
public:
    PaintedWindow(QWidget* parent, Qt::WindowFlags flags, QColor colour, std::function<void()> shown)
        : QWidget(parent, flags), colour_(colour), shown_(std::move(shown))
    {
    }

    void setMargins(QMargins m, std::function<void()> painted)
    {
        margins_ = m;
        shown_ = std::move(painted);
        update();
    }

    void setPicture(QImage picture, std::function<void()> painted)
    {
        picture_ = std::move(picture);
        shown_ = std::move(painted);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), QColor(128, 128, 128, colour_.alpha()));
        p.fillRect(rect().marginsRemoved(margins_), colour_);
        if (!picture_.isNull())
            p.drawImage(rect().marginsRemoved(margins_), picture_);
        p.end();
        if (shown_) {
            // The backing store reaches the server after this event; answer after that.
            auto done = std::move(shown_);
            shown_ = nullptr;
            QTimer::singleShot(0, this, [done] {
                sync();
                done();
            });
        }
    }

private:
    QColor colour_;
    QImage picture_;
    QMargins margins_;
    std::function<void()> shown_;
};

class Client : public QObject {
public:
    Client()
    {
        qApp->installEventFilter(this);
        notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &Client::readInput);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence sequence(key->keyCombination());
            answer(QStringLiteral("key %1 code=%2")
                       .arg(sequence.toString(QKeySequence::PortableText))
                       .arg(key->nativeScanCode()));
        }
        return false;
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            qApp->quit();
            return;
        }
        pending_.append(buffer, n);
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            if (!line.isEmpty())
                run(line);
        }
    }

    void run(const QString& line)
    {
        QString title;
        QString head = line;
        const qsizetype at = line.indexOf(QStringLiteral("title="));
        if (at >= 0) {
            title = line.mid(at + 6);
            head = line.left(at);
        }
        const QStringList t = head.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = t.value(0);
        auto number = [&](int i) { return t.value(i).toInt(); };
        auto has = [&](const char* flag) { return t.contains(QLatin1String(flag)); };
        QWidget* target = windows_.value(t.value(1));

        if (command == QLatin1String("open") && t.size() >= 7) {
            open(t[1], nullptr, QRect(number(2), number(3), number(4), number(5)), QColor(t[6]), title, has("depth=32"),
                 has("above"));
        } else if (command == QLatin1String("dialog") && t.size() >= 8 && windows_.value(t[2])) {
            open(t[1], windows_.value(t[2]), QRect(number(3), number(4), number(5), number(6)), QColor(t[7]), title,
                 false, false);
        } else if (command == QLatin1String("raw") && t.size() >= 8) {
            Border border;
            QString hints;
            for (const QString& item : t) {
                if (item.startsWith(QLatin1String("border=")))
                    border = {item.section(QLatin1Char(':'), 0, 0).mid(7).toInt(),
                              QColor(item.section(QLatin1Char(':'), 1))};
                if (item.startsWith(QLatin1String("hints=")))
                    hints = item.mid(6);
            }
            openRaw(t[1], QRect(number(2), number(3), number(4), number(5)), QColor(t[6]), t[7], title, !has("nopid"),
                    has("override"), border, hints);
        } else if (command == QLatin1String("menu") && t.size() >= 5 && windows_.value(t[2])) {
            popUp(t[1], windows_.value(t[2]), QPoint(number(3), number(4)));
        } else if (command == QLatin1String("minimize") && target) {
            target->showMinimized();
            ok();
        } else if (command == QLatin1String("raise") && target) {
            target->raise();
            target->activateWindow();
            ok();
        } else if (command == QLatin1String("close") && target) {
            windows_.take(t[1])->deleteLater();
            ok();
        } else if (command == QLatin1String("move") && target && t.size() >= 4) {
            target->setGeometry(QRect(QPoint(number(2), number(3)), target->size()));
            ok();
        } else if (command == QLatin1String("desktop") && target && t.size() >= 3) {
            sendToRoot(target->winId(), atom("_NET_WM_DESKTOP"), uint32_t(number(2)));
            ok();
        } else if (command == QLatin1String("extents") && target && t.size() >= 6) {
            const uint32_t values[4] = {uint32_t(number(2)), uint32_t(number(3)), uint32_t(number(4)),
                                        uint32_t(number(5))};
            xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, target->winId(), atom("_GTK_FRAME_EXTENTS"),
                                XCB_ATOM_CARDINAL, 32, 4, values);
            if (auto* painted = dynamic_cast<PaintedWindow*>(target))
                painted->setMargins(QMargins(number(2), number(4), number(3), number(5)), [this] { ok(); });
            else
                ok();
        } else if (command == QLatin1String("picture") && t.size() >= 3 && dynamic_cast<PaintedWindow*>(target)) {
            QImage picture(t[2]);
            if (picture.isNull())
                answer(QStringLiteral("error unreadable picture ") + t[2]);
            else
                static_cast<PaintedWindow*>(target)->setPicture(std::move(picture), [this] { ok(); });
        } else if (command == QLatin1String("icon") && (target || raw_.contains(t.value(1)))) {
            setIcon(target ? target->winId() : raw_.value(t[1]), t.mid(2));
        } else if (command == QLatin1String("hinticon") && (target || raw_.contains(t.value(1))) && t.size() >= 4) {
            const QStringList size = t[2].split(QLatin1Char('x'));
            if (setHintIcon(target ? target->winId() : raw_.value(t[1]),
                            QSize(size.value(0).toInt(), size.value(1).toInt()), number(3), has("mask")))
                ok();
        } else if (command == QLatin1String("name") && (target || raw_.contains(t.value(1))) && t.size() >= 4) {
            setLegacyName(target ? target->winId() : raw_.value(t[1]), t[2].toLatin1(),
                          QByteArray::fromHex(t[3].toLatin1()));
        } else if (command == QLatin1String("quit")) {
            ok();
            qApp->quit();
        } else {
            answer(QStringLiteral("error unknown command or window: ") + line);
        }
    }

    void ok() { answer(QStringLiteral("ok")); }

    void opened(const QString& name, WId id) { answer(QStringLiteral("opened %1 %2").arg(name).arg(id)); }

    void open(const QString& name, QWidget* parent, QRect area, QColor colour, const QString& title, bool argb,
              bool above)
    {
        Qt::WindowFlags flags = parent ? Qt::Dialog : Qt::Window;
        if (above)
            flags |= Qt::WindowStaysOnTopHint;
        auto* w = new PaintedWindow(parent, flags, colour, nullptr);
        if (argb)
            w->setAttribute(Qt::WA_TranslucentBackground);
        w->setWindowTitle(title);
        w->setGeometry(area);
        windows_.insert(name, w);
        w->setMargins({}, [this, name, w] { opened(name, w->winId()); });
        w->show();
    }

    void popUp(const QString& name, QWidget* parent, QPoint at)
    {
        auto* menu = new QMenu(parent);
        for (const char* text : {"First item", "Second item", "Third item"})
            menu->addAction(QString::fromLatin1(text));
        windows_.insert(name, menu);
        auto* watcher = new PaintWatcher(menu, [this, name, menu] { opened(name, menu->winId()); });
        Q_UNUSED(watcher);
        menu->popup(at);
    }

    // Answers after the first paint of a widget that is not ours to subclass.
    class PaintWatcher : public QObject {
    public:
        PaintWatcher(QWidget* w, std::function<void()> done) : QObject(w), done_(std::move(done))
        {
            w->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && done_) {
                auto done = std::move(done_);
                done_ = nullptr;
                QTimer::singleShot(0, this, [done] {
                    sync();
                    done();
                });
            }
            return false;
        }

    private:
        std::function<void()> done_;
    };

    struct Border {
        int width = 0;
        QColor colour;
    };

    // A window of the server's own painting (its background and border), for types Qt does not make.
    void openRaw(const QString& name, QRect area, QColor colour, const QString& type, const QString& title,
                 bool withPid, bool overrideRedirect, Border border, const QString& hints)
    {
        xcb_connection_t* c = connection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {colour.rgb() & 0xffffff, border.colour.rgb() & 0xffffff, overrideRedirect ? 1u : 0u,
                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        // The border lies outside the window's own rectangle: the window's inside starts at x, y.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(area.x() - border.width),
                          int16_t(area.y() - border.width), uint16_t(area.width()), uint16_t(area.height()),
                          uint16_t(border.width), XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        const QByteArray typeAtom = "_NET_WM_WINDOW_TYPE_" + type.toUpper().toLatin1();
        const xcb_atom_t typeValue = atom(typeAtom.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &typeValue);
        const QByteArray utf8 = title.toUtf8();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(utf8.size()), utf8.constData());
        const char wmClass[] = "rawwindow\0RawWindow";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
        if (withPid) {
            const uint32_t pid = uint32_t(getpid());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        if (!hints.isEmpty()) {
            const QStringList spec = hints.split(QLatin1Char(':'));
            const QStringList size = spec.value(0).split(QLatin1Char('x'));
            if (!setHintIcon(w, QSize(size.value(0).toInt(), size.value(1).toInt()), spec.value(1).toInt(),
                             spec.value(2) == QLatin1String("mask")))
                return;
        }
        xcb_map_window(c, w);
        sync();
        // The window manager maps it when it manages it; poll its state instead of sharing Qt's events.
        auto* timer = new QTimer(this);
        auto tries = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, tries, name, w, c] {
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (viewable || ++*tries > 250) {
                timer->deleteLater();
                if (!viewable) {
                    answer(QStringLiteral("error not mapped ") + name);
                    return;
                }
                raw_.insert(name, w);
                opened(name, w);
            }
        });
        timer->start(20);
    }

    void sendToRoot(xcb_window_t window, xcb_atom_t type, uint32_t value)
    {
        xcb_connection_t* c = connection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        event.data.data32[0] = value;
        event.data.data32[1] = 2; // from a pager: the user asked
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    void setIcon(WId window, const QStringList& items)
    {
        std::vector<uint32_t> data;
        for (const QString& item : items) {
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            const qsizetype x = item.indexOf(QLatin1Char('x'));
            if (colon > 0 && x > 0) {
                const uint32_t w = item.left(x).toUInt();
                const uint32_t h = item.mid(x + 1, colon - x - 1).toUInt();
                const uint32_t argb = item.mid(colon + 2).toUInt(nullptr, 16);
                data.push_back(w);
                data.push_back(h);
                data.insert(data.end(), size_t(w) * h, argb);
            } else {
                data.push_back(item.toUInt());
            }
        }
        // In pieces: one request above the server's maximum length would close the connection.
        constexpr size_t piece = 16384;
        for (size_t at = 0; at == 0 || at < data.size(); at += piece) {
            const size_t n = std::min(piece, data.size() - at);
            xcb_change_property(connection(), at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND,
                                xcb_window_t(window), atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, uint32_t(n),
                                data.data() + at);
        }
        sync();
        ok();
    }

    // A pixmap of `depth` (1 or the root's) with the top half drawn in `top` and the rest in `bottom`;
    // the left `clearColumns` are drawn in `bottom` too.
    xcb_pixmap_t drawPixmap(QSize size, int depth, uint32_t top, uint32_t bottom, int splitRow, int clearColumns)
    {
        xcb_connection_t* c = connection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, uint8_t(depth), pixmap, screen->root, uint16_t(size.width()), uint16_t(size.height()));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &bottom);
        const xcb_rectangle_t whole{0, 0, uint16_t(size.width()), uint16_t(size.height())};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &whole);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &top);
        const xcb_rectangle_t part{int16_t(clearColumns), 0, uint16_t(size.width() - clearColumns), uint16_t(splitRow)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &part);
        xcb_free_gc(c, gc);
        return pixmap;
    }

    // False, with the error answered, for a size or depth it does not make.
    bool setHintIcon(WId window, QSize size, int depth, bool withMask)
    {
        xcb_connection_t* c = connection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (size.isEmpty() || (depth != 1 && depth != screen->root_depth)) {
            answer(QStringLiteral("error unsupported icon"));
            return false;
        }
        // Kept for the client's life: the window manager and the tests read them whenever they like.
        const xcb_pixmap_t icon = depth == 1 ? drawPixmap(size, 1, 1, 0, size.height() / 2, 0)
                                             : drawPixmap(size, depth, 0xff0000, 0x0000ff, size.height() / 2, 0);
        const xcb_pixmap_t mask = withMask ? drawPixmap(size, 1, 1, 0, size.height(), size.width() / 4) : 0;
        enum : uint32_t { inputHint = 1, stateHint = 2, iconPixmapHint = 4, iconMaskHint = 32 };
        const uint32_t hints[9] = {
            inputHint | stateHint | iconPixmapHint | (withMask ? iconMaskHint : 0u), 1, 1, icon, 0, 0, 0, mask, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                            hints);
        sync();
        return true;
    }

    void setLegacyName(WId window, const QByteArray& type, const QByteArray& bytes)
    {
        xcb_connection_t* c = connection();
        xcb_delete_property(c, xcb_window_t(window), atom("_NET_WM_NAME"));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), XCB_ATOM_WM_NAME, atom(type.constData()), 8,
                            uint32_t(bytes.size()), bytes.constData());
        sync();
        ok();
    }

    QSocketNotifier* notifier_;
    QByteArray pending_;
    QMap<QString, QPointer<QWidget>> windows_;
    QMap<QString, xcb_window_t> raw_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Client client;
    return app.exec();
}
