#include "port_number.h"

int32_t PortNumberFromName(const std::string& name)
{
    const size_t length = name.size();
    if (length == 0) {
        return 0;
    }
    const int32_t last = static_cast<signed char>(name[length - 1]) - '0';
    if (length == 1) {
        return last;
    }
    const int32_t before = static_cast<signed char>(name[length - 2]);
    if (before <= '9') {
        return 10 * (before - '0') + last;
    }
    return last;
}
