#include "explore/path_list.h"
#include "platform/large_memory.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace darvick;

// Large arrays lie on 2 MiB boundaries and keep what was put in them as they grow past that size.
TEST(LargeMemory, VectorsGrowPastHugePagesIntact) {
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> v;
    for (std::uint64_t i = 0; i < 1'000'000; ++i)
        v.push_back(i * 7);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kLargePage, 0u);
    for (std::uint64_t i = 0; i < v.size(); i += 999)
        ASSERT_EQ(v[i], i * 7);
    v.clear();
    v.shrink_to_fit();
}

// A list of many megabytes keeps every line, across its small first block and the huge ones after it,
// including a line longer than a block.
TEST(LargeMemory, PathListKeepsEveryLineAcrossBlocks) {
    PathList list;
    const std::string longLine(5 << 20, 'x');
    for (int i = 0; i < 200'000; ++i) {
        list.append("/folder/", std::to_string(i));
        if (i == 100'000)
            list.append(longLine);
    }
    ASSERT_EQ(list.size(), 200'001u);
    EXPECT_EQ(list[0], "/folder/0");
    EXPECT_EQ(list[100'001], longLine);
    EXPECT_EQ(list[200'000], "/folder/199999");
    list.clear();
    EXPECT_TRUE(list.empty());
}
