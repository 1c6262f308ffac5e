#include "send_split.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<size_t, int32_t> > Split(size_t size)
{
    std::vector<std::pair<size_t, int32_t> > pieces;
    for (const SendRequest& request : SplitIntoRequests(size)) {
        pieces.emplace_back(request.offset, request.count);
    }
    return pieces;
}

TEST(SplitIntoRequests, NoRequestExceedsTheSendBuffer)
{
    typedef std::vector<std::pair<size_t, int32_t> > Pieces;
    EXPECT_EQ(Pieces(), Split(0));
    EXPECT_EQ(Pieces({{0, 1}}), Split(1));
    EXPECT_EQ(Pieces({{0, 2048}}), Split(2048));
    EXPECT_EQ(Pieces({{0, 2048}, {2048, 1}}), Split(2049));
    EXPECT_EQ(Pieces({{0, 2048}, {2048, 2048}, {4096, 904}}), Split(5000));
}

}  // namespace
