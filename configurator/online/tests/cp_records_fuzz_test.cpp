// The readers of the CP diagnosis records under AddressSanitizer and UndefinedBehaviorSanitizer against
// hostile replies: random and truncated bytes of every length up to past the largest buffer, into the job
// list, the record stores, the connection records of every kind, the identification reply and the texts.
#include "configurator/online/CpJobTable.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(CpRecordsFuzz, HostileRepliesStayWithinTheirRecords) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 4000; ++round) {
        const std::size_t length = rng() % (round % 10 == 0 ? 10000 : 300);
        std::vector<std::uint8_t> reply(length);
        for (auto& b : reply)
            b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
        JobTable table;
        table.TakeList(reply);
        ASSERT_LE(table.count, MaxJobs);
        for (int i = 0; i < table.count; ++i)
            table.entries[static_cast<std::size_t>(i)].selected = static_cast<std::uint8_t>(rng() % 2);
        const auto addressed = table.Addressed(rng() % 2 == 0);
        const int stored = table.StoreRecords(addressed, reply);
        ASSERT_LE(static_cast<std::size_t>(stored), addressed.size());
        for (int i = 0; i < table.count; ++i) {
            const auto& s = table.entries[static_cast<std::size_t>(i)].status;
            ASSERT_LE(s.ShownData().size(), JobDataShown);
            ASSERT_LE(DataHex(s).size(), 3 * JobDataShown);
            (void)DataChars(s);
            (void)OverallJobKindText(s.JobKind());
            (void)ConnStateText(s.ConnState());
        }
        for (std::uint8_t kind = 0; kind <= 6; ++kind) {
            const auto record = ConnectionRecord::From(kind, reply);
            const auto v = ViewConnection(kind, record);
            ASSERT_LE(v.localTsapLength + v.remoteTsapLength, 16);
            ASSERT_EQ(v.localTsapHex.size(), 2u * static_cast<std::size_t>(v.localTsapLength));
            ASSERT_LE(v.name.size(), 3u * 32u);
        }
        const auto ident = ReadIdent(reply);
        ASSERT_EQ(ident.ethernet.size(), 12u);
        ASSERT_EQ(ident.serial.size(), 10u);
        (void)StatusByteText(static_cast<std::uint8_t>(rng()));
    }
}

} // namespace
