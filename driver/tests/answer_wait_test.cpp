// The answer deadline from HARVO_ANSWER_WAIT_MS: the variable can shorten it, never lengthen it, and a text
// that is no whole number of milliseconds leaves it alone.
#include "driver/harvo/AnswerWait.h"

#include <gtest/gtest.h>

TEST(HarvoAnswerWait, TheEnvironmentOnlyShortensTheDeadline) {
    struct Case {
        const char* text;
        std::uint32_t ms;
    };
    const Case cases[] = {
        {nullptr, 10000}, {"1000", 1000},    {"1", 1},           {"10000", 10000},
        {"10001", 10000}, {"600000", 10000}, {"3600000", 10000}, {"18446744073709551617", 10000},
        {"0", 10000},     {"-5", 10000},     {"", 10000},        {"abc", 10000},
        {"500ms", 10000}, {" 500", 10000},   {"+500", 10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(harvo::AnswerWaitMs(c.text), c.ms) << (c.text ? c.text : "(not set)");
}
