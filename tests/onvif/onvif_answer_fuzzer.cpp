// libFuzzer over every parsing call of the ONVIF client. An input is the
// authentication mode (first byte: none, WS-Security, HTTP Digest), then records of a
// call number (onvif_fuzz_calls.h), a 16-bit little-endian length and an answer: the
// call is made on one client record that lives for the whole input, and each
// connection it opens reads the next record's answer through gSOAP's I/O callbacks
// (an HTTP answer, or a WS-Discovery datagram for the probe matches), so a Digest
// retry reads the answer after its own. Properties: no sanitizer finding, and after
// every call the record is plain data again: every text terminated within its array,
// every count within its table.
#include "onvif_client_api.h"
#include "onvif_discovery_parse.h"
#include "onvif_fuzz_calls.h"
#include "onvif_soap.h"
#include "safe_strncpy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// The answers of one input, handed out one per connection.
struct Script {
    std::vector<std::string> answers;
    size_t next = 0;
    const std::string *current = nullptr;
    size_t read = 0;
};

Script script;
int standInSocket = -1; // a real descriptor, so no stray socket call can touch another

SOAP_SOCKET openConnection(soap *context, const char *, const char *, int)
{
    if (script.next >= script.answers.size()) {
        context->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    script.current = &script.answers[script.next++];
    script.read = 0;
    return standInSocket;
}

int closeConnection(soap *)
{
    script.current = nullptr;
    return SOAP_OK;
}

int sendNothing(soap *, const char *, size_t)
{
    return SOAP_OK;
}

size_t receiveAnswer(soap *, char *buffer, size_t length)
{
    if (!script.current)
        return 0;
    size_t left = script.current->size() - script.read;
    size_t count = length < left ? length : left;
    std::memcpy(buffer, script.current->data() + script.read, count);
    script.read += count;
    return count;
}

void standInIo(soap *context)
{
    context->fopen = openConnection;
    context->fclose = closeConnection;
    context->fsend = sendNothing;
    context->frecv = receiveAnswer;
}

// The fixed arguments of the calls, as the camera control fills them.
struct Arguments {
    Arguments()
    {
        std::memset(&tour, 0, sizeof tour);
        tour.num = 1;
        tour.presetNumInTour = 2;
        safeCopyField(tour.tourToken, "1");
        for (int i = 0; i < 2; ++i) {
            tour.spots[i].stayTime = 5000;
            tour.spots[i].speed = 0.5f;
            std::snprintf(tour.spots[i].presetToken, sizeof tour.spots[i].presetToken, "%d", i + 1);
        }
    }
    int32_t profileNumber = 1;
    PtzSpeed speed = {0.5f, -0.25f};
    OnvifPreset preset = {1, "1", "1"};
    OnvifPresetTour tour;
    OnvifFocusParam focus = {1, 0.5f};
    OnvifBacklightCompensation backlight = {1, 0.5f};
    OnvifExposure exposure = {1, 0.01f, 3.0f, 0.5f};
    OnvifWideDynamic wideDynamic = {1, 0.5f};
    OnvifWhiteBalance whiteBalance = {1, 0.5f, 0.5f};
    float level = 0.5f;
};

template <size_t N> bool terminated(const char (&text)[N])
{
    return strnlen(text, N) < N;
}

int32_t checkProbeResult(OnvifProbeResult *result, void *)
{
    check(terminated(result->ip) && terminated(result->xaddr) && terminated(result->hardware) &&
              terminated(result->name),
          "a probe result's texts are terminated");
    return 0;
}

// One datagram of a search as the discovery loop takes it: the probe goes out, one
// answer comes back and its first match is read.
int receiveProbeMatches()
{
    OnvifAuthInfo auth = {ONVIF_AUTH_NONE, 0, nullptr};
    soap *context = onvifInitSoapHeader(nullptr, nullptr, 1, &auth, nullptr);
    check(context != nullptr, "a discovery context");
    wsdd__ProbeType probe;
    soap_default_wsdd__ProbeType(context, &probe);
    probe.Types = soap_strdup(context, "dn:NetworkVideoTransmitter");
    int result = soap_send___wsdd__Probe(context, "soap.udp://239.255.255.250:3702/",
                                         "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe", &probe);
    if (result == SOAP_OK) {
        __wsdd__ProbeMatches answer;
        soap_default___wsdd__ProbeMatches(context, &answer);
        result = soap_recv___wsdd__ProbeMatches(context, &answer);
        const wsdd__ProbeMatchesType *matches = answer.wsdd__ProbeMatches;
        if (result == SOAP_OK && matches && matches->__sizeProbeMatch >= 1 && matches->ProbeMatch &&
            matches->ProbeMatch[0].XAddrs) {
            OnvifSearchContext search;
            search.timeout = 1;
            search.callback = checkProbeResult;
            search.user = nullptr;
            onvifProbeParse(&matches->ProbeMatch[0], &search);
        }
    }
    onvifReleaseSoap(context);
    return result;
}

void checkRecord(const OnvifClient *c)
{
    check(c->profileCount >= 0 && c->profileCount <= ONVIF_MAX_PROFILES, "profile count");
    check(c->presetCount >= 0 && c->presetCount <= ONVIF_MAX_PRESETS, "preset count");
    check(c->presetTourCount >= 0 && c->presetTourCount <= ONVIF_MAX_PRESET_TOURS, "tour count");
    check(c->patternCount >= 0 && c->patternCount <= ONVIF_MAX_PATTERNS, "pattern count");
    check(c->digestSaved <= 1, "digest state");
    bool texts = terminated(c->extensionXaddr) && terminated(c->manufacturer) && terminated(c->model) &&
                 terminated(c->serialNumber) && terminated(c->hardware) && terminated(c->firmware) &&
                 terminated(c->deviceXaddr) && terminated(c->eventsXaddr) && terminated(c->imagingXaddr) &&
                 terminated(c->mediaXaddr) && terminated(c->ptzXaddr) && terminated(c->thermalXaddr) &&
                 terminated(c->osdToken) && terminated(c->osdText);
    for (const OnvifProfile &profile : c->profiles)
        texts = texts && terminated(profile.name) && terminated(profile.token) && terminated(profile.sourceToken);
    for (const OnvifStreamUri &stream : c->streamUris)
        texts = texts && terminated(stream.uri);
    for (const OnvifPresetEntry &preset : c->presets)
        texts = texts && terminated(preset.name) && terminated(preset.token);
    for (const auto &token : c->patternTokens)
        texts = texts && terminated(token);
    for (const auto &command : c->ptzNodes.auxiliaryCommands)
        texts = texts && terminated(command);
    for (const PresetTourInfo &tour : c->presetTours) {
        texts = texts && terminated(tour.tourName) && terminated(tour.tourToken) && tour.presetNumInTour >= 0 &&
                tour.presetNumInTour <= ONVIF_MAX_TOUR_SPOTS;
        for (const PresetTourSpot &spot : tour.spots)
            texts = texts && terminated(spot.presetToken);
    }
    check(texts, "every text of the record is terminated within its array");
}

OnvifClient *newClient(int authType)
{
    OnvifClient *c = createOnvifClient();
    check(c != nullptr, "a client record");
    c->authType = authType;
    c->extensionStatus = ONVIF_EXTENSION_ENABLED;
    c->login.port = 80;
    safeCopyField(c->login.ip, "192.168.1.64");
    safeCopyField(c->login.username, "admin");
    safeCopyField(c->login.password, "admin123");
    struct {
        char *address;
        const char *service;
    } services[] = {{c->deviceXaddr, "device_service"}, {c->mediaXaddr, "media"},     {c->ptzXaddr, "ptz"},
                    {c->imagingXaddr, "imaging"},       {c->extensionXaddr, "onvif_ext"}, {c->thermalXaddr, "calorview"}};
    for (auto &service : services)
        std::snprintf(service.address, ONVIF_TEXT_LEN, "http://192.168.1.64/onvif/%s", service.service);
    c->profileCount = 2;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(c->profiles[i].token, ONVIF_TOKEN_LEN, "Profile_%d", i + 1);
        std::snprintf(c->profiles[i].sourceToken, ONVIF_TOKEN_LEN, "VideoSource_%d", i + 1);
    }
    return c;
}

