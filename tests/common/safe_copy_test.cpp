/*
 * Runs safeStrncpy over a table of sources and sizes and over null pointers, checking the returned
 * pointer and what is left in the buffer.
 */
#include "safe_strncpy.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(SafeStrncpy, BoundsTerminatesAndPads)
{
    struct Case {
        const char *source;
        uint32_t size;
        const char *expected;
    } cases[] = {
        {"abc", 8, "abc"},
        {"abcdefgh", 8, "abcdefg"}, // n characters: the first n-1 are kept
        {"abcdefghijk", 8, "abcdefg"},
        {"", 8, ""},
        {"x", 1, ""},
    };
    for (const Case &c : cases) {
        char buffer[8];
        // The Z filling exposes a missing pad byte: with "abc" and size 8, bytes 3 to 7 must all
        // have become zero.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(safeStrncpy(buffer, c.source, c.size), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.source;
        for (size_t i = std::strlen(c.expected); i < c.size; ++i)
            EXPECT_EQ(buffer[i], '\0') << c.source << " at " << i;
    }
}

TEST(SafeStrncpy, MissingPointersWriteNothing)
{
    char buffer[4] = {'a', 'b', 'c', '\0'};
    EXPECT_EQ(safeStrncpy(nullptr, "x", 4), nullptr);
    EXPECT_EQ(safeStrncpy(buffer, nullptr, 4), nullptr);
    EXPECT_STREQ(buffer, "abc");
}
