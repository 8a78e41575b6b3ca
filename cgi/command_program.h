// The programs that hand one command to the main service and answer with the shared
// JSON answer: requests not from the device's own pages and bodies they do not take
// are refused with -1 before anything is read.
#pragma once

#include "cgi_main.h"
#include "cgi_socket.h"

#include <functional>

CgiProgram answeringProgram(std::function<int()> handleRequest);

// logo_apply, backup_import, upgrade_start: the command with the file name of the query
// ("filename=NAME&v=N", NAME verbatim) in a 256-byte payload.
CgiProgram fileCommandProgram(int command);

// upgrade_status, backup_export: the command alone, answered by the program's table.
CgiProgram stateCommandProgram(int command, const CgiAnswerTable &table);
