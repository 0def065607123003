#pragma once

#include "platform/Defaults.h"

namespace platform::linuxos {

// User defaults kept as one JSON object in a file of the user's config folder, rewritten atomically
// (a temporary file renamed over the old one) after every change. Folder 0700, file 0600.
class JsonFileDefaults final : public Defaults {
    Q_OBJECT
public:
    // Ample for every setting; a larger file is not read.
    static constexpr qint64 maxFileBytes = 1 << 20;

    // "$XDG_CONFIG_HOME/com.quillbox.mac/defaults.json"
    static QString standardPath();

    explicit JsonFileDefaults(QString path = standardPath(), QObject* parent = nullptr);

    const QString& path() const { return path_; }
    // False when the last write failed.
    bool lastWriteSucceeded() const { return lastWriteOk_; }

protected:
    void persist(const QJsonObject& values) override;

private:
    QString path_;
    bool lastWriteOk_ = true;
};

} // namespace platform::linuxos
