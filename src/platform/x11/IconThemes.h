#pragma once

// Application icons of the freedesktop icon themes, looked up without Qt's main-thread icon loader:
// the theme, the themes it inherits, hicolor, then the pixmaps folder. The themes' application folders
// are read once, on first use, from any thread.

#include <QString>

#include <map>
#include <mutex>
#include <vector>

namespace platform::x11 {

class IconThemes {
public:
    // `theme` is the desktop's icon theme (empty: hicolor only). `bases` are the folders that hold the
    // themes, searched in order; empty: ~/.icons, then "icons" in each XDG data folder.
    explicit IconThemes(QString theme, std::vector<QString> bases = {},
                        std::vector<QString> pixmaps = {QStringLiteral("/usr/share/pixmaps")});

    // The file of icon `name` (or `name` itself when it is an absolute path to a file) whose size is
    // `size` or, failing that, nearest it within the first theme that has the icon; empty when none.
    QString find(const QString& name, int size);

private:
    struct Folder {
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        std::map<QString, QString> files; // icon name -> path (png before svg before xpm)
    };
    struct Theme {
        std::vector<Folder> folders;
    };

    void scan();
    void scanTheme(const QString& name, std::vector<QString>& seen, int depth);

    QString theme_;
    std::vector<QString> bases_;
    std::vector<QString> pixmaps_;
    std::once_flag scanned_;
    std::vector<Theme> chain_; // the lookup order
};

} // namespace platform::x11
