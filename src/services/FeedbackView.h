#pragma once

#include "services/FeedbackButtons.h"
#include "services/FeedbackDraft.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QShortcut;
class QStackedLayout;

namespace look {
class TextBlock;
}

namespace services {

class CapturePreview;
class FeedbackBanner;
class FeedbackEditor;
class FeedbackSent;

// The feedback window's content: the form over a draft (its editor, banner, note and buttons, each
// following the phase) and the sent screen once the service has the message. Everything it shows
// follows the draft.
class FeedbackView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> discard;
        // Hands the message to the user's mail program and answers later whether one took it. None
        // when there is no support address to write to: no mail button is shown then.
        std::function<void(const FeedbackMessage&, std::function<void(bool taken)>)> sendByEmail;
        // The files to attach; empty when cancelled.
        std::function<QStringList(QWidget* parent)> chooseFiles;
    };

    // serviceHost: the maker's web service, named in two banners.
    FeedbackView(FeedbackDraft& draft, Actions actions, QString serviceHost, platform::Clock& clock,
                 QWidget* parent = nullptr);
    ~FeedbackView() override;

    FeedbackDraft& draft() const { return draft_; }
    void sendByEmail();
    void startSending();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildHeader(QWidget* parent);
    void connectButtons();
    void connectKeys();
    void refresh();
    void showSentScreen();
    void refreshForm();
    void showPreview(bool on);

    FeedbackDraft& draft_;
    Actions actions_;
    QString serviceHost_;
    platform::Clock& clock_;
    bool shownOnce_ = false;
    QStackedLayout* stack_ = nullptr;
    QWidget* form_ = nullptr;
    QPointer<FeedbackSent> sent_;
    FeedbackEditor* editor_ = nullptr;
    FeedbackBanner* banner_ = nullptr;
    look::TextBlock* note_ = nullptr;
    FeedbackButtons buttons_;
    QShortcut* sendKey_ = nullptr;
    QShortcut* returnKey_ = nullptr;
    QPointer<CapturePreview> preview_;
};

} // namespace services
