// Reports the upgrade: 0 finished (the device restarts three seconds later), 1 still
// running, -1 failed or none started.
#include "command_program.h"

int main()
{
    return cgiMain(stateCommandProgram(CGI_CMD_GET_UPGRADE_STATUS, cgiUpgradeStatusAnswers));
}
