// Has the main service install the uploaded boot logo "/tmp/upload/bootLogo.jpg"; the
// device restarts one second after the answer.
#include "command_program.h"

int main()
{
    return cgiMain(fileCommandProgram(CGI_CMD_SET_BOOT_LOGO));
}
