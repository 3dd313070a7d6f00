// A host for the CP request server in tests: an image area, a connection table of a few entries with
// status records that count trace events, and a record of every rebuild.
#pragma once

#include "dataserver/cpserver/CpServer.h"
#include "platform/bytes/bytes.h"

#include <functional>
#include <map>
#include <mutex>
#include <vector>

class FakeCpHost : public cponline::CpServerHost {
public:
    FakeCpHost() : image(cponline::kImageAreaSize, 0) {}

    // A minimal valid image: validity word, used length and a station name in the header.
    static platform::bytes::Bytes MakeImage(std::uint16_t used, const char* station, std::uint8_t fill) {
        platform::bytes::Writer w;
        w.zeros(used);
        for (std::size_t i = 1024; i < used; ++i)
            w.putU8(i, static_cast<std::uint8_t>(fill + i));
        w.putLe32(192, 0xA5A5A5A5);
        w.putLe16(197, used);
        for (int i = 0; i < 19; ++i)
            w.putU8(41 + i, ' ');
        for (int i = 0; station[i] && i < 19; ++i)
            w.putU8(41 + i, static_cast<std::uint8_t>(station[i]));
        return w.take();
    }
    void Store(const platform::bytes::Bytes& b) { std::copy(b.begin(), b.end(), image.begin()); }

    std::span<std::uint8_t> ImageArea() override { return image; }
    bool CheckImage() override { return *platform::bytes::le32At(image, 192) == 0xA5A5A5A5; }
    void InvalidateImage() override { std::fill(image.begin() + 192, image.begin() + 196, 0x5A); }
    void RebuildConnections() override {
        std::lock_guard lock(m);
        ++rebuilds;
    }
    int EntryType(std::uint8_t block, std::uint8_t slot) override {
        std::lock_guard lock(m);
        auto it = table.find({block, slot});
        return it == table.end() ? 0 : it->second.type;
    }
    bool StatusRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t, 46> out) override {
        if (onStatusRecord) onStatusRecord(block, slot);
        std::lock_guard lock(m);
        auto it = table.find({block, slot});
        if (it == table.end()) return false;
        platform::bytes::Writer w;
        w.le16(it->second.events).le16(0x1003).le16(0).le16(static_cast<std::uint16_t>(it->second.type));
        w.le16(33).le16(0).le16(2).u8(block).u8(slot);
        std::copy(w.bytes().begin(), w.bytes().end(), out.begin());
        it->second.events = 0;
        return true;
    }
    bool TraceRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t> out) override {
        std::lock_guard lock(m);
        if (!table.count({block, slot})) return false;
        std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(block * 16 + slot));
        return true;
    }
    void Add(std::uint8_t block, std::uint8_t slot, int type) {
        std::lock_guard lock(m);
        table[{block, slot}] = Entry{type, 0};
    }
    void Event(std::uint8_t block, std::uint8_t slot) {
        std::lock_guard lock(m);
        table[{block, slot}].events++;
    }

    std::vector<std::uint8_t> image;
    int rebuilds = 0;
    // Called on the server thread for every status record asked for (set before the server starts).
    std::function<void(std::uint8_t block, std::uint8_t slot)> onStatusRecord;

private:
    struct Entry {
        int type;
        std::uint16_t events;
    };
    std::mutex m; // guards table and rebuilds (the server and worker threads read them)
    std::map<std::pair<std::uint8_t, std::uint8_t>, Entry> table;
};
