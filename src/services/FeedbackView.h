#pragma once

#include "services/FeedbackDraft.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QShortcut;
class QStackedLayout;

namespace look {
class TextBlock;
}

namespace services {

class CapturePreview;
class ChipFlow;
class FeedbackButton;
class FeedbackCheckbox;
class FeedbackSent;

// The feedback window's content: the form over a draft, its banners and buttons by phase, and the
// sent screen once the service has the message. Everything it shows follows the draft.
class FeedbackView final : public QWidget {
    Q_OBJECT
public:
    struct Banner {
        QString symbol;
        QString title;
        QString detail;
    };

    struct Actions {
        std::function<void()> close;
        std::function<void()> discard;
        // Hands the message to the user's mail program; false when none could take it. None when
        // there is no support address to write to: no mail button is shown then.
        std::function<bool(const FeedbackMessage&)> sendByEmail;
        // The files to attach; empty when cancelled.
        std::function<QStringList(QWidget* parent)> chooseFiles;
    };

    // serviceHost: the maker's web service, named in two banners.
    FeedbackView(FeedbackDraft& draft, Actions actions, QString serviceHost, platform::Clock& clock,
                 QWidget* parent = nullptr);
    ~FeedbackView() override;

    static std::optional<Banner> phaseBanner(const FeedbackDraft::Phase& phase, const QString& serviceHost,
                                             bool canMail = true);

    FeedbackDraft& draft() const { return draft_; }
    void sendByEmail();
    void startSending();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildEditorSection(QWidget* parent);
    QWidget* buildMessageBox();
    QWidget* buildReplyBox();
    QWidget* buildBanner(QWidget* parent);
    QLayout* buildButtons(QWidget* parent);
    void refresh();
    void rebuildChips();
    QString chipsKey() const;
    QWidget* newChip(bool danger);
    void addCaptureChip(const FeedbackDraft::Capture& capture);
    void addAttachCaptureButton(const QImage& image);
    void addFileChip(const FeedbackDraft::Attached& file);
    void showPreview(bool on);

    FeedbackDraft& draft_;
    Actions actions_;
    QString serviceHost_;
    platform::Clock& clock_;
    bool shownOnce_ = false;
    QStackedLayout* stack_ = nullptr;
    QWidget* form_ = nullptr;
    QPointer<FeedbackSent> sent_;
    QWidget* editorSection_ = nullptr;
    QWidget* editorBox_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QWidget* chipRule_ = nullptr;
    QWidget* chipArea_ = nullptr;
    ChipFlow* chips_ = nullptr;
    look::TextBlock* warning_ = nullptr;
    FeedbackCheckbox* details_ = nullptr;
    QWidget* replyBox_ = nullptr;
    QLineEdit* reply_ = nullptr;
    look::TextBlock* hint_ = nullptr;
    QWidget* banner_ = nullptr;
    look::TextBlock* bannerTitle_ = nullptr;
    look::TextBlock* bannerDetail_ = nullptr;
    QString bannerSymbol_;
    look::TextBlock* note_ = nullptr;
    FeedbackButton* addFile_ = nullptr;
    FeedbackButton* stopRetrying_ = nullptr;
    FeedbackButton* cancel_ = nullptr;
    FeedbackButton* mailPrimary_ = nullptr;
    FeedbackButton* mailPlate_ = nullptr;
    FeedbackButton* send_ = nullptr;
    FeedbackButton* closeButton_ = nullptr;
    QShortcut* sendKey_ = nullptr;
    QShortcut* returnKey_ = nullptr;
    QPointer<CapturePreview> preview_;
    // What the chips were built from, so that typing does not rebuild them.
    QString chipsKey_;
};

} // namespace services
