#include "soak_args.h"

#include "line_names.h"

#include <cstdlib>
#include <cstring>

const char* const SOAK_USAGE =
    "usage: broker_soak [--push] [--line N] [--seconds N] [--churn N] [--send-gap-us N] [--memory-slack-kb N]\n"
    "                   [--pull-line N] [--outage-ms N]\n";

bool ParseSoakSettings(int argc, char** argv, SoakSettings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--push") {
            settings.push = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const long value = std::strtol(argv[++i], nullptr, 10);
        if (value < 0) {
            return false;
        }
        if (option == "--seconds" && value >= 1) {
            settings.seconds = static_cast<int>(value);
        } else if (option == "--line" && value >= FIRST_LINE && value <= LAST_LINE) {
            settings.line = static_cast<int>(value);
        } else if (option == "--churn" && value <= 200) {
            settings.churn = static_cast<int>(value);
        } else if (option == "--send-gap-us") {
            settings.sendGapUs = static_cast<uint32_t>(value);
        } else if (option == "--memory-slack-kb") {
            settings.memorySlackKb = static_cast<uint64_t>(value);
        } else if (option == "--pull-line" && value <= 1000) {
            settings.pulls = static_cast<int>(value);
        } else if (option == "--outage-ms" && value <= 600000) {
            settings.outageMs = static_cast<uint32_t>(value);
        } else {
            return false;
        }
    }
    // Only a push broker takes a lost line back.
    return settings.pulls == 0 || settings.push;
}

std::string RoleName(ClientRole role)
{
    switch (role) {
    case ClientRole::Anchor:
        return "anchor";
    case ClientRole::Watcher:
        return "watcher";
    case ClientRole::Churn:
        return "churn";
    }
    return "?";
}

std::string ClientCommandLine(const ClientArgs& args)
{
    return "--client " + RoleName(args.role) + " " + std::to_string(args.id) + " " + std::to_string(args.tag) +
           " " + std::to_string(args.anchorTag) + " " + std::to_string(args.brokerThread) + " " +
           std::to_string(args.ringBase) + " " + std::to_string(args.controller) + " " +
           std::to_string(args.sendGapUs) + (args.push ? " push" : " ticked") +
           (args.linePulled ? " pulled" : " kept");
}

bool ParseClientArgs(int argc, char** argv, ClientArgs& args)
{
    if (argc != 12 || std::strcmp(argv[1], "--client") != 0) {
        return false;
    }
    const std::string role = argv[2];
    if (role == "anchor") {
        args.role = ClientRole::Anchor;
    } else if (role == "watcher") {
        args.role = ClientRole::Watcher;
    } else if (role == "churn") {
        args.role = ClientRole::Churn;
    } else {
        return false;
    }
    args.id = std::atoi(argv[3]);
    args.tag = std::atoi(argv[4]);
    args.anchorTag = std::atoi(argv[5]);
    args.brokerThread = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10));
    args.ringBase = std::atoi(argv[7]);
    args.controller = static_cast<uint32_t>(std::strtoul(argv[8], nullptr, 10));
    args.sendGapUs = static_cast<uint32_t>(std::strtoul(argv[9], nullptr, 10));
    const std::string mode = argv[10];
    const std::string line = argv[11];
    if ((mode != "push" && mode != "ticked") || (line != "pulled" && line != "kept")) {
        return false;
    }
    args.push = mode == "push";
    args.linePulled = line == "pulled";
    return args.id >= 1 && args.id <= 255;
}
