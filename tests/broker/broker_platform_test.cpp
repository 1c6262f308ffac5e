// The broker's own platform over the scripted system: what it logs, whom it
// counts as alive, and when the log reaches its reader. Natively only: the
// log is read back through a POSIX pipe.
#include "broker_fixture.h"
#include "broker_platform.h"
#include "client_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<uint32_t, uint8_t> > Table;

const uint32_t CLIENT = 0x100, OTHER = 0x200, ENDED = 0x300;

class BrokerPlatformTest : public BrokerFixture {
protected:
    void ExpectOneReply(uint32_t message, uint32_t wParam, uint32_t lParam)
    {
        ASSERT_EQ(1u, platform.posted.size());
        EXPECT_EQ((PostedMessage{CLIENT, message, wParam, lParam}), platform.posted[0]);
        platform.posted.clear();
    }
};

TEST_F(BrokerPlatformTest, WithoutOpenThreadEveryHolderCountsAsAliveAndTheLogSaysSo)
{
    ::testing::internal::CaptureStdout();
    SetClientPlatform(BrokerClientPlatform(FakeClientPlatform::Functions(), false));
    EXPECT_EQ("OpenThread not found: every client counts as alive\n",
              ::testing::internal::GetCapturedStdout());

    // The system would say the holder has ended, but the broker has no way to
    // ask it: the tag stays held, and no stranger takes it.
    SetTable({{ENDED, 5}});
    Handle(0x464, CLIENT, 5);
    ExpectOneReply(0x464, 0x10003, 9600);
    Handle(0x465, CLIENT, 5);
    ExpectOneReply(0x465, 0, 0);
    EXPECT_EQ((Table{{ENDED, 5}}), TableContents());
    EXPECT_TRUE(platform.livenessTests.empty());

    // Nor can it look for a thread's end: a refusal is retried as any other.
    platform.ended.insert(CLIENT);
    platform.postResults = {Refused(87), POSTED};
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(PostWithRetry(CLIENT, 0x464, 3, 9600));
    EXPECT_EQ("PostThreadMessage Error=87", ::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(platform.endLooks.empty());
}

TEST_F(BrokerPlatformTest, WithOpenThreadTheSystemDecidesSilently)
{
    ::testing::internal::CaptureStdout();
    SetClientPlatform(BrokerClientPlatform(FakeClientPlatform::Functions(), true));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());

    SetTable({{ENDED, 5}});
    Handle(0x464, CLIENT, 5);
    ExpectOneReply(0x464, 3, 9600);
    EXPECT_EQ((std::vector<uint32_t>{ENDED}), platform.livenessTests);
    EXPECT_TRUE(TableContents().empty());
}

// Standard output sent into a pipe and fully buffered, as the broker's log is
// when it goes to a pipe or a file: what the pipe holds is what a reader of
// the log has seen.
class LogPipe {
public:
    LogPipe()
    {
        std::fflush(stdout);
        int ends[2];
        if (pipe(ends) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        m_saved = dup(STDOUT_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        m_read = ends[0];
        fcntl(m_read, F_SETFL, fcntl(m_read, F_GETFL) | O_NONBLOCK);
        std::setvbuf(stdout, m_buffer, _IOFBF, sizeof m_buffer);
    }

    ~LogPipe()
    {
        std::fflush(stdout);
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        if (m_read >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            close(m_read);
        }
    }

    // Everything that has reached the reader so far.
    const std::string& Seen()
    {
        char chunk[4096];
        ssize_t got;
        while (m_read >= 0 && (got = read(m_read, chunk, sizeof chunk)) > 0) {
            m_seen.append(chunk, static_cast<size_t>(got));
        }
        return m_seen;
    }

private:
    int m_saved = -1;
    int m_read = -1;
    char m_buffer[8192];
    std::string m_seen;
};

TEST_F(BrokerPlatformTest, EveryPostComesAfterTheLinesLoggedBeforeIt)
{
    SetClientPlatform(BrokerClientPlatform(FakeClientPlatform::Functions(), true));
    SetTable({{OTHER, 1}});
    platform.postResults = {Refused(5), POSTED};
    std::vector<std::string> seenAtAttempt;
    {
        LogPipe log;
        platform.onAttempt = [&] { seenAtAttempt.push_back(log.Seen()); };
        const BrokerMessage msg = {0x464, CLIENT, 1};
        HandleMessage(msg, settings, port);
        platform.onAttempt = nullptr;
    }
    ASSERT_EQ(2u, seenAtAttempt.size());
    EXPECT_EQ("QUERY: CLIENT=100,1\n", seenAtAttempt[0]);
    // A retry, too, goes out only once the refusal before it is on the log.
    EXPECT_EQ("QUERY: CLIENT=100,1\nPostThreadMessage Error=5", seenAtAttempt[1]);
}

}  // namespace
