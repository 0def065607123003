#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace platform::x11 {

// Qt's own connection, for requests about our own windows: they reach the server in order with Qt's
// creating, mapping and unmapping of the same windows. Null when Qt does not run on X.
inline xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace platform::x11
