// How every client program answers a command line that does not ask it to
// run, and the words its usage gives each exit status.
#include "program_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What was written to a file the test made.
std::string Written(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST(AnswerCommandLine, PrintsTheUsageTheVersionOrTheRefusalAndSaysTheStatus)
{
    const ProgramText program = {"a_program", "usage: a_program [OPTIONS]\n"};
    const std::string version = std::string("a_program ") + PORT_BROKER_VERSION + "\n";
    struct Case {
        bool parsed;
        Asked asked;
        bool answered;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {true, Asked::Run, false, -1, "", ""},
        {true, Asked::Help, true, EXIT_DONE, program.usage, ""},
        {true, Asked::Version, true, EXIT_DONE, version, ""},
        // A refusal wins over whatever the words read before it asked: its
        // one line, and where the usage is, not the usage itself.
        {false, Asked::Help, true, EXIT_BAD_COMMAND_LINE, "",
         "a_program: unknown option: --bogus\na_program --help shows the usage\n"},
        {false, Asked::Run, true, EXIT_BAD_COMMAND_LINE, "",
         "a_program: unknown option: --bogus\na_program --help shows the usage\n"},
    };
    for (const Case& c : cases) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(nullptr, out);
        ASSERT_NE(nullptr, err);
        int status = -1;
        EXPECT_EQ(c.answered,
                  AnswerCommandLine(program, c.parsed, c.asked, "unknown option: --bogus", out, err, status))
            << c.parsed << " " << static_cast<int>(c.asked);
        EXPECT_EQ(c.status, status) << c.parsed << " " << static_cast<int>(c.asked);
        EXPECT_EQ(c.out, Written(out)) << c.parsed << " " << static_cast<int>(c.asked);
        EXPECT_EQ(c.err, Written(err)) << c.parsed << " " << static_cast<int>(c.asked);
        std::fclose(out);
        std::fclose(err);
    }
}

// Failures of the library end a program with the status a script can act on:
// several brokers where one was meant, or a line served already, are not "no
// broker".
TEST(ExitStatusOf, EachFailureKindEndsWithItsStatus)
{
    const struct {
        ClientErrorKind kind;
        ExitStatus status;
    } cases[] = {
        {ClientErrorKind::NoBroker, EXIT_NO_BROKER},        {ClientErrorKind::BrokerGone, EXIT_NO_BROKER},
        {ClientErrorKind::Refused, EXIT_TAG_TAKEN},         {ClientErrorKind::TimedOut, EXIT_TIMED_OUT},
        {ClientErrorKind::SendBufferBusy, EXIT_SEND_BUFFER_BUSY}, {ClientErrorKind::BadArgument, EXIT_BAD_COMMAND_LINE},
        {ClientErrorKind::System, EXIT_OTHER_FAILURE},      {ClientErrorKind::BadReply, EXIT_OTHER_FAILURE},
        {ClientErrorKind::SeveralBrokers, EXIT_SEVERAL_BROKERS}, {ClientErrorKind::LineServed, EXIT_LINE_SERVED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, ExitStatusOf(c.kind)) << static_cast<int>(c.kind);
    }
}

TEST(ExitStatusLines, GiveEveryStatusWordsOfItsOwnWithinEightyColumns)
{
    const std::vector<ExitStatus> all = {EXIT_DONE,      EXIT_BAD_COMMAND_LINE, EXIT_NO_BROKER,
                                         EXIT_TAG_TAKEN, EXIT_TIMED_OUT,        EXIT_OVERRUN,
                                         EXIT_SEND_BUFFER_BUSY, EXIT_OTHER_FAILURE, EXIT_CANNOT_LISTEN,
                                         EXIT_SEVERAL_BROKERS,  EXIT_LINE_SERVED};
    std::vector<std::string> seen;
    for (const ExitStatus status : all) {
        const std::string words = ExitStatusDescription(status);
        EXPECT_FALSE(words.empty()) << status;
        EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), words)) << status << ": " << words;
        seen.push_back(words);
    }
    // Broken only between words, each line shorter than a console of 80.
    const std::string lines = ExitStatusLines(all, "stopped");
    std::string joined;
    size_t start = 0;
    for (size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', start)) {
        EXPECT_LT(end - start, 80u) << lines;
        joined += lines.substr(start, end - start) + " ";
        start = end + 1;
    }
    EXPECT_EQ(lines.size(), start) << "not ended by a line end: " << lines;
    EXPECT_EQ("exit status: 0 stopped, 1 bad command line, 2 no broker or it ended, 3 tag taken, 4 time-out, "
              "5 overrun (received bytes lost), 6 send buffer held too long, 7 other failure, "
              "8 cannot listen on the address, 9 several brokers where one was meant, 10 the port has a broker "
              "already ",
              joined);
}

}  // namespace
