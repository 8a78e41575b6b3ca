#include "front_end.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

OnvifProbeResult probe(const char *ip, const char *name = "camera")
{
    OnvifProbeResult result;
    std::memset(&result, 0, sizeof result);
    std::strcpy(result.ip, ip);
    std::strcpy(result.name, name);
    result.port = 80;
    return result;
}

std::vector<std::string> listed(FrontEnd &frontEnd)
{
    std::vector<std::string> ips;
    for (const GuiSearchResult &result : frontEnd.searchResults())
        ips.push_back(result.ip);
    return ips;
}

} // namespace

TEST(ResultList, SortedByNumericAddressWithoutDuplicates)
{
    FrontEnd frontEnd;
    for (const char *ip : {"192.168.1.20", "192.168.1.3", "192.168.1.100", "192.168.1.3", "not-an-ip", "also-not"})
        frontEnd.addSearchResult(probe(ip));
    // Addresses that are not dotted IPv4 sort as 255.255.255.255: the second is a duplicate.
    EXPECT_EQ(listed(frontEnd), (std::vector<std::string>{"192.168.1.3", "192.168.1.20", "192.168.1.100", "not-an-ip"}));
    EXPECT_EQ(frontEnd.getSearchListCount(), 4);
    // Links both ways.
    ResultNode *first = frontEnd.mResultList->head->next;
    EXPECT_EQ(first->prev, frontEnd.mResultList->head);
    EXPECT_EQ(first->next->prev, first);
}

TEST(ResultList, SearchResultsCarryTheNameAndPort)
{
    FrontEnd frontEnd;
    OnvifProbeResult result = probe("10.0.0.7", "Lobby dome");
    result.port = 8080;
    frontEnd.addSearchResult(result);
    std::vector<GuiSearchResult> results = frontEnd.searchResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].reserved, 0);
    EXPECT_EQ(results[0].port, 8080);
    EXPECT_STREQ(results[0].name, "Lobby dome");
    FrontEnd empty;
    EXPECT_TRUE(empty.searchResults().empty());
    EXPECT_EQ(empty.getSearchListCount(), 0);
}

TEST(ResultList, AFullListTakesNoFurtherCamera)
{
    FrontEnd frontEnd;
    for (int host = 0; host <= GUI_SEARCH_RESULTS_MAX; ++host) {
        std::string ip = "10.1." + std::to_string(host / 256) + "." + std::to_string(host % 256);
        frontEnd.addSearchResult(probe(ip.c_str()));
    }
    std::vector<GuiSearchResult> results = frontEnd.searchResults();
    ASSERT_EQ(results.size(), size_t(GUI_SEARCH_RESULTS_MAX));
    EXPECT_EQ(results.size() * sizeof(GuiSearchResult) + GUI_HEADER_LEN, size_t(GUI_SEARCH_REPLY_MAX_LEN));
    EXPECT_STREQ(results.back().ip, "10.1.15.255") << "the camera that came last is left out";
}
