// The main of test executables that need a real X server: before Qt connects anywhere, it starts a
// private Xvfb with openbox and points the whole process (and the programs it starts) at it.
#include "support/XServer.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace testsupport {
XServer* sharedXServer = nullptr;
}

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    testing::InitGoogleMock(&argc, argv);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    testsupport::XServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the private X server: %s\n", qPrintable(server.error()));
        return 1;
    }
    testsupport::sharedXServer = &server;
    qputenv("DISPLAY", server.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::fprintf(stderr, "private X server %s with openbox\n", qPrintable(server.display()));
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    testsupport::sharedXServer = nullptr;
    return rc;
}
