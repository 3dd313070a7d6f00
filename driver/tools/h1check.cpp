// h1check: reads a capture file (classic pcap) and checks every H1 TPDU in it with the transport's own
// checksum code. Prints the count of each TPDU kind and of checksums checked; exit status 1 when a
// checksum is wrong or no TPDU was found.
//
//   h1check FILE.pcap
#include "driver/Tp4Coding.h"
#include "platform/fs/fs.h"
#include "platform/process/cmdline.h"

#include <iostream>
#include <map>

using namespace harvo;

int main(int argc, char** argv) {
    std::vector<std::string> words;
    platform::cmdline::Parser args(
        "h1check", "FILE.pcap",
        "Checks every H1 TPDU of the capture file (classic pcap) with the transport's own checksum code and\n"
        "prints the count of each TPDU kind and of the checksums checked. Exit status 1 when a checksum is\n"
        "wrong or no TPDU was found, 2 when the file cannot be read.\n");
    args.Words(words, 1, 1);
    if (auto end = args.Parse(argc, argv)) return *end;
    const auto content = platform::fs::readFile(words[0]);
    if (!content) {
        std::cerr << "h1check: cannot read " << words[0] << "\n";
        return 2;
    }
    const ByteSpan file(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
    platform::bytes::Reader r(file);
    const std::uint32_t magic = r.le32();
    if (magic != 0xA1B2C3D4u && magic != 0xA1B23C4Du) {
        std::cerr << "h1check: not a little-endian pcap file\n";
        return 2;
    }
    r.seek(24);
    static const std::map<int, const char*> names{{0xE, "CR"}, {0xD, "CC"}, {0x8, "DR"}, {0xC, "DC"},
                                                  {0xF, "DT"}, {0x1, "ED"}, {0x6, "AK"}, {0x2, "EA"},
                                                  {0x7, "ER"}, {0x4, "UD"}};
    std::map<std::string, int> kinds;
    int checked = 0, bad = 0, tpdus = 0;
    while (r.remaining() >= 16) {
        r.skip(8);
        const std::uint32_t included = r.le32();
        r.skip(4);
        const ByteSpan frame = r.take(included);
        if (!r.ok()) break;
        if (frame.size() < 20 || frame[14] != 0xFE || frame[15] != 0xFE || frame[16] != 0x03 ||
            frame[17] != 0)
            continue;
        const std::size_t length = (std::size_t{frame[12]} << 8) | frame[13];
        if (length < 6 || length > frame.size() - 14) continue;
        const ByteSpan tpdu = frame.subspan(18, length - 4);
        const auto name = names.find(tpdu[1] >> 4);
        if (name == names.end()) continue;
        ++tpdus;
        ++kinds[name->second];
        // The format of a connection is not in its frames: the checksum is found in either.
        auto at = tp4_ChecksumOffset(tpdu, true);
        if (!at) at = tp4_ChecksumOffset(tpdu, false);
        if (at) {
            ++checked;
            if (!tp4_ChecksumValid(tpdu)) {
                ++bad;
                std::cerr << "h1check: bad checksum in a " << name->second << ": "
                          << platform::bytes::toHex(tpdu.first(std::min<std::size_t>(tpdu.size(), 40)))
                          << "\n";
            }
        }
    }
    for (const auto& [kind, count] : kinds)
        std::cout << kind << " " << count << "\n";
    std::cout << "checksums " << checked << " bad " << bad << "\n";
    return tpdus > 0 && bad == 0 ? 0 : 1;
}
