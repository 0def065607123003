/*
 * Builds a plain setup view: wrapped text with a right-aligned button below it, whose click is
 * passed on through done().
 */
#include "shell/SettingsViewsStandIn.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

void fill(QWidget* view, const QString& text, QPushButton* button)
{
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(28, 28, 28, 28);
    auto* label = new QLabel(text, view);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (button)
        layout->addWidget(button, 0, Qt::AlignRight);
    view->setMinimumWidth(360);
}

} // namespace

SetupView::SetupView(bool replay, QWidget* parent) : QWidget(parent), replay_(replay)
{
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    // The local button pointer hides the member of the same name, so the lambda has to reach it
    // through this.
    connect(done, &QPushButton::clicked, this, [this] { this->done(); });
    fill(this, QStringLiteral("The setup guide is not built yet."), done);
}

} // namespace shell
