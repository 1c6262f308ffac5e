#include "broker_win32.h"

int main(int argc, char** argv)
{
    return RunBroker(argc, argv);
}
