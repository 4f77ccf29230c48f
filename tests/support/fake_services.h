#pragma once
// Fake hosted services for tests: they implement the real interfaces, keep
// what they were asked, and can answer at once, late, with a failure, or
// never.
//
//   auto db = std::make_shared<FakeDatabase>();
//   engine->services().database = db;
//   db->writeMode = FakeMode::Never;   // every write from now on hangs

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/analytics.h"
#include "platform/database.h"
#include "platform/games_service.h"
#include "platform/refusal.h"
#include "platform/review.h"
#include "platform/routine.h"
#include "services/memory_database.h"

namespace sc::test {

enum class FakeMode {
    Immediate,  // answered at once
    Delay,      // answered after delaySeconds of real time
    Hold,       // kept until release()
    Fail,       // answered at once with a failure; nothing changes
    Refuse,     // answered at once with a refusal for good; nothing changes
    Never,      // never answered; nothing changes
};

class FakeDatabase : public Database::Service {
public:
    struct Write {
        std::string path;  // slash-separated, from the root
        Json value;
    };

    FakeMode writeMode = FakeMode::Immediate;
    // Writes under these paths' first keys are refused for good, whatever the mode.
    std::set<std::string> refusedOwners;
    FakeMode readMode = FakeMode::Immediate;
    double delaySeconds = 1.0;

    // Every write asked for, in order, whatever became of it.
    std::vector<Write> writes;
    // The writes the database acknowledged, in order.
    std::vector<Write> acknowledged;
    int reads = 0;

    // The tree the fake keeps; tests fill it and look into it.
    services::MemoryDatabase store;

    Completion<Status> setValue(const Database::Path& path, Json value) override {
        writes.push_back({Database::toText(path), value});
        Completion<Status> done;
        Write w{Database::toText(path), value};
        auto apply = [this, done, path, value, w] {
            Status s = store.set(path, value);
            if (s) {
                acknowledged.push_back(w);
            }
            done.set(s);
        };
        if (!path.empty() && refusedOwners.count(path[0])) {
            done.set(refusedForGood("database: the fake refuses writes under " + path[0]));
            return done;
        }
        answer(
            writeMode, std::move(apply),
            [done] { done.set(Status::error("database: the fake failed the write")); },
            [done] { done.set(refusedForGood("database: the fake refused the write")); });
        return done;
    }

    Completion<Result<Database::DataSnapshot>> read(const Database::Path& path,
                                                    const Database::QueryOrder& query) override {
        ++reads;
        Completion<Result<Database::DataSnapshot>> done;
        answer(
            readMode, [this, done, path, query] { done.set(store.get(path, query)); },
            [done] {
                done.set(Result<Database::DataSnapshot>(Error{"database: the fake failed the read"}));
            });
        return done;
    }

    Completion<Result<std::int64_t>> countAfter(const Database::Path& path, const Database::QueryOrder& query,
                                                const std::string& key) override {
        Completion<Result<std::int64_t>> done;
        answer(
            readMode,
            [this, done, path, query, key] { done.set(Result<std::int64_t>(store.count(path, query, key))); },
            [done] { done.set(Result<std::int64_t>(Error{"database: the fake failed the count"})); });
        return done;
    }

    // Answers every held operation, in the order they were asked.
    void release() {
        auto held = std::move(held_);
        held_.clear();
        for (auto& f : held) {
            f();
        }
    }
    std::size_t heldCount() const { return held_.size(); }

    // Sets a value in the store directly, as another player's game would.
    void put(const std::string& slashPath, Json value) {
        Database::Path path;
        std::size_t start = 0;
        while (start <= slashPath.size()) {
            const auto end = slashPath.find('/', start);
            path.push_back(
                slashPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        store.set(path, std::move(value));
    }

private:
    static Routine later(double seconds, std::function<void()> f) {
        co_await waitRealtime(seconds);
        f();
    }

    void answer(FakeMode mode, std::function<void()> ok, std::function<void()> fail,
                std::function<void()> refuse = nullptr) {
        switch (mode) {
            case FakeMode::Immediate: ok(); break;
            case FakeMode::Delay: startBackgroundRoutine(later(delaySeconds, std::move(ok))); break;
            case FakeMode::Hold: held_.push_back(std::move(ok)); break;
            case FakeMode::Fail: fail(); break;
            case FakeMode::Refuse: refuse ? refuse() : fail(); break;
            case FakeMode::Never: break;
        }
    }

    std::vector<std::function<void()>> held_;
};

class FakeGamesService : public GamesService::Service {
public:
    bool signedIn = false;
    bool signInSucceeds = true;
    std::string id = "player-one";
    std::string name = "One";
    int activations = 0;
    int signIns = 0;

    void activate() override { ++activations; }
    bool isSignedIn() const override { return signedIn; }
    std::string playerId() const override { return signedIn ? id : std::string(); }
    std::string playerName() const override { return signedIn ? name : std::string(); }
    Completion<bool> signIn() override {
        ++signIns;
        signedIn = signInSucceeds;
        Completion<bool> done;
        done.set(signInSucceeds);
        return done;
    }
    Status setPlayerName(const std::string& n) override {
        name = n;
        return Status::ok();
    }
};

class FakeReviewFlow : public ReviewFlow::Service {
public:
    int errorCode = 0;
    int requests = 0;
    std::vector<std::string> launched;  // the information of each launch

    Completion<ReviewFlow::ReviewInfo> requestReviewInfo() override {
        ++requests;
        Completion<ReviewFlow::ReviewInfo> done;
        done.set({errorCode, errorCode == 0 ? "review-info" : ""});
        return done;
    }
    void launchReviewFlow(const ReviewFlow::ReviewInfo& info) override { launched.push_back(info.info); }
};

class FakeAnalytics : public AnalyticsService {
public:
    struct Entry {
        std::string name;
        std::string parameter;
        std::string value;
    };
    std::vector<Entry> events;
    void logEvent(const std::string& name, const std::string& parameter, const std::string& value) override {
        events.push_back({name, parameter, value});
    }
    void flush() override {}
};

}  // namespace sc::test
