#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint8_t UNTOUCHED = 0xEE;
// The ring's size as clients know it: where every append wraps.
const int32_t RING = 409600;

class RingWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        area.reset(new SharedPortArea);
        std::memset(area.get(), UNTOUCHED, sizeof(SharedPortArea));
        g_sharedArea = area.get();
    }
    void TearDown() override { g_sharedArea = nullptr; }

    static std::vector<uint8_t> Pattern(int32_t length)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        return bytes;
    }

    // Every byte of the ring is either the pattern, placed from start on and
    // wrapping, or untouched; the fields around the ring are untouched too.
    void ExpectPlaced(const std::vector<uint8_t>& data, int32_t start)
    {
        std::vector<uint8_t> expected(RING, UNTOUCHED);
        for (size_t i = 0; i < data.size(); ++i) {
            expected[(static_cast<size_t>(start) + i) % RING] = data[i];
        }
        ASSERT_EQ(sizeof area->RingData, expected.size());
        EXPECT_EQ(0, std::memcmp(expected.data(), area->RingData, expected.size()));
        for (uint8_t byte : area->SendBuffer) {
            ASSERT_EQ(UNTOUCHED, byte);
        }
        for (uint8_t byte : area->Reserved) {
            ASSERT_EQ(UNTOUCHED, byte);
        }
    }

    std::unique_ptr<SharedPortArea> area;
};

struct AppendCase {
    int32_t writePos;
    int32_t length;
    int32_t expectedWritePos;
};

void PrintTo(const AppendCase& c, std::ostream* os)
{
    *os << "WritePos " << c.writePos << ", length " << c.length;
}

class RingAppendTest : public RingWriteTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(RingAppendTest, PlacesBytesWrapsAndReturnsStart)
{
    const AppendCase c = GetParam();
    area->WritePos = c.writePos;
    const std::vector<uint8_t> data = Pattern(c.length);

    EXPECT_EQ(c.writePos, RingWrite(data.data(), c.length));
    EXPECT_EQ(c.expectedWritePos, area->WritePos);
    ExpectPlaced(data, c.writePos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingAppendTest,
    ::testing::Values(AppendCase{0, 10240, 10240},
                      AppendCase{409000, 600, 0},  // ends exactly at the ring's end
                      AppendCase{409000, 1000, 400},
                      AppendCase{409599, 1, 0},
                      AppendCase{409599, 2, 1},
                      AppendCase{0, 0, 0},
                      AppendCase{1234, 0, 1234},
                      AppendCase{0, 409600, 0},  // a whole ring's worth comes round to its start
                      AppendCase{100, 409600, 100}));

TEST_F(RingWriteTest, WritePosOutsideTheRingCountsAsZero)
{
    const std::vector<uint8_t> data = Pattern(10);
    for (int32_t corrupt : {-1, 409600, 414600, INT_MIN, INT_MAX}) {
        SetUp();
        area->WritePos = corrupt;
        EXPECT_EQ(0, RingWrite(data.data(), 10)) << corrupt;
        EXPECT_EQ(10, area->WritePos) << corrupt;
        ExpectPlaced(data, 0);
    }
}

TEST_F(RingWriteTest, LengthOutsideTheRingWritesNothing)
{
    const std::vector<uint8_t> data = Pattern(409601);
    for (int32_t length : {-1, INT_MIN, 409601}) {
        area->WritePos = 500;
        EXPECT_EQ(500, RingWrite(data.data(), length)) << length;
        EXPECT_EQ(500, area->WritePos) << length;
        ExpectPlaced(std::vector<uint8_t>(), 0);
    }
}

// Clients built elsewhere know the block only as bytes at fixed offsets.
TEST(SharedPortAreaLayout, FieldsSitAtTheOffsetsClientsUse)
{
    std::unique_ptr<SharedPortArea> area(new SharedPortArea());
    std::memset(area.get(), 0, sizeof(SharedPortArea));
    area->Reserved[23] = 0xC1;
    area->SendFlag = 0x11223344;
    area->SendBuffer[0] = 0xA1;
    area->SendBuffer[2047] = 0xA2;
    area->RingData[0] = 0xB1;
    area->RingData[409599] = 0xB2;
    area->WritePos = 0x55667788;

    EXPECT_EQ(411680u, sizeof(SharedPortArea));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(area.get());
    const auto int32At = [raw](size_t offset) {
        int32_t value;
        std::memcpy(&value, raw + offset, sizeof value);
        return value;
    };
    EXPECT_EQ(0xC1, raw[23]);
    EXPECT_EQ(0x11223344, int32At(24));
    EXPECT_EQ(0xA1, raw[28]);
    EXPECT_EQ(0xA2, raw[2075]);
    EXPECT_EQ(0xB1, raw[2076]);
    EXPECT_EQ(0xB2, raw[411675]);
    EXPECT_EQ(0x55667788, int32At(411676));
}

TEST(SharedAreaName, CarriesThePortNumber)
{
    char name[32];
    ASSERT_TRUE(SharedAreaName(1, name, sizeof name));
    EXPECT_STREQ("TALVIREN_1_", name);
    ASSERT_TRUE(SharedAreaName(10, name, sizeof name));
    EXPECT_STREQ("TALVIREN_10_", name);
    EXPECT_FALSE(SharedAreaName(12, name, 12));  // needs 13 with its terminator
}

}  // namespace
