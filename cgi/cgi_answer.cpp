#include "cgi_answer.h"

#include "cgi_main.h"
#include "cgi_output.h"
#include "request_environment.h"

#include <cstdio>
#include <cstring>

bool beginAnswer()
{
    endRequest();
    static bool pending = true;
    bool take = pending;
    pending = false;
    return take;
}

void printTextOnce(const char *text)
{
    FILE *output = requestEnvironment().output;
    if (beginAnswer())
        fprintf(output, "Content-Type:text/html\r\nContent-Length:%zu\r\n\r\n", std::strlen(text));
    fputs(text, output);
    fflush(output);
}

void printJsonResult(int code)
{
    char answer[64] = {};
    snprintf(answer, sizeof answer, "{\"result\":\"%d\"}\r\n", code);
    printTextOnce(answer);
}

void printFormDataFailure()
{
    printStatus(500, "Error reading form data");
}
