#include "cgi_answer.h"

#include "cgi_main.h"
#include "request_environment.h"

#include <cstdio>

bool beginAnswer()
{
    endRequest();
    static bool pending = true;
    bool take = pending;
    pending = false;
    return take;
}

void printJsonResult(int code)
{
    char answer[64] = {};
    int length = snprintf(answer, sizeof answer, "{\"result\":\"%d\"}\r\n", code);
    FILE *output = requestEnvironment().output;
    if (beginAnswer())
        fprintf(output, "Content-Type:text/html\r\nContent-Length:%d\r\n\r\n", length);
    fputs(answer, output);
    fflush(output);
}

void printFormDataFailure()
{
    endRequest();
    FILE *output = requestEnvironment().output;
    fprintf(output, "Status: %d %s\r\n\r\n", 500, "Error reading form data");
    fflush(output);
}
