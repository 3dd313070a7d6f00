/*
 * Takes one table through adding, removing and adding again, to check that a removed id stays dead
 * while later records get ids of their own.
 */
#include "platform/handles/HandleTable.h"

#include <gtest/gtest.h>

#include <string>

using platform::handles::HandleTable;

TEST(HandleTable, AStaleIdFindsNothingAndIsNotGivenOutAgain) {
    HandleTable<std::string> table;
    const std::uint32_t first = table.add(std::make_unique<std::string>("first"));
    const std::uint32_t second = table.add(std::make_unique<std::string>("second"));
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(table.get(first), nullptr);
    EXPECT_EQ(*table.get(first), "first");

    EXPECT_TRUE(table.remove(first));
    EXPECT_FALSE(table.remove(first));
    EXPECT_EQ(table.get(first), nullptr);
    const std::uint32_t third = table.add(std::make_unique<std::string>("third"));
    EXPECT_NE(third, first); // the freed id stays unused, so a caller holding it finds nothing
    EXPECT_EQ(table.get(first), nullptr);
    EXPECT_EQ(table.get(0), nullptr);
    // "second" and "third" remain.
    EXPECT_EQ(table.size(), 2u);
}
