// The one exchange of a CGI program with its server: the main service on
// "/tmp/CgiServer.sock" or the factory-test server on "/tmp/FactoryToolServer.sock".
// Connect, send one header and payload, wait at most 5 s for the 148-byte reply
// header, close; then one answer to the browser.
#pragma once

#include "cgi_protocol.h"

#include <chrono>
#include <cstddef>

// What came of an exchange, in the order the steps can fail.
enum CgiOutcome {
    CGI_OUTCOME_CONNECT_FAILED, // nobody listens on the socket
    CGI_OUTCOME_SEND_FAILED,
    CGI_OUTCOME_WAIT_FAILED,    // the wait for the reply itself failed
    CGI_OUTCOME_TIMEOUT,        // not one byte of a reply within the wait
    CGI_OUTCOME_NO_REPLY,       // closed, or less than a whole reply header within the wait
    CGI_OUTCOME_REFUSED,        // a reply whose result is not 1
    CGI_OUTCOME_SUCCESS,
};

struct CgiReplyWait {
    CgiOutcome outcome = CGI_OUTCOME_CONNECT_FAILED;
    CgiMessageHeader header = {}; // the reply header, when one was read whole
    // The end of the wait; a reply's payload is read within it too.
    std::chrono::steady_clock::time_point deadline;
};

// A connected socket, or -1.
int initSocket();
int initFactorySocket();
// The header (type and len, every other byte zero), then the payload; 0 or -1. A
// server that has gone gives -1, not SIGPIPE.
int sendSocketMsg(int fd, int command, const void *payload, size_t length);
// Waits for the reply header after a successful send.
CgiReplyWait waitCgiReply(int fd);

// Connects to the main service, sends the command, waits for the reply and closes.
CgiReplyWait exchangeCgiCommand(int command, const void *payload, size_t length);

// How a program answers the outcomes that do not answer -1 or 0 for all.
struct CgiAnswerTable {
    int waitFailed;
    int timeout;
    int progressState;  // a refusal (result 0) with this state code answers progressAnswer;
    int progressAnswer; // progressState 0: none does
};

extern const CgiAnswerTable cgiSettingsAnswers;     // param_set, mac_set
extern const CgiAnswerTable cgiCommandAnswers;      // upload_prepare, logo_apply, backup_import,
                                                    // upgrade_start, backup_download
extern const CgiAnswerTable cgiExportAnswers;       // backup_export
extern const CgiAnswerTable cgiUpgradeStatusAnswers; // upgrade_status

// The answer code for an exchange: 0 on success, -1 for the failures of every program.
int cgiAnswerFor(const CgiAnswerTable &table, const CgiReplyWait &wait);
// A program's exit status after an answer: -1 after -1, else 0.
int cgiExitStatus(int answer);
// Writes the answer with printJsonResult; returns the exit status.
int printCgiAnswer(int answer);
// The exchange and its answer; returns the exit status.
int runCgiCommand(const CgiAnswerTable &table, int command, const void *payload, size_t length);
