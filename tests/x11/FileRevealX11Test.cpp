/*
 * Checks that a file reveal without a usable D-Bus connection falls back to opening the folder
 * through QDesktopServices, where a handler object records the URL instead of a file manager
 * opening, and that this happens from the event loop, not inside reveal().
 */
#include "platform/linux/FreedesktopFileReveal.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's default handler of file URLs.
class OpenedFolders : public QObject {
    Q_OBJECT
public:
    OpenedFolders() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

TEST(FileRevealX11, WithoutASessionBusTheFolderOpensAfterTheCallHasReturned)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/data/shots/Quillbox 2026-03-14 09.26.53.png"));
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/data/shots"));
    OpenedFolders folders;
    // No connection was ever opened under this name, so the handle is a disconnected one.
    platform::linuxos::FreedesktopFileReveal offline(QDBusConnection(QStringLiteral("no such bus")));
    offline.reveal(file, folder);
    EXPECT_TRUE(folders.opened.isEmpty()) << "not inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folders.opened.isEmpty(); }, 5000));
    EXPECT_EQ(folders.opened, QList<QUrl>{folder});
}

} // namespace

#include "FileRevealX11Test.moc"
