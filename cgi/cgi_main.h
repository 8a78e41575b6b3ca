// The start-up every CGI program shares: read the request, refuse what the program
// must not serve, parse the form data, run the program's handler, clean up.
#pragma once

#include <cstdint>
#include <functional>

enum CgiRefusal {
    CGI_REFUSED_NOT_OWN_PAGE, // not shown to come from the device's own pages
    CGI_REFUSED_TOO_LARGE,    // the body is larger than the program takes
};

struct CgiProgram {
    // The program's work once the form data has been parsed; its result is the exit status.
    std::function<int()> handleRequest;
    // The program's one answer to a request refused before its form data is parsed (the
    // answer writer still reads what is left of the body first); the result is the exit
    // status.
    std::function<int(CgiRefusal)> refuseRequest;
    // The largest request body the program takes.
    int64_t largestBody;
};

// The program entry: returns the handler's result, the refusal's, or -1 after the
// failure answer when the form data cannot be read.
int cgiMain(const CgiProgram &program);

// Ends the request's input before the program answers: what is left of the body is
// read and dropped, and the form entries go with the temporary files of their uploads
// (the web server may end the program as soon as it has answered). Every answer
// writer calls it first; later calls find nothing left.
void endRequest();
