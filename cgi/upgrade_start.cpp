// Has the main service install the upgrade package that firmware_upload stored under
// the name the query gives.
#include "command_program.h"

int main()
{
    return cgiMain(fileCommandProgram(CGI_CMD_UPGRADE));
}
