// WS-Discovery (2005/04, SOAP over UDP): Probe messages to port 3702 and the
// ProbeMatches answers, each handed to the caller's callback.
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "onvif_address.h"
#include "onvif_client_api.h"
#include "onvif_discovery_parse.h"
#include "onvif_soap.h"
#include "pthread_detached.h"
#include "safe_strncpy.h"

namespace {

const char *const DISCOVERY_MULTICAST_ADDRESS = "239.255.255.250";
const char *const DISCOVERY_TO = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char *const DISCOVERY_PROBE_ACTION = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
const char *const PROBE_TYPE_NVT = "dn:NetworkVideoTransmitter";
const char *const PROBE_TYPE_DEVICE = "tds:Device";
enum { PROBE_MAX_WINDOW = 2, PROBE_CONTEXT_TIMEOUT = 1, PROBE_PAUSE_US = 5000 };
// Every camera answers a probe within moments, each answer taking 2 to 4 kB of the
// socket's receive queue in the kernel's accounting: room for some thousand.
enum { PROBE_RECEIVE_BUFFER = 4 * 1024 * 1024 };

// The first value of a "<word>/value" scope, up to the next blank.
void scopeValue(char *out, size_t size, const char *scopes, const char *word)
{
    out[0] = '\0';
    const char *start = strstr(scopes, word);
    if (!start)
        return;
    size_t skip = strlen(word) + 1;
    if (strnlen(start, skip) < skip)
        return;
    const char *value = start + skip;
    size_t length = strcspn(value, " ");
    if (length >= size)
        length = size - 1;
    memcpy(out, value, length);
    out[length] = '\0';
}

void probeMatchHandler(const wsdd__ProbeMatchesType *matches, OnvifSearchContext *context)
{
    if (!matches || matches->__sizeProbeMatch < 1 || !matches->ProbeMatch || !matches->ProbeMatch[0].XAddrs)
        return;
    onvifProbeParse(&matches->ProbeMatch[0], context);
}

int sendProbe(OnvifSearchContext *context, const char *ip, const char *type)
{
    char endpoint[64];
    snprintf(endpoint, sizeof endpoint, "soap.udp://%s:3702/", ip);
    OnvifAddressing addressing;
    safeCopyField(addressing.to, DISCOVERY_TO);
    safeCopyField(addressing.action, DISCOVERY_PROBE_ACTION);
    OnvifAuthInfo auth = {ONVIF_AUTH_NONE, 0, nullptr};
    SOAP_ENV__Header header;
    soap *soap = onvifInitSoapHeader(&header, &addressing, PROBE_CONTEXT_TIMEOUT, &auth, nullptr);
    if (!soap) {
        KBD_LOG_ERR("onvifInitSoapHeader error\n");
        return -1;
    }
    wsdd__ProbeType probe;
    soap_default_wsdd__ProbeType(soap, &probe);
    probe.Types = soap_strdup(soap, type);
    probe.Scopes = soap_new_wsdd__ScopesType(soap);
    probe.Scopes->__item = soap_strdup(soap, "");
    probe.Scopes->MatchBy = nullptr;
    // gSOAP asks for this queue when it opens the socket, within the kernel's limit...
    soap->rcvbuf = PROBE_RECEIVE_BUFFER;
    int sent = soap_send___wsdd__Probe(soap, endpoint, DISCOVERY_PROBE_ACTION, &probe);
    if (sent != SOAP_OK) {
        KBD_LOG_ERR("soap_send___wsdd__Probe error, ret=%d\n", sent);
        onvifReleaseSoap(soap);
        return -1;
    }
    // ...which the service, as root, may pass; that limit alone holds answers for
    // the moment until this is in place.
    int bytes = PROBE_RECEIVE_BUFFER;
    setsockopt(soap->socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    struct timeval start;
    gettimeofday(&start, nullptr);
    for (;;) {
        __wsdd__ProbeMatches answer;
        soap_default___wsdd__ProbeMatches(soap, &answer);
        bool received = soap_recv___wsdd__ProbeMatches(soap, &answer) == SOAP_OK;
        if (received) {
            if (soap->error)
                KBD_LOG_ERR("soap_recv___wsdd__ProbeMatches error no=%d %s %s\n", soap->error,
                            onvifLogText(*soap_faultcode(soap)), onvifLogText(*soap_faultstring(soap)));
            else
                probeMatchHandler(answer.wsdd__ProbeMatches, context);
        }
        struct timeval now;
        gettimeofday(&now, nullptr);
        if (now.tv_sec - start.tv_sec > context->timeout)
            break;
        // Answers queued behind this one are read at once; only a failed receive
        // pauses before the next.
        if (!received)
            usleep(PROBE_PAUSE_US);
    }
    onvifReleaseSoap(soap);
    return 0;
}

} // namespace

void onvifProbeParse(const wsdd__ProbeMatchType *match, OnvifSearchContext *context)
{
    OnvifProbeResult result;
    memset(&result, 0, sizeof result);
    KBD_LOG_INFO("============= Recvice Device: =============\n");
    KBD_LOG_INFO("XAddrs            : %s\n", match->XAddrs);

    // The first of the blank-separated addresses gives host and port, read by
    // its own scheme; an address without a path after the host is skipped.
    OnvifHttpAddress address;
    if (!onvifParseHttpAddress(match->XAddrs, &address) || !address.path)
        return;
    safeCopyField(result.ip, address.host);
    result.port = address.port;
    size_t firstLength = strcspn(match->XAddrs, " ");
    if (firstLength >= sizeof result.xaddr)
        firstLength = sizeof result.xaddr - 1;
    memcpy(result.xaddr, match->XAddrs, firstLength);

    if (match->wsa__EndpointReference.Address)
        KBD_LOG_INFO("EndpointReference : %s\n", match->wsa__EndpointReference.Address);
    if (match->Types)
        KBD_LOG_INFO("Types             : %s\n", match->Types);
    KBD_LOG_INFO("MetadataVersion   : %d\n", static_cast<int>(match->MetadataVersion));

    if (match->Scopes && match->Scopes->__item) {
        const char *scopes = match->Scopes->__item;
        KBD_LOG_INFO("\n");
        KBD_LOG_INFO("Scopes->__item    : %s\r\n", scopes);
        KBD_LOG_INFO("\n");
        scopeValue(result.hardware, sizeof result.hardware, scopes, "hardware");
        const char *name = strstr(scopes, "name");
        if (name) {
            KBD_LOG_INFO("pStart != NULL \r\n");
            scopeValue(result.name, sizeof result.name, scopes, "name");
            // A name scope at the very end with a value under two characters.
            if (!strchr(name + strnlen(name, 5), ' ') && strlen(result.name) < 2)
                safeCopyField(result.name, "onvif");
        }
    }
    KBD_LOG_INFO("\n");
    if (context->callback)
        context->callback(&result, context->user);
}

int32_t onvifProbeNVT(OnvifSearchContext *context, const char *ip)
{
    if (!context || !ip)
        return -1;
    return sendProbe(context, ip, PROBE_TYPE_NVT);
}

int32_t onvifProbeDevice(OnvifSearchContext *context, const char *ip)
{
    if (!context || !ip)
        return -1;
    return sendProbe(context, ip, PROBE_TYPE_DEVICE);
}

int32_t onvifProbe(OnvifSearchContext *context, const char *ip)
{
    if (!context || !ip)
        return -1;
    int32_t timeout = context->timeout;
    if (context->timeout > PROBE_MAX_WINDOW)
        context->timeout = PROBE_MAX_WINDOW;
    int nvt = onvifProbeNVT(context, ip);
    int device = onvifProbeDevice(context, ip);
    context->timeout = timeout;
    context->status = (nvt == 0 || device == 0) ? ONVIF_SEARCH_STATUS_SUCCESS : ONVIF_SEARCH_STATUS_FAILED;
    context->state = ONVIF_SEARCH_STATE_DONE;
    return (nvt != 0 && device != 0) ? -1 : 0;
}

void *onvifSearchThread(void *argument)
{
    OnvifSearchContext *context = static_cast<OnvifSearchContext *>(argument);
    if (onvifProbe(context, DISCOVERY_MULTICAST_ADDRESS) < 0)
        KBD_LOG_ERR("onvifProbe error\n");
    return nullptr;
}

int32_t onvifSearchBroadcast(OnvifSearchContext *context)
{
    if (!context)
        return -1;
    pthread_t thread;
    if (createDetachedThread(&thread, context, onvifSearchThread) != 0) {
        KBD_LOG_ERR("%s(%d): Error %s\n", "createDetachedThread", 131, strerror(errno));
        KBD_LOG_ERR("createDetachedThread failed\n");
        return -1;
    }
    return 0;
}

int32_t onvifSearchUnicast(OnvifSearchContext *context, const char *ip)
{
    int32_t result = onvifProbe(context, ip);
    if (result < 0)
        KBD_LOG_ERR("onvifProbe error\n");
    return result;
}
