#include "start_arguments.h"

bool CheckStartPortName(const std::string& portName, std::string& why)
{
    if (portName.empty()) {
        why = "the port name is empty";
    } else if (portName.find_first_of(" \t\r\n\v\f") != std::string::npos) {
        why = "the port name \"" + portName + "\" holds white space";
    } else if (portName.find('"') != std::string::npos) {
        why = "the port name " + portName + " holds a quote";
    } else if (portName.compare(0, 2, "--") == 0) {
        why = "the port name " + portName + " begins with --, as an option does";
    } else {
        return true;
    }
    return false;
}
