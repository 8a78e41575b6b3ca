// Starts or follows the settings export: 2 while it runs, 0 once "/tmp/configBackup"
// is ready for backup_download, -1 when it failed.
#include "command_program.h"

int main()
{
    return cgiMain(stateCommandProgram(CGI_CMD_EXPORT, cgiExportAnswers));
}
