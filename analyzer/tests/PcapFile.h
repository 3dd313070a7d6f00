// Writes frames into a pcap file (Ethernet link type) through libpcap, for replay and external checks.
#pragma once

#include "platform/bytes/bytes.h"

#include <pcap/pcap.h>

#include <filesystem>
#include <vector>

// Opens a dead capture handle just to give the dump file its Ethernet link type and 65535-byte
// snapshot length, then stamps the frames one millisecond apart. Index 1500 gets firstSecond + 1
// and 500000 microseconds. If the handle or file cannot be opened, the result is false.
inline bool WritePcap(const std::filesystem::path& file, const std::vector<platform::bytes::Bytes>& frames,
                      long firstSecond = 1700000000) {
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    if (!dead) return false;
    pcap_dumper_t* out = pcap_dump_open(dead, file.c_str());
    if (!out) {
        pcap_close(dead);
        return false;
    }
    long i = 0;
    for (const auto& f : frames) {
        pcap_pkthdr h{};
        h.ts.tv_sec = firstSecond + i / 1000;
        h.ts.tv_usec = (i % 1000) * 1000;
        h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
        pcap_dump(reinterpret_cast<u_char*>(out), &h, f.data());
        ++i;
    }
    pcap_dump_close(out);
    pcap_close(dead);
    return true;
}
