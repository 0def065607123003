#pragma once

#include <QWidget>

namespace shell {

// The About window's content: icon, name, version and build, and what the program is.
class AboutView final : public QWidget {
    Q_OBJECT
public:
    AboutView(const QString& version, const QString& build, QWidget* parent = nullptr);
};

} // namespace shell
