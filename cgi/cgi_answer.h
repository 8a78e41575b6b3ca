// The answers a CGI program writes to the browser: the one JSON result of most
// programs, and the layer's own answer when the form data cannot be read.
#pragma once

// {"result":"<code>"} with CR LF, written with printTextOnce.
void printJsonResult(int code);
// The text; the header lines "Content-Type:text/html" and "Content-Length:<its length>"
// go before the first answer of the process only.
void printTextOnce(const char *text);

// Before each answer: ends the request's input (endRequest); true the first time in the
// process, when the caller writes the header block.
bool beginAnswer();

// "Status: 500 Error reading form data" and an empty line.
void printFormDataFailure();
