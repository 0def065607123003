#pragma once

#include "platform/TextLineFinder.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace platform::ocr {

// Text lines found by the helper program (quillbox-textlines), one process per search: the engine's
// libraries and memory never enter this process, and what a search used is gone when it ends. A
// helper that is missing, fails, dies or outlasts `timeout` gives no lines (and is killed).
class ProcessTextLineFinder final : public TextLineFinder {
public:
    explicit ProcessTextLineFinder(const QString& helper,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000));
    QList<QRect> findLines(const QImage& picture, double scale) const override;

private:
    QByteArray helper_;
    std::chrono::milliseconds timeout_;
};

} // namespace platform::ocr
