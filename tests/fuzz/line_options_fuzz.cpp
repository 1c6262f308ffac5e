// Reads arbitrary words as the broker's command line, and checks what it
// makes of them against the rules rather than against itself.
//
// The input is the words, each ended by a zero byte (the last one by the
// input's end), handed to the broker's reader as its arguments after the
// program name: anything a user or a starting program can put there.
//
// Checks: settings read without complaint are settings a port can hold, and
// the words that describe them (LineOptionWords, each setting's own name)
// read back to the same settings; values read alike in any case; a word that
// names a line option and fails says which word and what it takes, a word
// that is no line option touches nothing, and a refused line names the first
// bad word or the reason the settings cannot go together; the port name and
// baud rate are the first two other words, the rate read as the C library's
// strtoll reads it, held to 32 bits. The sanitizers catch any access outside
// a buffer.
#include "command_line.h"
#include "port_settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const LINE_OPTION_NAMES[] = {"--parity", "--data-bits", "--stop-bits", "--flow",
                                         "--dtr",    "--rts",       "--line"};

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "line_options_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::vector<std::string> Words(const uint8_t* data, size_t size)
{
    std::vector<std::string> words;
    if (size == 0) {
        return words;
    }
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    return words;
}

bool IsOption(const std::string& word) { return word.compare(0, 2, "--") == 0; }

bool NamesLineOption(const std::string& word)
{
    const std::string name = word.substr(0, word.find('='));
    for (const char* option : LINE_OPTION_NAMES) {
        if (name == option) {
            return true;
        }
    }
    return false;
}

