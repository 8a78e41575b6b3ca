// Stores an uploaded firmware package as "/tmp/upload/" and the file's base name, the
// name the upgrade command later gives the main service.
#include "cgi_protocol.h"
#include "upload_program.h"

int main()
{
    UploadTarget target;
    target.largestSize = 15728640;
    // This program numbers its answers apart: -8 the file name, -9 either file.
    target.noFileNameAnswer = -8;
    target.notOpenedAnswer = -9;
    target.fixedName = nullptr;
    target.makesFolder = false;
    target.chunkSize = 1024;
    target.mode = 0744;
    return cgiMain(uploadProgram(target));
}
