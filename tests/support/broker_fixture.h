// The broker's portable core in a test: a shared block in plain memory, a
// scripted platform behind the client table and a scripted port.
#pragma once

#include "fake_client_platform.h"
#include "fake_serial_link.h"
#include "message_protocol.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class BrokerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        area.reset(new SharedPortArea());
        g_sharedArea = area.get();
    }
    void TearDown() override { g_sharedArea = nullptr; }

    // Handles one message and returns what it logged.
    std::string Handle(uint32_t message, uint32_t wParam, uint32_t lParam,
                       MessageOutcome* outcome = nullptr)
    {
        const BrokerMessage msg = {message, wParam, lParam};
        ::testing::internal::CaptureStdout();
        const MessageOutcome result = HandleMessage(msg, settings, port);
        if (outcome != nullptr) {
            *outcome = result;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    BrokerSettings settings = {3, 9600};  // the default mode; a test may turn push on
    std::unique_ptr<SharedPortArea> area;
    FakeClientPlatform platform;
    FakeSerialLink port;
};
