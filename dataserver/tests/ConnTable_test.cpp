/*
 * Checks the connection table, the connection list and the back-off delay without a worker or a
 * PLC. The table only points at its records, which here live on the stack, while the list takes
 * ownership of those it is given.
 */
#include "dataserver/ConnRecord.h"
#include "dataserver/ConnTable.h"

#include <gtest/gtest.h>

using namespace dataserver;

// With 16 blocks the table has 16 * 224 = 3584 entries, and (block, slot) is index block * 224 +
// slot.
TEST(ConnTable, SlotsAreTakenOnceAndOutOfRangeReadsAsFree) {
    ConnTable t;
    ConnRecord a, b;
    EXPECT_EQ(t.ConnTableSet(1, 1, {EntryTcp, &a}), -2) << "no table yet";
    t.ConnTableCreate(16);
    EXPECT_EQ(t.ConnTableSet(2, 5, {EntryTcp, &a}), 0);
    EXPECT_EQ(t.ConnTableSet(2, 5, {EntryTcp, &b}), -4);
    EXPECT_EQ(t.ConnTableGet(2, 5).record, &a);
    // 2 * 224 + 5 = 453 is the same entry as (2, 5).
    EXPECT_EQ(t.ConnTableSetIndex(2 * 224 + 5, {EntryTcp, &b}), 0) << "by index it replaces silently";
    EXPECT_EQ(t.ConnTableGet(2, 5).record, &b);

    struct Case {
        int block, slot, result;
    } sets[] = {{0, 0, -3}, {16, 0, -3}, {0, 224, -3}, {15, 223, 0}};
    // (15, 223) is index 3583, the last one; (0, 0) is refused although it lies inside the table.
    for (const auto& c : sets)
        EXPECT_EQ(t.ConnTableSet(c.block, c.slot, {EntryIpc, &a}), c.result) << c.block << "," << c.slot;
    EXPECT_EQ(t.ConnTableSet(3, 3, {EntryFree, &a}), -5);
    EXPECT_EQ(t.ConnTableSetIndex(0, {EntryTcp, &a}), -3);
    // Here -4 means past the end; from ConnTableSet it means an occupied slot.
    EXPECT_EQ(t.ConnTableSetIndex(16 * 224, {EntryTcp, &a}), -4);

    EXPECT_EQ(t.ConnTableGet(15, 223).type, EntryIpc);
    EXPECT_EQ(t.ConnTableGet(16, 0).type, EntryFree);
    EXPECT_EQ(t.ConnTableGet(3, 3).type, EntryFree);
    t.ConnTableClear();
    EXPECT_EQ(t.ConnTableGet(2, 5).type, EntryFree);
    t.ConnTableFree();
    EXPECT_EQ(t.ConnTableGet(2, 5).type, EntryFree);
}

TEST(ConnRecord, TheConnectionListFindsNamesExactly) {
    ConnContext ctx;
    auto r = std::make_unique<ConnRecord>();
    r->setName("PLC_Presse_1_mit_einem_sehr_langen_Namen");
    // The 40 characters are cut to the limit, and the last lookup below uses the 32 that remain.
    EXPECT_EQ(r->name.size(), kConnNameMax);
    ListInsert(ctx, std::move(r));
    auto s = std::make_unique<ConnRecord>();
    s->setName("Kessel");
    ConnRecord& kessel = ListInsert(ctx, std::move(s));
    EXPECT_EQ(ctx.connections.front().get(), &kessel) << "new records go to the front";
    EXPECT_EQ(FindConnection(ctx, "Kessel"), &kessel);
    EXPECT_EQ(FindConnection(ctx, "kessel"), nullptr);
    EXPECT_NE(FindConnection(ctx, "PLC_Presse_1_mit_einem_sehr_lang"), nullptr);
}

TEST(ConnRecord, TheBackoffGrowsByATenthOfASecondUpToTenSeconds) {
    struct Case {
        int failures;
        std::uint32_t ms;
    } cases[] = {{1, 100}, {2, 200}, {5, 500}, {99, 9900}, {100, 10000}, {250, 10000}};
    // 100 ms per failure: 99 give 9900, while 250 would give 25000 and are held at 10000.
    for (const auto& c : cases)
        EXPECT_EQ(BackoffDelay(c.failures), c.ms);
}
