// CP images for the scan tests, built with the converter's block store: connection blocks with a head
// record and job records whose bytes the tests choose.
#pragma once

#include "protocol/cpimage/CpImage.h"
#include "protocol/cpimage/CpRecords.h"
#include "dataserver/CpImageReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dataserver::test {

// A job record: tile offset, job number, job type (3 selects IPK), direction (129 send ... 132 write),
// priority, mode byte, and the poll period in bytes 16-17.
inline cpimage::Bytes jobRecord(std::uint8_t tile, std::uint8_t job, std::uint8_t direction,
                                std::uint8_t type = 0, std::int16_t period = 0, std::uint8_t priority = 0,
                                std::uint8_t mode = 0, bool ipPart = true) {
    cpimage::EthJobRecord j;
    j.tileOffset = tile;
    j.jobNumber = job;
    j.jobType = type;
    j.direction = direction;
    j.priority = priority;
    j.mode = mode;
    j.timeoutIpk = period;
    j.ipPart = ipPart;
    return j.encode();
}

inline cpimage::Bytes tcpHead(const std::string& name, std::array<std::uint8_t, 4> ip, std::uint16_t port) {
    cpimage::IpHeadRecord h;
    h.localPort = 2000;
    h.remoteIp = ip;
    h.remotePort = port;
    h.name = name;
    return h.encode();
}

inline cpimage::Bytes h1Head(const std::string& name) {
    cpimage::H1HeadRecord h;
    h.localTsap = {'T', 'S', 'A', 'P'};
    h.remoteTsap = {'P', 'A', 'S', 'T'};
    h.name = name;
    return h.encode();
}

class ImageBuilder {
public:
    ImageBuilder() {
        EXPECT_EQ(img_.AllocImage(cpimage::kEthernetImageSize), cpimage::kStatusOk);
        const std::string mac = "02A0B4000001";
        cpimage::Bytes station{cpimage::kTagStation, 11, 0x02, 0xA0, 0xB4, 0x00, 0x00, 0x01, 0, 0, 1};
        EXPECT_EQ(img_.InitImage(cpimage::kEthernetImageSize,
                                 cpimage::MakeImageHeader({"V1.0", "Station", "01.01.2000", "0", &mac}),
                                 station),
                  cpimage::kStatusOk);
    }
    // A connection block with its records in the given order (tag, data).
    void block(std::uint8_t kind, int number,
               const std::vector<std::pair<std::uint8_t, cpimage::Bytes>>& records) {
        cpimage::RecordCursor c = img_.NewBlock(kind, number, {});
        ASSERT_FALSE(c.empty());
        for (const auto& [tag, data] : records)
            img_.AddRecord(tag, data, c);
        img_.AddEndRecord(c);
    }
    void ipkFlag(bool on) {
        cpimage::RecordCursor c = img_.NewBlock(cpimage::kBlockSystem, 4, {});
        cpimage::SwitchesRecord s;
        s.ipkActive = on ? 1 : 0;
        img_.AddRecord(cpimage::kTagSwitches, s.encode(), c);
        img_.AddEndRecord(c);
    }
    // The image as the server maps it: 65,536 bytes.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(kServerImageSize, 0);
        auto b = img_.buffer();
        std::copy(b.begin(), b.end(), out.begin());
        return out;
    }

private:
    cpimage::CpImage img_;
};

} // namespace dataserver::test
