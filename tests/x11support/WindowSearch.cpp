/*
 * Walks the window tree of an X display depth first and collects the ids of the windows whose
 * title or class fits a regular expression. findWindows opens the connection, looks up the two
 * atoms once and fills a Search, which borrows the connection and so must not outlive it. The
 * search sends its requests for a whole group of siblings together, then reads the answers, tests
 * them and descends. A display that cannot be opened or an invalid pattern gives an empty list.
 */
#include "WindowSearch.h"

#include "platform/x11/XConnection.h"

#include <QRegularExpression>

#include <xcb/xcb.h>

namespace testsupport {
namespace {

using platform::x11::Reply;

struct Search {
    xcb_connection_t* c;
    QRegularExpression pattern;
    bool viewableOnly;
    WindowMatch by;
    xcb_atom_t netName, utf8;
    std::vector<quint32> found;

    QString text(xcb_get_property_cookie_t cookie) const
    {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
        // A window without the property answers with format 0, and one destroyed meanwhile gives
        // no reply at all; both read as empty text.
        if (!reply || reply->format != 8)
            return {};
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return QString::fromUtf8(data, xcb_get_property_value_length(reply.get()));
    }
    // `second` is WM_NAME's answer when titles are matched; unused for classes.
    bool matches(xcb_get_property_cookie_t first, xcb_get_property_cookie_t second) const
    {
        if (by == WindowMatch::className) {
            // WM_CLASS is the instance and then the class, each ending in a nul.
            const QStringList parts = text(first).split(QChar(u'\0'));
            // An instance "xterm" and a class "XTerm" split into "xterm", "XTerm" and an empty
            // tail, so parts[1] is the class. A missing property gives one empty part and no
            // match.
            return parts.size() > 1 && pattern.match(parts[1]).hasMatch();
        }
        // Both answers are collected even when the first would do, so that no reply stays queued
        // in the connection.
        const QString title = text(first);
        const QString plain = text(second);
        return pattern.match(title.isEmpty() ? plain : title).hasMatch();
    }
    void under(xcb_window_t parent)
    {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
        if (!tree)
            return; // gone meanwhile
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        // Every question about the children goes out before the first answer is awaited.
        struct Asked {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t first, second;
        };
        std::vector<Asked> asked{size_t(count)};
        for (int i = 0; i < count; ++i) {
            asked[i].attributes = xcb_get_window_attributes(c, children[i]);
            if (by == WindowMatch::className) {
                asked[i].first = xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
            } else {
                asked[i].first = xcb_get_property(c, 0, children[i], netName, utf8, 0, 1024);
                asked[i].second = xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                   1024);
            }
        }
        for (int i = 0; i < count; ++i) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
            // Runs before the attributes are looked at, so the property replies are taken up even
            // for a window that is gone.
            const bool named = matches(asked[i].first, asked[i].second);
            if (attributes && named && (!viewableOnly || attributes->map_state == XCB_MAP_STATE_VIEWABLE))
                found.push_back(children[i]);
            // Descends whether or not this window matched or is viewable: a titled client can sit
            // inside a nameless frame.
            if (attributes)
                under(children[i]);
        }
    }
};

} // namespace

std::vector<quint32> findWindows(const QString& display, const QString& pattern, bool viewableOnly, WindowMatch by)
{
    const auto x = platform::x11::Connection::open(display.toLocal8Bit());
    if (!x)
        return {};
    Search search{x->get(),
                  QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption),
                  viewableOnly,
                  by,
                  x->atom("_NET_WM_NAME"),
                  x->atom("UTF8_STRING"),
                  {}};
    if (search.pattern.isValid())
        search.under(x->root());
    return search.found;
}

} // namespace testsupport
