#pragma once

#include <QColorDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace markup {

// The one colour picker of the custom backdrop: every colour picked becomes a 0xRRGGBB value for
// the markup window that opened it. Only that window listens, and only until it closes the picker.
class BackdropColorPanel final : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(quint32 rgb)>;

    static BackdropColorPanel& shared();

    // Shows the picker at `rgb` in front of `over`'s window; `apply` gets every colour picked.
    void open(quint32 rgb, Apply apply, QWidget* over);
    // Stops listening and hides the picker; a picker nobody listens to is left as it is.
    void close();

    bool listening() const { return bool(apply_); }
    // None until first opened, and after the window it stood in front of went.
    QColorDialog* dialog() const { return dialog_; }

    // A picked colour as stored; none when it has no sRGB form.
    static std::optional<quint32> valueOf(const QColor& color);
    static QColor colorOf(quint32 rgb);

    void changed(const QColor& color);

private:
    BackdropColorPanel() = default;

    Apply apply_;
    QPointer<QColorDialog> dialog_;
};

} // namespace markup