CommandLine Parse(const std::vector<std::string>& words)
{
    std::vector<const char*> argv = {"port_broker"};
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The word with its value (after the first '=') in upper or lower case.
std::string ValueCased(const std::string& word, bool upper)
{
    std::string cased = word;
    const size_t equals = word.find('=');
    for (size_t i = equals == std::string::npos ? cased.size() : equals + 1; i < cased.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cased[i]);
        cased[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    return cased;
}

// One word on its own, from settings: what it changes, and what it says when
// it changes nothing.
void CheckWord(const std::string& word, const PortSettings& from)
{
    PortSettings settings = from;
    std::string error;
    const LineOptionResult result = TakeLineOption(word, settings, error);
    if (result != LineOptionResult::NotALineOption && !NamesLineOption(word)) {
        Fail("a word that names no line option was taken as one", word);
    }
    switch (result) {
    case LineOptionResult::NotALineOption:
        if (NamesLineOption(word)) {
            Fail("a line option was not taken as one", word);
        }
        if (settings != from || !error.empty()) {
            Fail("a word that is no line option changed something", word);
        }
        return;
    case LineOptionResult::Malformed:
        if (settings != from) {
            Fail("a refused word changed the settings", word);
        }
        if (error.compare(0, word.size() + 2, word + ": ") != 0 ||
            error.find(word.substr(0, word.find('=')) + "= takes ", word.size()) == std::string::npos) {
            Fail("a refused word's error does not name it and what it takes", error);
        }
        break;
    case LineOptionResult::Taken: {
        PortSettings again = settings;
        std::string ignored;
        if (TakeLineOption(word, again, ignored) != LineOptionResult::Taken || again != settings) {
            Fail("a word taken twice did not give the same settings", word);
        }
        break;
    }
    }
    for (const bool upper : {false, true}) {
        PortSettings cased = from;
        std::string casedError;
        const LineOptionResult casedResult = TakeLineOption(ValueCased(word, upper), cased, casedError);
        if (casedResult != result || cased != settings) {
            Fail("a value read otherwise in another case", word);
        }
    }
}

// The settings through each one's own name, as the options take them.
void CheckNamesReadBack(const PortSettings& settings)
{
    std::vector<std::string> words = {std::string("--parity=") + ParityName(settings.parity),
                                      "--data-bits=" + std::to_string(settings.dataBits),
                                      std::string("--stop-bits=") + StopBitsName(settings.stopBits),
                                      std::string("--flow=") + FlowControlName(settings.flow),
                                      "--line=" + FramingText(settings)};
    if (settings.dtr != ControlLine::Driver) {
        words.push_back(std::string("--dtr=") + ControlLineName(settings.dtr));
    }
    if (settings.rts != ControlLine::Driver) {
        words.push_back(std::string("--rts=") + ControlLineName(settings.rts));
    }
    PortSettings read;
    for (const std::string& word : words) {
        std::string error;
        if (TakeLineOption(word, read, error) != LineOptionResult::Taken) {
            Fail("a setting's own name is refused", word);
        }
    }
    if (read != settings) {
        Fail("the settings' names read back to other settings", DescribePortSettings(settings));
    }
}

void CheckGoodLine(const CommandLine& line)
{
    std::string error;
    if (!CheckPortSettings(line.portSettings, error)) {
        Fail("settings read without complaint cannot be held", error);
    }
    const std::string described = DescribePortSettings(line.portSettings);
    if (described.find('?') != std::string::npos) {
        Fail("settings read without complaint have a code without a name", described);
    }
    const std::vector<std::string> words = LineOptionWords(line.portSettings);
    const CommandLine again = Parse(words);
    if (again.portSettings != line.portSettings || !again.badLine.empty() || !again.unknownOption.empty() ||
        again.lineGiven != !words.empty() || again.portName != DEFAULT_PORT_NAME) {
        Fail("the words describing the settings read back otherwise", described);
    }
    CheckNamesReadBack(line.portSettings);
}

void CheckBadLine(const CommandLine& line, const std::vector<std::string>& words)
{
    if (!line.lineGiven) {
        Fail("a line refused though no line option came", line.badLine);
    }
    // The first line option refused, else what cannot go together.
    PortSettings settings;
    for (const std::string& word : words) {
        std::string error;
        if (IsOption(word) && TakeLineOption(word, settings, error) == LineOptionResult::Malformed) {
            if (line.badLine != error) {
                Fail("the error is not the first refused word's", line.badLine);
            }
            return;
        }
    }
    std::string error;
    if (CheckPortSettings(line.portSettings, error) || line.badLine != error || error.find('?') != std::string::npos) {
        Fail("the error names neither a word nor why the settings cannot be", line.badLine);
    }
}

// Leading white space, a sign, digits, as the C library reads a long long,
// then held to 32 bits.
int32_t BaudRateAsStrtoll(const std::string& text)
{
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

void CheckPositionals(const CommandLine& line, const std::vector<std::string>& words)
{
    std::vector<std::string> positionals;
    bool push = false;
    bool status = false;
    std::string unknown;
    for (const std::string& word : words) {
        if (!IsOption(word)) {
            positionals.push_back(word);
        } else if (word == "--push") {
            push = true;
        } else if (word == "--status") {
            status = true;
        } else if (!NamesLineOption(word) && unknown.empty()) {
            unknown = word;
        }
    }
    const std::string portName = positionals.empty() ? DEFAULT_PORT_NAME : positionals[0];
    if (line.portName != portName) {
        Fail("the port name is not the first word that is no option", line.portName);
    }
    const int32_t baudRate = positionals.size() < 2 ? DEFAULT_BAUD_RATE : BaudRateAsStrtoll(positionals[1]);
    if (line.baudRate != baudRate) {
        Fail("the baud rate is not read as strtoll reads it", positionals[1]);
    }
    if (line.push != push || line.status != status || line.unknownOption != unknown) {
        Fail("--push, --status or the unknown option read otherwise", line.unknownOption);
    }
    const size_t length = portName.size();
    if (length >= 2 && std::isdigit(static_cast<unsigned char>(portName[length - 2])) &&
        std::isdigit(static_cast<unsigned char>(portName[length - 1])) &&
        PortNumberFromName(portName) != (portName[length - 2] - '0') * 10 + (portName[length - 1] - '0')) {
        Fail("the port number is not the name's last two digits", portName);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> words = Words(data, size);
    const CommandLine line = Parse(words);

    PortSettings running;
    for (const std::string& word : words) {
        CheckWord(word, PortSettings());
        CheckWord(word, running);
        std::string error;
        TakeLineOption(word, running, error);
    }
    if (line.badLine.empty()) {
        CheckGoodLine(line);
    } else {
        CheckBadLine(line, words);
    }
    CheckPositionals(line, words);
    return 0;
}
