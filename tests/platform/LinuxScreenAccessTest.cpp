#include "platform/linux/LinuxScreenAccess.h"

#include <gtest/gtest.h>

TEST(LinuxScreenAccess, X11GrantsAccessWithoutAPromptAndWaylandHidesWindows)
{
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    const Case cases[] = {
        {"x11", "", false},
        {"", "", false},
        {"tty", "", false},
        {"wayland", "", true},
        {"Wayland", "", true},
        {"x11", "wayland-0", true},
        {"", "wayland-1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sessionType) + " / " + c.waylandDisplay);
        const bool wayland = platform::linuxos::isWaylandSession(QString::fromUtf8(c.sessionType), QString::fromUtf8(c.waylandDisplay));
        EXPECT_EQ(wayland, c.wayland);
        platform::linuxos::LinuxScreenAccess access(wayland);
        EXPECT_TRUE(access.preflight());
        EXPECT_TRUE(access.requestPrompt());
        EXPECT_EQ(access.listsAllWindows(), !c.wayland);
    }
}
