#include "support/CaptureStack.h"
#include "support/SharedXServer.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using capture::CaptureSession;
using Delivery = CaptureSession::Delivery;

namespace {

template <class T>
const T* outcomeOf(const std::vector<Delivery>& outcomes, size_t index)
{
    return index < outcomes.size() ? std::get_if<T>(&outcomes[index].outcome) : nullptr;
}

QStringList captureFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Quillbox *")}, QDir::Files, QDir::Name);
}

} // namespace

// The picker's path without a window of our own: open the session, pick the client's window, accept.
TEST(SessionEndToEnd, PickedWindowLandsOnTheClipboardAndInTheFolderUnderUniqueNames)
{
    ASSERT_NE(testsupport::sharedXServer, nullptr);
    const testsupport::XServer& x = *testsupport::sharedXServer;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(folder));

    testsupport::TestClient client;
    ASSERT_TRUE(client.start(QStringLiteral(QUILLBOX_TEST_CLIENT), x.display()));
    const quint32 window = client.open(QStringLiteral("open editor 100 120 400 300 #2a7ae2 title=Quarterly notes"));
    ASSERT_NE(window, 0u);

    testsupport::CaptureStack stack(home.filePath(QStringLiteral("defaults.json")));
    CaptureSession& session = stack.session;
    std::vector<Delivery> outcomes;
    session.onDelivered = [&](const Delivery& d) { outcomes.push_back(d); };
    session.options = [&] { return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{folder}}; };
    // Both captures get the same second, so the second file must take the next free name.
    stack.clock.hold(QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7)));

    int presented = 0;
    session.open([&] { ++presented; });
    ASSERT_TRUE(stack.spinUntil([&] { return !session.loading() && stack.windowSource(window).has_value(); }))
        << "the client's window was not listed";
    EXPECT_EQ(presented, 1);
    const capture::CaptureSource source = *stack.windowSource(window);
    EXPECT_EQ(source.title, QStringLiteral("Quarterly notes"));

    session.select(source);
    session.accept(false);
    ASSERT_TRUE(stack.spinUntil([&] { return outcomes.size() >= 2; }));
    ASSERT_NE(outcomeOf<Delivery::Copied>(outcomes, 0), nullptr);
    const auto* published = outcomeOf<Delivery::Published>(outcomes, 1);
    ASSERT_NE(published, nullptr);

    QStringList names = captureFiles(folder);
    ASSERT_EQ(names, QStringList{QStringLiteral("Quillbox 2026-12-15 09.41.07.png")});
    const QByteArray saved = testsupport::readAll(QDir(folder).filePath(names[0]));

    int rc = -1;
    const QByteArray pasted = x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                            QStringLiteral("-t"), QStringLiteral("image/png"),
                                                            QStringLiteral("-o")},
                                    &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(pasted, saved) << "the clipboard must hold exactly the saved file's bytes";

    // The picture is the client's window at its own size and colour.
    const QImage picture = QImage::fromData(saved);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(400, 300));
    EXPECT_EQ(picture.pixelColor(200, 150), QColor(0x2a, 0x7a, 0xe2));

    // A repeat in the same second takes " (2)".
    session.repeatLastCapture();
    ASSERT_TRUE(stack.spinUntil([&] { return outcomes.size() >= 4; }));
    ASSERT_NE(outcomeOf<Delivery::Published>(outcomes, 3), nullptr);
    names = captureFiles(folder);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Quillbox 2026-12-15 09.41.07 (2).png"),
                                  QStringLiteral("Quillbox 2026-12-15 09.41.07.png")}));
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".Quillbox-*")}, QDir::Hidden | QDir::AllEntries).isEmpty());
}
