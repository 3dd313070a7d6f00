// The sample capture of the program folder (Demo/H1Sample.cap), opened as Qevano's File menu opens a
// capture file: it must stay a capture file that the reader takes whole and whose frame list shows an H1
// connection from its connect request to its disconnect confirm, datagrams and the frames beside it.
#include "analyzer/QevAufzeichnung.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

namespace stdfs = std::filesystem;
using namespace qevano;

TEST(SampleCapture, OpensWholeAndListsAnH1ConnectionFromConnectToDisconnect) {
    const stdfs::path sample = stdfs::path(SUITE_DIR) / "Demo" / "H1Sample.cap";
    ASSERT_TRUE(stdfs::is_regular_file(sample)) << sample << " is not in the program folder";
    platform::fs::TempDir dir;
    TQevParameter params;
    TAnzeigeFilter filter;
    TAufzeichnung capture(params, filter, dir.path());
    FrameList list;
    ASSERT_EQ(capture.LoadCapture(sample, list, {}), 0);
    ASSERT_EQ(capture.Frames(), 73); // as the README counts them
    EXPECT_EQ(list.lines().size(), static_cast<std::size_t>(capture.Frames()));
    std::set<std::string> types;
    for (const auto& line : list.lines())
        types.insert(line.cells[5]);
    // and what the hosts sent beside them, as the README tells it
    for (const char* type : {"ISO TP CR", "ISO TP CC", "ISO TP DT", "ISO TP AK", "ISO TP DR", "ISO TP DC",
                             "ISO TP DG", "UDP", "ARP", "IP-ICMP", "UNDEF"})
        EXPECT_TRUE(types.count(type)) << "no " << type << " in the sample's frame list";
}

} // namespace
