#include "telnet_parser.h"

#include "telnet_codes.h"

#include <algorithm>

namespace {

bool IsVerb(uint8_t byte)
{
    return byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT;
}

}  // namespace

size_t TelnetParser::Parse(const uint8_t* data, size_t size, std::vector<uint8_t>& toDevice,
                           TelnetItem& item)
{
    item = TelnetItem();
    const uint8_t* const end = data + size;
    const uint8_t* at = data;
    while (at != end) {
        switch (state_) {
        case State::Data: {
            const uint8_t* iac = std::find(at, end, TELNET_IAC);
            toDevice.insert(toDevice.end(), at, iac);
            at = iac;
            if (at != end) {
                ++at;
                state_ = State::Command;
            }
            break;
        }
        case State::Command: {
            const uint8_t byte = *at++;
            if (byte == TELNET_IAC) {
                toDevice.push_back(TELNET_IAC);
                state_ = State::Data;
            } else if (IsVerb(byte)) {
                verb_ = byte;
                state_ = State::Option;
            } else if (byte == TELNET_SB) {
                body_.clear();
                // The whole limit at once, so that no peer can make it grow.
                body_.reserve(SUBNEGOTIATION_LIMIT);
                overlong_ = false;
                state_ = State::Subnegotiation;
            } else {
                state_ = State::Data;
                item.kind = TelnetItemKind::Command;
                item.code = byte;
                return static_cast<size_t>(at - data);
            }
            break;
        }
        case State::Option:
            state_ = State::Data;
            item.kind = TelnetItemKind::Negotiation;
            item.code = verb_;
            item.option = *at++;
            return static_cast<size_t>(at - data);
        case State::Subnegotiation: {
            const uint8_t* iac = std::find(at, end, TELNET_IAC);
            const bool passedLimit = Collect(at, static_cast<size_t>(iac - at));
            at = iac;
            if (at != end) {
                ++at;
                state_ = State::SubnegotiationCommand;
            }
            if (passedLimit) {
                item.kind = TelnetItemKind::OverlongSubnegotiation;
                item.option = body_[0];
                return static_cast<size_t>(at - data);
            }
            break;
        }
        case State::SubnegotiationCommand: {
            const uint8_t byte = *at;
            if (byte == TELNET_IAC) {
                ++at;
                state_ = State::Subnegotiation;
                if (Collect(&byte, 1)) {
                    item.kind = TelnetItemKind::OverlongSubnegotiation;
                    item.option = body_[0];
                    return static_cast<size_t>(at - data);
                }
            } else if (byte == TELNET_SE) {
                ++at;
                state_ = State::Data;
                EndSubnegotiation(TelnetItemKind::Subnegotiation, item);
            } else {
                // The end never came: the byte is a command of its own, read
                // afresh by the next call, so that a lost SE swallows nothing
                // after it.
                state_ = State::Command;
                EndSubnegotiation(TelnetItemKind::BrokenSubnegotiation, item);
            }
            if (item.kind != TelnetItemKind::None) {
                return static_cast<size_t>(at - data);
            }
            break;
        }
        }
    }
    return size;
}

bool TelnetParser::Collect(const uint8_t* bytes, size_t count)
{
    if (overlong_) {
        return false;
    }
    if (count > SUBNEGOTIATION_LIMIT - body_.size()) {
        // The option byte stays, for the report; the rest is given up.
        body_.resize(std::min<size_t>(body_.size(), 1));
        if (body_.empty()) {
            body_.push_back(bytes[0]);
        }
        overlong_ = true;
        return true;
    }
    body_.insert(body_.end(), bytes, bytes + count);
    return false;
}

void TelnetParser::EndSubnegotiation(TelnetItemKind kind, TelnetItem& item) const
{
    // One dropped already had its report; an empty one has nothing to say.
    if (overlong_ || body_.empty()) {
        return;
    }
    item.kind = kind;
    item.option = body_[0];
    if (kind == TelnetItemKind::Subnegotiation) {
        item.body = body_.data() + 1;
        item.size = body_.size() - 1;
    }
}
