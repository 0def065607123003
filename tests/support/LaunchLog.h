/*
 * Collects matching messages through a Qt message handler, which is given no object, so the level
 * and the lines are static and a second instance would reset them. Other messages are dropped, not
 * passed on.
 */
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// The "Launch" log's lines of one level while it lives.
class LaunchLog {
public:
    explicit LaunchLog(QtMsgType level)
    {
        // Set before the handler goes in, which filters by it from the first message.
        level_ = level;
        lines.clear();
        previous_ = qInstallMessageHandler(&LaunchLog::handle);
    }
    ~LaunchLog() { qInstallMessageHandler(previous_); }
    LaunchLog(const LaunchLog&) = delete;
    LaunchLog& operator=(const LaunchLog&) = delete;

    static inline QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == level_ && QByteArray(context.category) == "com.quillbox.mac.Launch")
            lines.append(message);
    }
    static inline QtMsgType level_ = QtWarningMsg;
    QtMessageHandler previous_;
};

} // namespace testsupport
