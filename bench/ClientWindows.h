#pragma once

// The desktop the benchmarks run over: 50 client windows of the test client, titled like documents.

#include "x11support/TestClient.h"

#include <vector>

namespace bench {

// The windows' ids, or none when one did not open.
inline std::vector<quint32> openDocumentWindows(testsupport::TestClient& client)
{
    std::vector<quint32> windows;
    for (int i = 0; i < 50; ++i) {
        const QString line = QStringLiteral("open w%1 %2 %3 420 300 #%4 title=Document %1 of the quarterly review")
                                 .arg(i)
                                 .arg(40 + (i % 10) * 270)
                                 .arg(120 + (i / 10) * 320)
                                 .arg(0x204060 + i * 0x030201, 6, 16, QLatin1Char('0'));
        windows.push_back(client.open(line));
        if (!windows.back())
            return {};
    }
    return windows;
}

} // namespace bench
