// Whether an opened port is served, judged the same at start-up and when a
// push-mode broker takes a lost line back, so that taking a line back is
// never stricter than starting on it.
#pragma once

// How an open went.
struct OpenSteps {
    bool opened = false;      // the system gave the port
    bool configured = false;  // its settings were read and set as asked
    // Asked for its errors, it answered: a name whose device is gone may
    // still open (wine opens one whose pty is missing), but not answer.
    bool answers = false;
};

enum class OpenVerdict {
    NotOpened,        // no such port, or not now
    SettingsRefused,  // settings asked for outright did not take
    Served            // served, with whatever settings the port holds
};

// A port that opens is served whether or not it takes its settings, unless
// the command line asked for settings of its own (settingsGiven): those are
// what the device needs, and serving it with others would garble every byte.
OpenVerdict JudgeOpening(const OpenSteps& steps, bool settingsGiven);

// Whether a port opened again after its line was lost is back: served as at
// start-up, and answering (a port that does not would be taken for gone at
// once, and the line would come and go without end).
bool LineIsBack(const OpenSteps& steps, bool settingsGiven);
