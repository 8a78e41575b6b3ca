// Stores an uploaded boot logo as "/tmp/upload/bootLogo.jpg", which the boot-logo
// command installs.
#include "cgi_protocol.h"
#include "upload_program.h"

int main()
{
    UploadTarget target;
    target.largestSize = 245760;
    target.noFileNameAnswer = CGI_ANSWER_NO_FILE_NAME;
    target.notOpenedAnswer = CGI_ANSWER_FORM_FILE_OPEN_FAILED;
    target.fixedName = CGI_BOOT_LOGO_NAME;
    target.makesFolder = true;
    target.chunkSize = 245760;
    target.mode = 0744;
    return cgiMain(uploadProgram(target));
}
