// Received messages of every shape (any primitive, code, result and length, lengths that lie) and images
// of every length, under AddressSanitizer and UndefinedBehaviorSanitizer: nothing is read or written
// outside the buffers.
#include "libs/dpmaster/DalvoMaster.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"

#include <fstream>
#include <random>

namespace {

// The smallest image the reader is meant to accept. Offset 10 holds 4242 low byte first (0x1092,
// so 0x92 then 0x10), and the second pair of 0x70 marks stands at that offset. All other bytes
// stay zero.
std::vector<std::uint8_t> ValidImage() {
    std::vector<std::uint8_t> f(5600, 0);
    f[0] = f[1] = 0x70;
    f[10] = 4242 & 0xFF, f[11] = 4242 >> 8;
    f[4242] = f[4243] = 0x70;
    f[4248] = 1;
    return f;
}

} // namespace

TEST(DalvoFuzz, ReceivedMessages) {
    // The fixed seed makes every run draw the same sequence, so a failure can be repeated.
    std::mt19937 rng(1234);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    int polls = 0;
    dalvo::InterfaceCalls calls;
    calls.start = [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0; };
    calls.end = [] { return 0; };
    calls.send = [&](std::uint8_t* h, const std::uint8_t*, std::uint32_t) {
        if (rng() % 10 == 0) h[6] = 1;
        return rng() % 20 == 0 ? 1 : 0;
    };
    calls.poll = [&](std::uint8_t* h, std::uint8_t* d, std::uint32_t* size) -> std::int32_t {
        ++polls;
        unsigned k = rng() % 8;
        if (k < 3) return 0;
        // A bare code from 0 to 39 leaves the header, data and size as they were passed in. It can
        // also be 1, the value that announces a message below.
        if (k == 3) return static_cast<std::int32_t>(rng() % 40);
        // A message: mostly plausible codes, with lengths that may lie about what follows.
        static constexpr std::uint8_t codes[] = {104, 105, 108, 109, 194, 19, 27, 193, 225, 0, 255};
        h[2] = 11;
        h[3] = codes[rng() % sizeof codes];
        h[4] = static_cast<std::uint8_t>(rng() % 4);
        h[6] = static_cast<std::uint8_t>(rng() % 3);
        h[7] = 0;
        // On entry the size is the room in the data buffer. The fake fills at most that much, so a
        // write outside a buffer can't come from the fake itself.
        std::uint32_t n = rng() % (*size + 1);
        for (std::uint32_t i = 0; i < n; ++i)
            d[i] = byte();
        // Half of the longer messages carry the transfer marker at bytes 6 to 9, so that segment
        // handling is reached, which purely random bytes would hardly ever do.
        if (n >= 8 && rng() % 2) {
            d[4] = 0, d[5] = 0, d[6] = 0x44, d[7] = 0x50;
            if (n >= 12) d[8] = 0x32, d[9] = 0x42, d[10] = byte(), d[11] = 0;
        }
        *size = n;
        return 1;
    };
    platform::fs::TempDir dir;
    auto path = dir.path() / "fuzz.2bf";
    {
        auto f = ValidImage();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
    }
    for (int round = 0; round < 200; ++round) {
        dalvo::Master m(calls);
        m.Open(path);
        // The caller keeps its buffer, length and state while a service runs (as the transfer window does).
        std::vector<std::uint8_t> buf(240 + rng() % 3000);
        std::uint32_t len = 0;
        std::uint8_t state = 0;
        for (int call = 0; call < 200; ++call) {
            std::uint8_t service = static_cast<std::uint8_t>(rng() % 12);
            // The length is drawn again on every call, even in the middle of a transfer, but never
            // exceeds the real buffer.
            len = static_cast<std::uint32_t>(rng() % 2 ? buf.size() : rng() % (buf.size() + 1));
            state = byte();
            bool noBuffer = rng() % 10 == 0;
            m.Execute(service, byte(), noBuffer ? nullptr : buf.data(), noBuffer ? nullptr : &len,
                      rng() % 10 ? &state : nullptr);
            EXPECT_LE(len, static_cast<std::uint32_t>(buf.size()));
        }
    }
    // The result of Open is ignored above, so this check catches a run in which nothing was ever
    // polled.
    EXPECT_GT(polls, 0);
}

TEST(DalvoFuzz, ImagesOfEveryLength) {
    std::mt19937 rng(99);
    auto base = ValidImage();
    for (int i = 0; i < 3000; ++i) {
        auto f = base;
        // Sizes run from 0 to 5999. Beyond the base's 5600 bytes the image is padded with zeros.
        f.resize(rng() % 6000);
        for (int k = 0; k < 4 && !f.empty(); ++k)
            f[rng() % f.size()] = static_cast<std::uint8_t>(rng());
        auto p = dalvo::ReadBusParameters(f);
        if (p) {
            // The last station byte is at offset 5228, so an accepted image has at least 5229
            // bytes.
            EXPECT_GT(f.size(), 5228u);
        }
    }
}
