// Analytics kept on the device: every event is a JSON line appended to
// "analytics.jsonl" in the data folder. Logging only queues the line; one
// writer thread appends what has queued, so a frame never waits on the disk.
// flush() waits for the writer to catch up; the default service is flushed
// again when the process ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace sc {

namespace {

constexpr const char* FILE_NAME = "analytics.jsonl";

std::string utcNow() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

class LocalAnalytics final : public AnalyticsService {
public:
    LocalAnalytics() : writer_([this](std::stop_token stop) { run(stop); }) {}

    ~LocalAnalytics() override {
        flush();
        writer_.request_stop();
        wake_.notify_all();
    }

    void logEvent(const std::string& name, const std::string& parameter, const std::string& value) override {
        Json line = Json::object();
        line["time"] = utcNow();
        line["event"] = name;
        line["params"] = Json::object();
        line["params"][parameter] = value;
        Entry e{Files::dataFolder() / FILE_NAME, line.dump(-1, ' ', false, Json::error_handler_t::replace)};
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(e));
            ++queued_;
        }
        wake_.notify_all();
    }

    void flush() override {
        std::unique_lock lock(mutex_);
        const unsigned long long target = queued_;
        done_.wait(lock, [&] { return written_ >= target; });
    }

private:
    struct Entry {
        std::filesystem::path file;
        std::string line;
    };

    void run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return !queue_.empty() || stop.stop_requested(); });
            if (queue_.empty()) {
                return;
            }
            std::deque<Entry> batch;
            batch.swap(queue_);
            lock.unlock();
            write(batch);
            lock.lock();
            written_ += batch.size();
            done_.notify_all();
        }
    }

    // Appends through a descriptor of a regular file only: a FIFO in the
    // file's place would hold the writer (and the game's exit) for ever, and
    // a link would append to a file elsewhere.
    static void write(const std::deque<Entry>& batch) {
        int fd = -1;
        std::filesystem::path open;
        for (const Entry& e : batch) {
            if (e.file != open) {
                if (fd >= 0) ::close(fd);
                open = e.file;
                fd = openForAppend(e.file);
            }
            if (fd >= 0) {
                const std::string line = e.line + '\n';
                std::size_t done = 0;
                while (done < line.size()) {
                    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
            }
        }
        if (fd >= 0) ::close(fd);
    }

    static int openForAppend(const std::filesystem::path& file) {
        const int fd =
            ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            return fd;
        }
        Log::error("analytics: {} cannot be opened for writing: {}", validUtf8(file.string()),
                   fd >= 0 ? "not a regular file" : std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return -1;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Entry> queue_;
    unsigned long long queued_ = 0;
    unsigned long long written_ = 0;
    std::jthread writer_;  // last: it starts once the rest is built
};

std::unique_ptr<AnalyticsService>& installed() {
    static std::unique_ptr<AnalyticsService> s;
    return s;
}

std::mutex& installMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

AnalyticsService& Analytics::service() {
    // A service installed on the running engine comes first.
    if (Engine::exists()) {
        if (const auto& onEngine = Engine::current().services().analytics) {
            return *onEngine;
        }
    }
    std::lock_guard lock(installMutex());
    auto& s = installed();
    if (!s) {
        s = std::make_unique<LocalAnalytics>();
    }
    return *s;
}

void Analytics::install(std::unique_ptr<AnalyticsService> service) {
    std::unique_ptr<AnalyticsService> old;
    {
        std::lock_guard lock(installMutex());
        old = std::move(installed());
        installed() = std::move(service);
    }
    if (old) {
        old->flush();
    }
}

void Analytics::logEvent(const std::string& name, const std::string& parameter, const std::string& value) {
    service().logEvent(name, parameter, value);
}

void Analytics::flush() { service().flush(); }

}  // namespace sc
