// h1check on a capture as tools leave it: a pcap file of three records (two H1 data TPDUs and an IP frame
// between them) cut at every length. A cut at a record's end is a whole, shorter capture and is checked;
// a cut anywhere else is named with the record it falls in and ends with status 2, never passed as whole.
#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::bytes::Bytes;

// An 802.3 frame to a multicast station: LLC FE FE 03, the inactive network layer, a DT TPDU (normal
// format, EOT) and its data; padded to the Ethernet minimum.
Bytes h1Data(std::uint8_t first) {
    Bytes f = {0x09, 0x00, 0x06, 0x01, 0xFF, 0xEF, 0x08, 0x00, 0x06, 0x01, 0x02, 0x03};
    const Bytes tpdu = {0x02, 0xF0, 0x80, first, 0x42, 0x43};
    const std::size_t length = 4 + tpdu.size();
    f.push_back(static_cast<std::uint8_t>(length >> 8));
    f.push_back(static_cast<std::uint8_t>(length));
    f.insert(f.end(), {0xFE, 0xFE, 0x03, 0x00});
    f.insert(f.end(), tpdu.begin(), tpdu.end());
    f.resize(60, 0);
    return f;
}

// An Ethernet II frame of IPv4: no H1 TPDU.
Bytes ipFrame() {
    Bytes f = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, 0x08, 0x00, 0x45, 0x00};
    f.resize(74, 0x11);
    return f;
}

void le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Checked {
    int status;
    std::string out, err;
};

Checked h1check(const fs::path& file, const fs::path& dir) {
    const std::string command = std::string(SUITE_BINARY_DIR) + "/tests/h1check '" + file.string() + "' >'" +
                                (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, platform::fs::readFile(dir / "out").value_or(""),
            platform::fs::readFile(dir / "err").value_or("")};
}

TEST(H1Check, ACaptureCutInsideARecordIsNamedAtEveryLength) {
    platform::fs::TempDir dir{"h1check"};
    Bytes pcap;
    // The file header: magic, version 2.4, zone, accuracy, snap length, link type 1 (Ethernet).
    for (std::uint32_t v : {0xA1B2C3D4u, 0x00040002u, 0u, 0u, 65535u, 1u})
        le32(pcap, v);
    std::vector<std::size_t> ends = {pcap.size()}; // where a whole capture may end
    for (const Bytes& frame : {h1Data(1), ipFrame(), h1Data(2)}) {
        for (std::uint32_t v :
             {1000u, 0u, static_cast<std::uint32_t>(frame.size()), static_cast<std::uint32_t>(frame.size())})
            le32(pcap, v);
        pcap.insert(pcap.end(), frame.begin(), frame.end());
        ends.push_back(pcap.size());
    }
    const fs::path file = dir.path() / "cut.pcap";
    int cutInside = 0;
    for (std::size_t n = 0; n <= pcap.size(); ++n) {
        SCOPED_TRACE("the first " + std::to_string(n) + " bytes");
        ASSERT_TRUE(platform::fs::atomicReplace(file, std::string(pcap.begin(), pcap.begin() + n)));
        const Checked r = h1check(file, dir.path());
        const auto whole = std::find(ends.begin(), ends.end(), n);
        if (n < 4) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "h1check: " + file.string() + " is not a little-endian pcap file\n");
        } else if (n < 24) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "h1check: " + file.string() + " is cut inside its file header (" +
                                 std::to_string(n) + " of 24 bytes)\n");
        } else if (whole != ends.end()) {
            const int records = static_cast<int>(whole - ends.begin());
            const int data = records == 0 ? 0 : records < 3 ? 1 : 2;
            EXPECT_EQ(r.status, data > 0 ? 0 : 1) << r.err;
            EXPECT_EQ(r.out, (data > 0 ? "DT " + std::to_string(data) + "\n" : std::string()) +
                                 "checksums 0 bad 0\n");
            EXPECT_EQ(r.err, data > 0 ? "" : "h1check: no H1 TPDU in " + file.string() + "\n");
        } else {
            ++cutInside;
            const int record = static_cast<int>(std::upper_bound(ends.begin(), ends.end(), n) - ends.begin());
            EXPECT_EQ(r.status, 2) << r.out;
            EXPECT_EQ(r.err.rfind("h1check: " + file.string() + " is cut inside ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("record " + std::to_string(record) + " "), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(cutInside, static_cast<int>(pcap.size() - 24 - 3));

    // A capture of another link type is named, not read as Ethernet.
    Bytes cooked = pcap;
    cooked[20] = 113;
    ASSERT_TRUE(platform::fs::atomicReplace(file, std::string(cooked.begin(), cooked.end())));
    const Checked r = h1check(file, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "h1check: " + file.string() + " holds frames of link type 113, not Ethernet (1)\n");
}

// A capture that cannot be read at all, in every way a path can fail: named with the system's reason, and
// status 2, nothing on standard output.
TEST(H1Check, ACaptureThatCannotBeReadIsNamedWithItsReason) {
    platform::fs::TempDir dir{"h1check"};
    const fs::path plain = dir.path() / "plain.pcap";
    ASSERT_TRUE(platform::fs::atomicReplace(plain, "x"));
    fs::create_directory(dir.path() / "folder.pcap");
    fs::create_symlink(dir.path() / "nowhere.pcap", dir.path() / "dangling.pcap");
    fs::create_symlink(dir.path() / "loop.pcap", dir.path() / "loop.pcap");
    struct Case {
        fs::path path;
        int error;
    } cases[] = {
        {dir.path() / "missing.pcap", ENOENT},
        {dir.path() / "no-folder" / "c.pcap", ENOENT},
        {dir.path() / "folder.pcap", EISDIR},
        {dir.path() / "dangling.pcap", ENOENT},
        {dir.path() / "loop.pcap", ELOOP},
        {plain / "c.pcap", ENOTDIR},
        {dir.path() / (std::string(300, 'c') + ".pcap"), ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const Checked r = h1check(c.path, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "h1check: cannot read " + c.path.string() + ": " + std::strerror(c.error) + "\n");
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
