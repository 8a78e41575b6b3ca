// Stores an uploaded settings backup as "/tmp/upload/configBackup", which the import
// script reads on the import command. The backup holds the saved cameras with their
// passwords: only its owner may read it.
#include "cgi_protocol.h"
#include "upload_program.h"

int main()
{
    UploadTarget target;
    target.largestSize = 1048576;
    target.noFileNameAnswer = CGI_ANSWER_NO_FILE_NAME;
    target.notOpenedAnswer = CGI_ANSWER_FORM_FILE_OPEN_FAILED;
    target.fixedName = CGI_CONFIG_BACKUP_NAME;
    target.makesFolder = false;
    target.chunkSize = 1024;
    target.mode = 0600;
    return cgiMain(uploadProgram(target));
}
