#include "services/ServiceRequest.h"

#include "platform/Task.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace services {

QNetworkRequest serviceRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("User-Agent", "Quillbox");
    request.setRawHeader("Accept-Language", "*");
    return request;
}

namespace {

// One request and its session, alive until its answer is handed over.
class ServiceCall final : public QObject {
public:
    ServiceCall(QObject* context, platform::Clock& clock, ServiceLimits limits, std::function<void(ServiceAnswer)> done)
        : QObject(context), clock_(clock), limits_(limits), done_(std::move(done)), manager_(new QNetworkAccessManager(this))
    {
    }

    void post(const QUrl& url, const ServiceHeaders& headers, const QByteArray& body)
    {
        QNetworkRequest request = serviceRequest(url);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);

        lastActivity_ = clock_.monotonic();
        reply_ = manager_->post(request, body);
        const auto active = [this] { lastActivity_ = clock_.monotonic(); };
        connect(reply_, &QNetworkReply::uploadProgress, this, active);
        connect(reply_, &QNetworkReply::downloadProgress, this, active);
        connect(reply_, &QNetworkReply::metaDataChanged, this, active);
        connect(reply_, &QNetworkReply::finished, this, &ServiceCall::finish);
        whole_ = clock_.after(limits_.whole, platform::Clock::Kind::monotonic, this, [this] { giveUp(); });
        armIdle(limits_.idle);
    }

private:
    void armIdle(platform::Clock::Duration wait)
    {
        idle_ = clock_.after(wait, platform::Clock::Kind::monotonic, this, [this] {
            const auto quiet = clock_.monotonic() - lastActivity_;
            if (quiet >= limits_.idle) {
                giveUp();
                return;
            }
            // The timer now running must outlive this call.
            spent_ = std::move(idle_);
            armIdle(limits_.idle - quiet);
        });
    }

    // Qt reports an abort as a cancellation; the flag says it was our limit.
    void giveUp()
    {
        if (!reply_ || answered_)
            return;
        timedOut_ = true;
        reply_->abort();
    }

    void finish()
    {
        if (answered_)
            return;
        answered_ = true;
        ServiceAnswer answer;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            answer.status = status.toInt();
        answer.error = reply_->error();
        answer.timedOut = timedOut_;
        reply_->deleteLater();
        // Our timers may be the callers of this: drop them after the call stack unwinds.
        platform::postQueued(this, [this, answer] {
            auto done = std::move(done_);
            deleteLater();
            done(answer);
        });
    }

    platform::Clock& clock_;
    ServiceLimits limits_;
    std::function<void(ServiceAnswer)> done_;
    QNetworkAccessManager* manager_;
    QPointer<QNetworkReply> reply_;
    platform::Clock::Duration lastActivity_{};
    std::unique_ptr<platform::Timer> whole_;
    std::unique_ptr<platform::Timer> idle_;
    std::unique_ptr<platform::Timer> spent_;
    bool timedOut_ = false;
    bool answered_ = false;
};

} // namespace

void postToService(const QUrl& url, const ServiceHeaders& headers, const QByteArray& body, platform::Clock& clock,
                   QObject* context, std::function<void(ServiceAnswer)> done, ServiceLimits limits)
{
    auto* call = new ServiceCall(context, clock, limits, std::move(done));
    call->post(url, headers, body);
}

} // namespace services
