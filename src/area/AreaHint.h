#pragma once

#include <QWidget>

namespace area {

// What the hint at the bottom of the screen tells.
enum class AreaStage { waiting, dragging, fine };

// The hint pill: the paw mark, a title and the keys that work now. It keeps its natural size and is
// read by assistive technologies as one element.
class AreaHint final : public QWidget {
    Q_OBJECT
public:
    explicit AreaHint(AreaStage stage, QWidget* parent = nullptr);

    void setStage(AreaStage stage);
    AreaStage stage() const { return stage_; }
    // The title, then each key with its label, as shown.
    QStringList texts() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Item;
    std::vector<Item> items() const;

    AreaStage stage_;
    QWidget* paw_;
};

} // namespace area
