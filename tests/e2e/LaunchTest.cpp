#include "support/SharedXServer.h"

#include <gtest/gtest.h>

// The program as a user starts it, on a real X server.
TEST(Launch, StartsOnTheDisplayAndSaysWhatIsMissing)
{
    ASSERT_NE(testsupport::sharedXServer, nullptr);
    int rc = -1;
    const QByteArray out = testsupport::sharedXServer->run(QStringLiteral(QUILLBOX_BINARY), {}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, QByteArray("Quillbox: the window list is not built yet.\n"));
}
