// How long the answers of a handle may wait for its client to read one: the daemon serves every handle on
// one thread, so a client that stops reading is closed rather than kept with its answers.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace harvo {

inline constexpr std::uint32_t kAnswerWaitMs = 10000;

// The deadline for the text of HARVO_ANSWER_WAIT_MS (nullptr where it is not set): a whole number of
// milliseconds from 1 to the deadline shortens it (tests wait less); any other text, and a longer time,
// leave it as it is, so that the environment never keeps a client that reads nothing any longer.
inline std::uint32_t AnswerWaitMs(const char* text) {
    if (!text || *text < '0' || *text > '9') return kAnswerWaitMs;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v == 0 || v > kAnswerWaitMs) return kAnswerWaitMs;
    return static_cast<std::uint32_t>(v);
}

} // namespace harvo
