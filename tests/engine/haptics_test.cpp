// Haptics: the record that tests read, and the rumble a controller gets.

#include <gtest/gtest.h>

#include <vector>

#include "engine/haptics_internal.h"
#include "platform/haptics.h"

namespace sc {
namespace {

// Checks the two places a haptic call shows up: the record returned by Haptics::calls(), and the
// low and high motor strengths and length handed to the callback set with detail::setRumble. Both
// outlast a single test, so the fixture empties the record around each one and removes the
// callback afterwards.
struct Rumbled {
    float low, high;
    double seconds;
};

class HapticsTest : public ::testing::Test {
protected:
    void SetUp() override { Haptics::clearCalls(); }
    void TearDown() override {
        // The callback captures a vector local to the test by reference, so it must not stay set
        // once the test body has ended.
        detail::setRumble(nullptr);
        Haptics::clearCalls();
    }
};

TEST_F(HapticsTest, WithoutAControllerCallsAreOnlyRecorded) {
    Haptics::playEmphasis(0.5f, 0.0f);
    Haptics::playConstant(0.5f, 0.0f, 0.3f);
    ASSERT_EQ(Haptics::calls().size(), 2u);
    EXPECT_EQ(Haptics::calls()[0].kind, "emphasis");
    EXPECT_EQ(Haptics::calls()[1].kind, "constant");
    EXPECT_FLOAT_EQ(Haptics::calls()[1].seconds, 0.3f);
}

TEST_F(HapticsTest, AControllerRumblesItsMotorsByFrequencyForTheCallsLength) {
    std::vector<Rumbled> got;
    detail::setRumble([&](float low, float high, double s) { got.push_back({low, high, s}); });
    Haptics::playEmphasis(0.5f, 0.0f);
    Haptics::playConstant(0.5f, 0.0f, 0.3f);
    Haptics::playConstant(0.8f, 0.25f, 1.0f);
    Haptics::playConstant(2.0f, 1.0f, 0.5f);  // amplitude beyond 1 is full strength
    Haptics::playConstant(0.5f, 0.0f, 0.0f);  // nothing to play
    // Five calls but four rumbles: the one of zero length never reaches the motors.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FLOAT_EQ(got[0].low, 0.5f);
    EXPECT_FLOAT_EQ(got[0].high, 0.0f);
    EXPECT_DOUBLE_EQ(got[0].seconds, detail::EMPHASIS_SECONDS);
    EXPECT_NEAR(got[1].seconds, 0.3, 1e-6);
    // Frequency splits the amplitude between the motors: 0.8 * (1 - 0.25) = 0.6 low and 0.8 * 0.25
    // = 0.2 high.
    EXPECT_FLOAT_EQ(got[2].low, 0.6f);
    EXPECT_FLOAT_EQ(got[2].high, 0.2f);
    EXPECT_FLOAT_EQ(got[3].low, 0.0f);
    EXPECT_FLOAT_EQ(got[3].high, 1.0f);
    EXPECT_EQ(Haptics::calls().size(), 5u) << "every call is recorded";
}

TEST_F(HapticsTest, TheRecordStaysBoundedAndKeepsTheNewestCalls) {
    for (int i = 0; i < 10000; ++i) {
        Haptics::playConstant(0.5f, 0.0f, static_cast<float>(i));
    }
    EXPECT_LE(Haptics::calls().size(), detail::HAPTIC_RECORD_LIMIT);
    EXPECT_GE(Haptics::calls().size(), detail::HAPTIC_RECORD_LIMIT / 2);
    // Each call's length is its loop index, so the last entry shows that the newest call was kept.
    EXPECT_FLOAT_EQ(Haptics::calls().back().seconds, 9999.0f);
}

}  // namespace
}  // namespace sc
