#include "port_opening.h"

OpenVerdict JudgeOpening(const OpenSteps& steps, bool settingsGiven)
{
    if (!steps.opened) {
        return OpenVerdict::NotOpened;
    }
    if (settingsGiven && !steps.configured) {
        return OpenVerdict::SettingsRefused;
    }
    return OpenVerdict::Served;
}

bool LineIsBack(const OpenSteps& steps, bool settingsGiven)
{
    return JudgeOpening(steps, settingsGiven) == OpenVerdict::Served && steps.answers;
}
