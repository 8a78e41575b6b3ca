// Sets the MAC address from the JSON body's "mac"; the main service stores it in its
// configuration.
#include "command_program.h"
#include "json_body.h"
#include "safe_strncpy.h"

namespace {

int setMac()
{
    char mac[CGI_MAC_TEXT_LEN] = {};
    JsonTree body = readJsonBody();
    const char *text = body ? jsonText(body.get(), "mac") : nullptr;
    if (!text)
        return printCgiAnswer(CGI_ANSWER_FAIL);
    safeCopyField(mac, text);
    return runCgiCommand(cgiSettingsAnswers, CGI_CMD_SET_MAC, mac, sizeof mac);
}

} // namespace

int main()
{
    return cgiMain(answeringProgram(setMac));
}
