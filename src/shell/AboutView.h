#pragma once

#include <QWidget>

class QIcon;

namespace shell {

// The About window's content: icon, name, version and build, and what the program is.
class AboutView final : public QWidget {
    Q_OBJECT
public:
    // `icon` is the program's own; none leaves its place empty.
    AboutView(const QString& version, const QString& build, const QIcon& icon, QWidget* parent = nullptr);
};

} // namespace shell
