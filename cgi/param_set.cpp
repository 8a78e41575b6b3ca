// Sets the network parameters, the sound and the language from a JSON body: every key
// must be a JSON string; the main service stores the record in its configuration.
#include "command_program.h"
#include "form_fields.h"
#include "json_body.h"
#include "safe_strncpy.h"

#include <cstring>

namespace {

bool contains(const char *text, const char *part)
{
    return std::strstr(text, part) != nullptr;
}

struct ParamKey {
    const char *key;
    void (*store)(CgiParamRecord &record, const char *text);
};

// In the order the keys are looked up; the first missing one ends the request.
const ParamKey paramKeys[] = {
    {"networkType", [](CgiParamRecord &r, const char *t) { r.networkType = contains(t, "DHCP") ? 0 : 1; }},
    {"sound", [](CgiParamRecord &r, const char *t) { r.sound = contains(t, "ON") ? 0 : 1; }},
    {"language", [](CgiParamRecord &r, const char *t) { r.language = contains(t, "CN") ? 0 : 1; }},
    {"panSpeedGrade", [](CgiParamRecord &r, const char *t) { r.panSpeedGrade = leadingDecimal(t); }},
    {"tiltSpeedGrade", [](CgiParamRecord &r, const char *t) { r.tiltSpeedGrade = leadingDecimal(t); }},
    {"zoomSpeedGrade", [](CgiParamRecord &r, const char *t) { r.zoomSpeedGrade = leadingDecimal(t); }},
    {"focusSpeedGrade", [](CgiParamRecord &r, const char *t) { r.focusSpeedGrade = leadingDecimal(t); }},
    {"presetSpeedGrade", [](CgiParamRecord &r, const char *t) { r.presetSpeedGrade = leadingDecimal(t); }},
    {"ip", [](CgiParamRecord &r, const char *t) { safeCopyField(r.ip, t); }},
    {"mask", [](CgiParamRecord &r, const char *t) { safeCopyField(r.mask, t); }},
    {"gateway", [](CgiParamRecord &r, const char *t) { safeCopyField(r.gateway, t); }},
    {"mac", [](CgiParamRecord &r, const char *t) { safeCopyField(r.mac, t); }},
    {"oemMac", [](CgiParamRecord &r, const char *t) { r.oemMac = contains(t, "ON") ? 1 : 0; }},
};

int setParameters()
{
    CgiParamRecord record;
    std::memset(&record, 0, sizeof record);
    JsonTree body = readJsonBody();
    for (const ParamKey &key : paramKeys) {
        const char *text = body ? jsonText(body.get(), key.key) : nullptr;
        if (!text)
            return printCgiAnswer(CGI_ANSWER_FAIL);
        key.store(record, text);
    }
    return runCgiCommand(cgiSettingsAnswers, CGI_CMD_SET_PARAM, &record, sizeof record);
}

} // namespace

int main()
{
    return cgiMain(answeringProgram(setParameters));
}
