#include "port_settings.h"

#include <cctype>
#include <cstring>

namespace {

struct NamedCode {
    const char* name;
    uint8_t code;
};

const NamedCode PARITY_NAMES[] = {{"none", 0}, {"odd", 1}, {"even", 2}, {"mark", 3}, {"space", 4}};
const char PARITY_LETTERS[] = "NOEMS";
const NamedCode STOP_BITS_NAMES[] = {{"1", 0}, {"1.5", 1}, {"2", 2}};
const NamedCode FLOW_NAMES[] = {{"none", 0},   {"rtscts", 1}, {"ctsdtr", 2},
                                {"dsrrts", 3}, {"dsrdtr", 4}, {"xonxoff", 5}};
const NamedCode CONTROL_LINE_NAMES[] = {{"driver", 0}, {"off", 1}, {"on", 2}};

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

template <size_t N>
bool FindCode(const NamedCode (&names)[N], const std::string& value, uint8_t& code)
{
    for (const NamedCode& entry : names) {
        if (value == entry.name) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

template <size_t N>
const char* NameOf(const NamedCode (&names)[N], uint8_t code)
{
    for (const NamedCode& entry : names) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "?";
}

// A named value into its field: false, the field untouched, for a name not in the table.
template <typename Code, size_t N>
bool TakeNamed(const NamedCode (&names)[N], const std::string& value, Code& field)
{
    uint8_t code = 0;
    if (!FindCode(names, value, code)) {
        return false;
    }
    field = static_cast<Code>(code);
    return true;
}

bool TakeDataBits(const std::string& value, uint8_t& dataBits)
{
    if (value.size() != 1 || value[0] < '5' || value[0] > '8') {
        return false;
    }
    dataBits = static_cast<uint8_t>(value[0] - '0');
    return true;
}

// "7E1": data bits, a parity letter, stop bits.
bool TakeFraming(const std::string& value, PortSettings& settings)
{
    PortSettings framed = settings;
    if (value.size() < 3 || !TakeDataBits(value.substr(0, 1), framed.dataBits)) {
        return false;
    }
    const char* letter = std::strchr(PARITY_LETTERS, std::toupper(static_cast<unsigned char>(value[1])));
    if (letter == nullptr || *letter == '\0' || !TakeNamed(STOP_BITS_NAMES, value.substr(2), framed.stopBits)) {
        return false;
    }
    framed.parity = static_cast<Parity>(letter - PARITY_LETTERS);
    settings = framed;
    return true;
}

// One line option: its name, what it may hold (for the error), and how its
// value goes into the settings.
struct LineOption {
    const char* name;
    const char* values;
    bool (*take)(const std::string& value, PortSettings& settings);
};

// DTR and RTS are held on or off when asked; "driver" is what not asking means.
bool TakeHeld(const std::string& value, ControlLine& line)
{
    return value != "driver" && TakeNamed(CONTROL_LINE_NAMES, value, line);
}

const LineOption LINE_OPTIONS[] = {
    {"--parity", "none, odd, even, mark or space",
     [](const std::string& value, PortSettings& s) { return TakeNamed(PARITY_NAMES, value, s.parity); }},
    {"--data-bits", "5, 6, 7 or 8",
     [](const std::string& value, PortSettings& s) { return TakeDataBits(value, s.dataBits); }},
    {"--stop-bits", "1, 1.5 or 2",
     [](const std::string& value, PortSettings& s) { return TakeNamed(STOP_BITS_NAMES, value, s.stopBits); }},
    {"--flow", "none, rtscts, ctsdtr, dsrrts, dsrdtr or xonxoff",
     [](const std::string& value, PortSettings& s) { return TakeNamed(FLOW_NAMES, value, s.flow); }},
    {"--dtr", "on or off", [](const std::string& value, PortSettings& s) { return TakeHeld(value, s.dtr); }},
    {"--rts", "on or off", [](const std::string& value, PortSettings& s) { return TakeHeld(value, s.rts); }},
    {"--line", "data bits 5 to 8, parity N, O, E, M or S, stop bits 1, 1.5 or 2, as in 8N1 or 7E1",
     TakeFraming},
};

bool DrivesDtr(FlowControl flow) { return flow == FlowControl::CtsDtr || flow == FlowControl::DsrDtr; }
bool DrivesRts(FlowControl flow) { return flow == FlowControl::CtsRts || flow == FlowControl::DsrRts; }

}  // namespace

bool PortSettings::operator==(const PortSettings& other) const
{
    return parity == other.parity && dataBits == other.dataBits && stopBits == other.stopBits &&
           flow == other.flow && dtr == other.dtr && rts == other.rts;
}

LineOptionResult TakeLineOption(const std::string& word, PortSettings& settings, std::string& error)
{
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    for (const LineOption& option : LINE_OPTIONS) {
        if (name != option.name) {
            continue;
        }
        const std::string value = equals == std::string::npos ? "" : Lower(word.substr(equals + 1));
        if (equals == std::string::npos || !option.take(value, settings)) {
            error = word + ": " + option.name + "= takes " + option.values;
            return LineOptionResult::Malformed;
        }
        return LineOptionResult::Taken;
    }
    return LineOptionResult::NotALineOption;
}

bool CheckPortSettings(const PortSettings& settings, std::string& error)
{
    if (settings.dataBits == 5 && settings.stopBits == StopBits::Two) {
        error = "5 data bits cannot go with 2 stop bits";
    } else if (settings.dataBits > 5 && settings.stopBits == StopBits::OneAndHalf) {
        error = std::to_string(settings.dataBits) + " data bits cannot go with 1.5 stop bits";
    } else if (settings.dtr != ControlLine::Driver && DrivesDtr(settings.flow)) {
        error = std::string("DTR cannot be held ") + ControlLineName(settings.dtr) +
                ": flow control " + FlowControlName(settings.flow) + " drives it";
    } else if (settings.rts != ControlLine::Driver && DrivesRts(settings.flow)) {
        error = std::string("RTS cannot be held ") + ControlLineName(settings.rts) +
                ": flow control " + FlowControlName(settings.flow) + " drives it";
    } else {
        return true;
    }
    return false;
}

std::vector<std::string> LineOptionWords(const PortSettings& settings)
{
    const PortSettings defaults;
    std::vector<std::string> words;
    if (settings.dataBits != defaults.dataBits || settings.parity != defaults.parity ||
        settings.stopBits != defaults.stopBits) {
        words.push_back("--line=" + FramingText(settings));
    }
    if (settings.flow != defaults.flow) {
        words.push_back(std::string("--flow=") + FlowControlName(settings.flow));
    }
    if (settings.dtr != defaults.dtr) {
        words.push_back(std::string("--dtr=") + ControlLineName(settings.dtr));
    }
    if (settings.rts != defaults.rts) {
        words.push_back(std::string("--rts=") + ControlLineName(settings.rts));
    }
    return words;
}

std::string FramingText(const PortSettings& settings)
{
    const uint8_t parity = static_cast<uint8_t>(settings.parity);
    std::string text = std::to_string(settings.dataBits);
    text += parity < sizeof PARITY_LETTERS - 1 ? PARITY_LETTERS[parity] : '?';
    text += StopBitsName(settings.stopBits);
    return text;
}

const char* ParityName(Parity parity)
{
    return NameOf(PARITY_NAMES, static_cast<uint8_t>(parity));
}

const char* StopBitsName(StopBits stopBits)
{
    return NameOf(STOP_BITS_NAMES, static_cast<uint8_t>(stopBits));
}

const char* FlowControlName(FlowControl flow)
{
    return NameOf(FLOW_NAMES, static_cast<uint8_t>(flow));
}

const char* ControlLineName(ControlLine line)
{
    return NameOf(CONTROL_LINE_NAMES, static_cast<uint8_t>(line));
}

std::string DescribePortSettings(const PortSettings& settings)
{
    return FramingText(settings) + ", flow " + FlowControlName(settings.flow) + ", DTR " +
           ControlLineName(settings.dtr) + ", RTS " + ControlLineName(settings.rts);
}
