// broker_cli status and top: the broker's status block (and its bridges'),
// read and shown as status_view.h and status_json.h lay it out.
#pragma once

#include "broker_client.h"
#include "cli_args.h"

// Prints the table, or the JSON object with command.json, once. Returns
// the exit status.
int ShowStatus(const BrokerClient& client, const CliCommand& command);

// Draws the table with the rates every second, in place when standard output
// is a console, until Ctrl-C (EXIT_DONE) or the broker's end
// (EXIT_NO_BROKER). A broker without status is told once, as status tells it.
int ShowTop(const BrokerClient& client);