// Fresh for every input: a created preset's token comes back into them.
Arguments args;

int runCall(size_t number, OnvifClient *c)
{
    size_t index = 0;
#define ONVIF_FUZZ_CASE(operation, call)                                                                         \
    if (number == index++)                                                                                   \
        return call;
    ONVIF_FUZZ_CALLS(ONVIF_FUZZ_CASE)
#undef ONVIF_FUZZ_CASE
    return -1;
}

#define ONVIF_FUZZ_COUNT(operation, call) +1
const size_t callCount = 0 ONVIF_FUZZ_CALLS(ONVIF_FUZZ_COUNT);
#undef ONVIF_FUZZ_COUNT

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    standInSocket = ::eventfd(0, EFD_CLOEXEC);
    check(standInSocket >= 0, "a descriptor for the stand-in connection");
    onvifSetContextHook(standInIo);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int authTypes[] = {ONVIF_AUTH_NONE, ONVIF_AUTH_WSSE_DIGEST, ONVIF_AUTH_HTTP_DIGEST};
    int authType = authTypes[data[0] % 3];
    std::vector<size_t> calls;
    script = Script();
    args = Arguments();
    for (size_t at = 1; at + 3 <= size;) {
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        calls.push_back(data[at] % callCount);
        at += 3;
        length = std::min(length, size - at);
        script.answers.emplace_back(reinterpret_cast<const char *>(data + at), length);
        at += length;
    }
    OnvifClient *c = newClient(authType);
    // Each call starts at the first answer not yet read; one that opens no connection
    // (a missing service address, a refused argument) passes its answer on.
    while (script.next < calls.size()) {
        size_t first = script.next;
        runCall(calls[first], c);
        checkRecord(c);
        if (script.next == first)
            script.next++;
    }
    destroyOnvifClient(&c);
    return 0;
}
