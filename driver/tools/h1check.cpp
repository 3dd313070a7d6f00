// h1check: reads a capture file (classic pcap) and checks every H1 TPDU in it with the transport's own
// checksum code. Prints the count of each TPDU kind and of checksums checked; exit status 1 when a
// checksum is wrong or no TPDU was found, 2 when the file cannot be read whole (or at all: the file and
// the system's reason are named).
//
//   h1check FILE.pcap
#include "driver/Tp4Coding.h"
#include "platform/process/cmdline.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace harvo;

namespace {

// The whole file; nothing where it cannot be opened or read, with the system's reason in `why` ("No such
// file or directory", "Is a directory", "Permission denied" ...).
std::optional<std::string> ReadCapture(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string content;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    platform::cmdline::Parser args(
        "h1check", "FILE.pcap",
        "Checks every H1 TPDU of the capture file (classic pcap) with the transport's own checksum code and\n"
        "prints the count of each TPDU kind and of the checksums checked. Exit status 1 when a checksum is\n"
        "wrong or no TPDU was found, 2 when the file cannot be read (named with the reason) or is not\n"
        "whole (cut inside a record, or of a link type other than Ethernet).\n");
    args.Words(words, 1, 1);
    if (auto end = args.Parse(argc, argv)) return *end;
    std::string why;
    const auto content = ReadCapture(words[0], why);
    if (!content) {
        std::cerr << "h1check: cannot read " << words[0] << ": " << why << "\n";
        return 2;
    }
    const ByteSpan file(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
    const std::string& name = words[0];
    platform::bytes::Reader r(file);
    const std::uint32_t magic = r.le32();
    if (!r.ok() || (magic != 0xA1B2C3D4u && magic != 0xA1B23C4Du)) {
        std::cerr << "h1check: " << name << " is not a little-endian pcap file\n";
        return 2;
    }
    if (file.size() < 24) {
        std::cerr << "h1check: " << name << " is cut inside its file header (" << file.size()
                  << " of 24 bytes)\n";
        return 2;
    }
    r.seek(20);
    if (const std::uint32_t link = r.le32(); link != 1) {
        std::cerr << "h1check: " << name << " holds frames of link type " << link << ", not Ethernet (1)\n";
        return 2;
    }
    static const std::map<int, const char*> names{{0xE, "CR"}, {0xD, "CC"}, {0x8, "DR"}, {0xC, "DC"},
                                                  {0xF, "DT"}, {0x1, "ED"}, {0x6, "AK"}, {0x2, "EA"},
                                                  {0x7, "ER"}, {0x4, "UD"}};
    std::map<std::string, int> kinds;
    int checked = 0, bad = 0, tpdus = 0;
    // A capture cut inside a record (a capture that was not ended, a copy cut short) is named, not taken
    // for a whole one: the TPDUs after the cut are unchecked.
    for (std::size_t record = 1; r.remaining() > 0; ++record) {
        const std::size_t at = r.pos();
        if (r.remaining() < 16) {
            std::cerr << "h1check: " << name << " is cut inside the header of record " << record
                      << " (at byte " << at << ", " << r.remaining() << " of 16 bytes)\n";
            return 2;
        }
        r.skip(8);
        const std::uint32_t included = r.le32();
        r.skip(4);
        if (included > r.remaining()) {
            std::cerr << "h1check: " << name << " is cut inside record " << record << " (at byte " << at
                      << ", " << r.remaining() << " of its " << included << " frame bytes)\n";
            return 2;
        }
        const ByteSpan frame = r.take(included);
        if (frame.size() < 20 || frame[14] != 0xFE || frame[15] != 0xFE || frame[16] != 0x03 ||
            frame[17] != 0)
            continue;
        const std::size_t length = (std::size_t{frame[12]} << 8) | frame[13];
        if (length < 6 || length > frame.size() - 14) continue;
        const ByteSpan tpdu = frame.subspan(18, length - 4);
        const auto kind = names.find(tpdu[1] >> 4);
        if (kind == names.end()) continue;
        ++tpdus;
        ++kinds[kind->second];
        // The format of a connection is not in its frames: the checksum is found in either.
        auto sum = tp4_ChecksumOffset(tpdu, true);
        if (!sum) sum = tp4_ChecksumOffset(tpdu, false);
        if (sum) {
            ++checked;
            if (!tp4_ChecksumValid(tpdu)) {
                ++bad;
                std::cerr << "h1check: bad checksum in a " << kind->second << ": "
                          << platform::bytes::toHex(tpdu.first(std::min<std::size_t>(tpdu.size(), 40)))
                          << "\n";
            }
        }
    }
    if (tpdus == 0) std::cerr << "h1check: no H1 TPDU in " << name << "\n";
    for (const auto& [kind, count] : kinds)
        std::cout << kind << " " << count << "\n";
    std::cout << "checksums " << checked << " bad " << bad << "\n";
    return tpdus > 0 && bad == 0 ? 0 : 1;
}
