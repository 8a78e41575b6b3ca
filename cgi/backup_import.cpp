// Has the main service import the uploaded settings backup "/tmp/upload/configBackup";
// the device restarts one second after the import.
#include "command_program.h"

int main()
{
    return cgiMain(fileCommandProgram(CGI_CMD_IMPORT));
}
