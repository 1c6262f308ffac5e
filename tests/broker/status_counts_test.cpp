// What a broker that publishes its status counts, after a scripted run of
// requests, sends and bursts, is what happened: every request by its kind,
// the bytes the port took, the bytes and bursts read into the ring.
#include "broker_fixture.h"
#include "client_table.h"
#include "port_poll.h"
#include "status_counting.h"

#include <memory>

namespace {

const uint32_t CLIENT = 0x100;

class StatusCountsTest : public BrokerFixture {
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        status.reset(new BrokerStatusArea());
        StartStatus(*status, 0);
        platform.alive = {CLIENT};
    }
    void TearDown() override
    {
        EndStatus();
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

// Each client's entry follows the table and counts its notifications: one
// taking them, one whose queue refuses them (stuck in push mode, then taking
// them again), one whose thread ended; removing an entry moves the later ones
// down with their counts.
TEST_F(StatusCountsTest, EveryClientsNotificationsAndStateAreCounted)
{
    const uint32_t TAKER = 0x200, REFUSER = 0x300, ENDER = 0x400;
    SetStuckClients(StuckClients::TryOncePerBurst);
    platform.alive = {CLIENT, TAKER, REFUSER, ENDER};
    for (uint32_t thread : {TAKER, REFUSER, ENDER}) {
        Handle(WM_BROKER_REGISTER, thread, thread >> 8);
    }
    platform.refusing[REFUSER] = 1816;
    platform.alive.erase(ENDER);
    platform.ended.insert(ENDER);
    platform.refusing[ENDER] = 87;
    ::testing::internal::CaptureStdout();
    BroadcastData(0, 10);
    BroadcastData(10, 10);  // the stuck one is tried once
    platform.refusing.erase(REFUSER);
    BroadcastData(20, 10);  // and takes it
    ::testing::internal::GetCapturedStdout();

    BrokerStatusArea copy;
    ASSERT_EQ(SnapshotResult::Whole, ReadStatusSnapshot(*status, copy));
    ASSERT_EQ(3u, copy.counts.clientCount);
    const ClientStatus& taker = copy.clients[0];
    EXPECT_EQ(TAKER, taker.threadId);
    EXPECT_EQ(2, taker.tag);
    EXPECT_EQ(3u, taker.posted);
    EXPECT_EQ(0u, taker.failed);
    const ClientStatus& refuser = copy.clients[1];
    EXPECT_EQ(1u, refuser.posted);
    EXPECT_EQ(2u, refuser.failed) << "one exhausted burst, one try";
    EXPECT_EQ(1816u, refuser.lastFailure);
    EXPECT_EQ(0, refuser.state) << "taking them again";
    const ClientStatus& ender = copy.clients[2];
    EXPECT_EQ(0u, ender.posted);
    EXPECT_EQ(3u, ender.failed);
    EXPECT_EQ(87u, ender.lastFailure);
    EXPECT_EQ(CLIENT_ENDED, ender.state);

    // A query meets the ended holder and drops it; the table and the status shrink alike.
    Handle(WM_BROKER_QUERY, CLIENT, 4);
    ASSERT_EQ(SnapshotResult::Whole, ReadStatusSnapshot(*status, copy));
    EXPECT_EQ(2u, copy.counts.clientCount);
    EXPECT_EQ(REFUSER, copy.clients[1].threadId);
    EXPECT_EQ(1u, copy.clients[1].posted);
}

}  // namespace
