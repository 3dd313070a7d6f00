// Live capture through the capture library on the loopback interface: datagrams sent to 127.0.0.1 come
// back from the polls as frame slots. Skips where this process may not open a capture.
#include "outside/qevdll/include/qevdll.h"
#include "platform/bytes/bytes.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace bytes = platform::bytes;

namespace {
// A poll block is 44 header bytes followed by the slots, so 44 + 10 * 256 = 2604 bytes here. Each
// slot gives its first 32 bytes to its own header, which leaves 224 for the frame.
constexpr std::uint32_t SlotSize = 256;
constexpr std::uint32_t Frames = 10;

// The first field holds the block's size less the four bytes of that field: 136 for these 140
// bytes. The other blocks of this test follow the same rule.
bytes::Bytes filterBlock() {
    bytes::Writer w(bytes::Bytes(140, 0));
    w.putLe32(0, 136);
    w.putLe32(4, 11);
    w.putLe32(8, 1000);
    w.putLe32(12, SlotSize);
    w.putLe16(16, 1); // any station on both sides
    w.putLe16(78, 1);
    return w.take();
}
} // namespace

TEST(LiveCapture, DatagramsOnLoopbackArriveInThePollBlock) {
    platform::fs::TempDir dir;
    std::ofstream(dir.path() / "qevdll.ini") << "[Capture]\nInterface=lo\n";
    setenv("QEVDLL_INI", (dir.path() / "qevdll.ini").c_str(), 1);
    auto lib = platform::dynlib::Library::load(SUITE_DIR, "qevdll.dll");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto open = lib.bind<QevDriverOpenFn>("qev_DriverOpen");
    auto close = lib.bind<QevDriverCloseFn>("qev_DriverClose");
    auto entry = lib.bind<QevDriverEntryFn>("qev_DriverEntry");
    ASSERT_TRUE(open && close && entry);

    bytes::Bytes block(Frames * SlotSize + 44, 0);
    EXPECT_EQ(entry(QEV_POLL, 0, block.data()), QEV_NOT_OPEN);
    const std::uint16_t opened = open();
    // Cleared before the skip and the assertion below, so that neither exit leaves the variable
    // set for other tests in this process.
    unsetenv("QEVDLL_INI");
    if (opened == QEV_NOT_PERMITTED || opened == QEV_NO_SOURCE)
        GTEST_SKIP() << "no live capture on lo here (status " << opened << "): needs CAP_NET_RAW";
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(entry(QEV_POLL, 0, block.data()), QEV_NOT_STARTED);
    bytes::Bytes small(40, 0);
    bytes::Writer(small).putLe32(0, 36);
    EXPECT_EQ(entry(QEV_FILTER, 0, small.data()), QEV_BAD_BLOCK); // a block too small for the filter
    bytes::Bytes filter = filterBlock();
    ASSERT_EQ(entry(QEV_FILTER, 0, filter.data()), 0);
    ASSERT_EQ(entry(QEV_START, 0, block.data()), 0);

    // A datagram with a marker to 127.0.0.1, sent to a port nobody listens on.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(47111);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string marker = "qevdll-live-capture-marker";
    bool seen = false;
    // Capture runs beside the sender and a frame may show up late, so each of up to 200 sends is
    // followed by up to 50 polls. Both loops end at the first match.
    for (int round = 0; round < 200 && !seen; ++round) {
        ASSERT_GT(sendto(s, marker.data(), marker.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        for (int polls = 0; polls < 50 && !seen; ++polls) {
            // The header is written anew for each poll because the field at offset 4 works both
            // ways: it offers the number of slots and comes back as the number delivered. Moving
            // the block into the writer and out again avoids a copy.
            bytes::Writer w(std::move(block));
            w.putLe32(0, Frames * SlotSize + 40);
            w.putLe32(4, Frames);
            block = w.take();
            ASSERT_EQ(entry(QEV_POLL, 0, block.data()), 0);
            const std::uint32_t delivered = *bytes::le32At(block, 4);
            ASSERT_LE(delivered, Frames);
            for (std::uint32_t i = 0; i < delivered; ++i) {
                // Slot 2, for example, starts at 44 + 2 * 256 = 556.
                const bytes::ByteSpan slot = bytes::ByteSpan(block).subspan(44 + i * SlotSize, SlotSize);
                const std::uint32_t length = *bytes::le32At(slot, 4);
                // Must hold before the string is built, since the frame is read from offset 32 for
                // this many bytes and may not run out of its slot.
                ASSERT_LE(length, SlotSize - 32);
                const std::string frame(reinterpret_cast<const char*>(slot.data() + 32), length);
                // Searched for, not compared: protocol headers precede the payload, and other
                // loopback traffic may fill slots too.
                if (frame.find(marker) != std::string::npos) {
                    seen = true;
                    EXPECT_LT(*bytes::le16At(slot, 22), 24); // hour of reception
                }
            }
            if (delivered == 0) std::this_thread::yield();
        }
    }
    ::close(s);
    EXPECT_TRUE(seen);
    EXPECT_EQ(entry(QEV_STOP, 0, block.data()), 0);
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(close(), QEV_NOT_OPEN);
}
