#pragma once

// The maker's service on this machine for one test: answers each path with what the test set and
// records every request it got, on a thread of its own.

#include <QByteArray>
#include <QString>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LoopbackService {
public:
    // One part of a multipart form, which arrives parsed instead of as the body.
    struct Part {
        std::string name;
        std::string filename;
        std::string contentType;
        std::string content;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        std::multimap<std::string, std::string> headers;
        std::string body;
        std::vector<Part> parts;

        const Part* part(const std::string& name) const
        {
            for (const Part& p : parts)
                if (p.name == name)
                    return &p;
            return nullptr;
        }

        bool has(const std::string& header) const { return headers.find(header) != headers.end(); }
        std::string header(const std::string& name) const
        {
            auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    using Answer = std::function<void(httplib::Response&)>;

    LoopbackService()
    {
        // One request per connection, or stop() waits for idle keep-alive connections.
        server_.set_keep_alive_max_count(1);
        const auto handle = [this](const httplib::Request& in, httplib::Response& out) {
            Answer answer;
            {
                std::lock_guard lock(mutex_);
                Request r{in.method, in.path, {}, {}, in.body, {}};
                for (const auto& [name, file] : in.files)
                    r.parts.push_back({name, file.filename, file.content_type, file.content});
                for (const auto& [name, value] : in.params)
                    r.query += name + "=" + value + "&";
                for (const auto& [name, value] : in.headers)
                    r.headers.emplace(name, value);
                requests_.push_back(std::move(r));
                auto it = answers_.find(in.path);
                if (it != answers_.end())
                    answer = it->second;
            }
            if (answer)
                answer(out);
            else
                out.status = 404;
        };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: a request made before the loop runs waits in the backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would leave it running for ever.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~LoopbackService()
    {
        server_.stop();
        thread_.join();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    int port() const { return port_; }

    void answer(const std::string& path, Answer answer)
    {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    void answer(const std::string& path, int status, const std::string& body = {},
                const std::string& type = "application/json")
    {
        answer(path, [status, body, type](httplib::Response& out) {
            out.status = status;
            if (!body.empty())
                out.set_content(body, type);
        });
    }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
};

// Spins the event loop until `done` holds: a real exchange over the loopback needs it to move.
inline bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 10'000);
}

} // namespace testsupport
