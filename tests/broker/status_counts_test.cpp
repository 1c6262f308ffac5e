// What a broker that publishes its status counts, after a scripted run of
// requests, sends and bursts, is what happened: every request by its kind,
// the bytes the port took, the bytes and bursts read into the ring.
#include "broker_fixture.h"
#include "port_poll.h"
#include "status_area.h"

#include <memory>

namespace {

const uint32_t CLIENT = 0x100;

class StatusCountsTest : public BrokerFixture {
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        status.reset(new BrokerStatusArea());
        g_statusArea = status.get();
        platform.alive = {CLIENT};
    }
    void TearDown() override
    {
        g_statusArea = nullptr;
        BrokerFixture::TearDown();
    }

    void Poll()
    {
        ::testing::internal::CaptureStdout();
        PollPort(port);
        ::testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<BrokerStatusArea> status;
};

TEST_F(StatusCountsTest, CountsAreWhatHappened)
{
    Handle(WM_BROKER_REGISTER, CLIENT, 1);
    Handle(WM_BROKER_QUERY, CLIENT, 2);
    Handle(WM_BROKER_QUERY, CLIENT, 3);
    port.writeLimits = {5};  // the port takes 5 of the first send's 8
    Handle(WM_BROKER_SEND, CLIENT, 8);
    Handle(WM_BROKER_SEND, CLIENT, 3);
    Handle(WM_BROKER_TICK, 0, 0);
    Handle(0x500, CLIENT, 0);
    Handle(WM_BROKER_CAPABILITIES, CLIENT, 0);
    port.incoming = {1, 2, 3, 4};
    Poll();
    port.incoming = std::vector<uint8_t>(20000, 7);
    Poll();  // one burst, read in two pieces
    Poll();  // nothing waits: no burst

    BrokerStatusArea copy;
    ASSERT_EQ(SnapshotResult::Whole, ReadStatusSnapshot(*status, copy));
    const BrokerCounts& counts = copy.counts;
    EXPECT_EQ(1u, counts.requests[REQUEST_REGISTER]);
    EXPECT_EQ(2u, counts.requests[REQUEST_QUERY]);
    EXPECT_EQ(2u, counts.requests[REQUEST_SEND]);
    EXPECT_EQ(1u, counts.requests[REQUEST_TICK]);
    EXPECT_EQ(1u, counts.requests[REQUEST_OTHER]);
    EXPECT_EQ(1u, counts.requests[REQUEST_CAPABILITIES]);
    EXPECT_EQ(0u, counts.requests[REQUEST_UNREGISTER]);
    EXPECT_EQ(8u, counts.bytesWritten);
    EXPECT_EQ(20004u, counts.bytesRead);
    EXPECT_EQ(2u, counts.bursts);
    EXPECT_EQ(0u, copy.header.sequence & 1u) << "every change ended";
}

}  // namespace
