#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace shell {

// A note's follow-up button. Its action may be given later, while the note is on screen: the
// button is shown disabled until then.
class NoteButton final : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit NoteButton(QString title, Action perform = {}) : title_(std::move(title)), perform_(std::move(perform)) {}

    const QString& title() const { return title_; }
    const Action& perform() const { return perform_; }
    bool hasAction() const { return bool(perform_); }

    // Published on every assignment.
    void setPerform(Action perform)
    {
        perform_ = std::move(perform);
        Q_EMIT performChanged();
    }

Q_SIGNALS:
    void performChanged();

private:
    QString title_;
    Action perform_;
};

} // namespace shell
