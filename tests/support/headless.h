#pragma once
// A headless engine for tests: no log file, a fresh data folder, seeded.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace sc::test {

inline std::filesystem::path freshTempDir(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = name;
    if (info) {
        id += std::string("_") + info->test_suite_name() + "_" + info->name();
    }
    for (char& ch : id) {
        if (ch == '/') {
            ch = '_';
        }
    }
    const auto dir = std::filesystem::path(SHELFCATS_TEST_TMP) / id;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override { startEngine(); }

    void startEngine(EngineConfig config = {}) {
        engine.reset();
        config.headless = true;
        config.logToFile = false;
        if (config.dataDir.empty()) {
            config.dataDir = freshTempDir("data");
        }
        if (config.seed == 0) {
            config.seed = 1234;
        }
        engine = std::make_unique<Engine>(config);
        scene = &SceneManager::createScene("test");
    }

    // Runs frames at the target rate for the given seconds of real time.
    void run(double seconds) { engine->advance(seconds); }
    void frames(int n) { engine->runFrames(n); }

    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
};

}  // namespace sc::test
