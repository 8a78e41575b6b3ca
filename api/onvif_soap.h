// Inside the ONVIF client: the SOAP context of one call and the request frame
// every request shares (context, call, one repeat after an HTTP Digest
// challenge, error line, teardown). Not for the client's callers.
#pragma once

#include <cstddef>

#include "log.h"
#include "onvif_client_record.h"
#include "soapH.h"

enum { ONVIF_REQUEST_TIMEOUT = 5 };
// The most of an answer a context reads (headers and body), whatever its
// Content-Length announces: ONVIF answers are a few kB, a long preset list some
// hundred kB.
enum { ONVIF_ANSWER_MAX_BYTES = 4 * 1024 * 1024 };

// A new SOAP context with the client's namespace table, time-outs (below 1:
// 10 s), the answer size bound, an optional WS-Addressing header in *header,
// and the authentication that auth and login ask for; nullptr on failure
// (logged).
soap *onvifInitSoapHeader(SOAP_ENV__Header *header, const OnvifAddressing *addressing, int timeout,
                          const OnvifAuthInfo *auth, const SavedDevice *login);
// Deletes the context's objects, ends and frees it, then the OpenSSL locks.
void onvifReleaseSoap(soap *soap);

// For tests and fuzzing: every new context passes through the hook before its first
// use, so that it can replace the context's I/O callbacks (fopen, fsend, frecv,
// fclose). nullptr (the default) leaves contexts as they are.
typedef void (*OnvifContextHook)(soap *context);
void onvifSetContextHook(OnvifContextHook hook);

// "uuid:NNNNd68a-1dd2-11b2-a105-xxxxxxxxxxxx" (41 characters).
void onvifMakeMessageId(char *out, size_t size);

// A text as the system formatter prints it, "(null)" for none.
const char *onvifLogText(const char *text);

// The life of one request on a client record.
class OnvifRequest {
public:
    explicit OnvifRequest(OnvifClient *client);
    ~OnvifRequest();
    OnvifRequest(const OnvifRequest &) = delete;
    OnvifRequest &operator=(const OnvifRequest &) = delete;

    // False when no context could be made ("onvifInitSoapHeader error" logged).
    bool ready() const { return soap_ != nullptr; }
    soap *context() const { return soap_; }

    // Runs call() once and, in HTTP Digest mode after a 401 that carried a
    // Digest challenge, saves the challenge and runs it once more. Returns
    // SOAP_OK or the error of the last call.
    template <typename Call> int run(Call call)
    {
        retried_ = false;
        int result = call();
        keepNonceCount();
        if (result != SOAP_OK && prepareDigestRetry()) {
            retried_ = true;
            result = call();
            keepNonceCount();
        }
        return result;
    }

    bool retried() const { return retried_; }
    int error() const { return soap_->error; }
    const char *faultCode() const;
    const char *faultString() const;

    // A copy of text in the context's memory, cut to size-1 characters.
    char *text(const char *source, size_t size);

    // The parse hook's note that the last answer challenged with Digest.
    void noteDigestChallenge() { digestChallenge_ = true; }

private:
    bool prepareDigestRetry();
    // The digest plugin counts the nonce per context only, and each request has a
    // context of its own: the count lives in the record in between.
    void restoreNonceCount();
    void keepNonceCount();

    OnvifClient *client_;
    soap *soap_ = nullptr;
    bool retried_ = false;
    bool digestChallenge_ = false;
};

// The error line of a failed call, naming the generated call ("soap_call___tptz__Stop").
#define ONVIF_LOG_CALL_ERROR(request, callName)                                                            \
    KBD_LOG_ERR("%s error no=%d %s %s\n", callName, (request).error(), (request).faultCode(),             \
                (request).faultString())

// Runs a request's call with the frame's retry; on failure logs the error line
// (in the calling request's name) and returns the error number from it.
#define ONVIF_CALL_OR_RETURN(request, callName, ...)                                                       \
    do {                                                                                                   \
        if ((request).run([&] { return __VA_ARGS__; }) != SOAP_OK) {                                        \
            ONVIF_LOG_CALL_ERROR(request, callName);                                                       \
            return (request).error();                                                                      \
        }                                                                                                  \
    } while (0)

// Every service request's first checks: -1 without a client record, -2 when
// the record has no address (the member xaddr) for the service.
#define ONVIF_REQUIRE_SERVICE(client, xaddr)                                                               \
    do {                                                                                                   \
        if (!(client))                                                                                     \
            return -1;                                                                                     \
        if (!(client)->xaddr[0])                                                                           \
            return -2;                                                                                     \
    } while (0)

// Every request's first step after its argument checks.
#define ONVIF_REQUIRE_CONTEXT(request)                                                                     \
    do {                                                                                                   \
        if (!(request).ready()) {                                                                          \
            KBD_LOG_ERR("onvifInitSoapHeader error\n");                                                    \
            return -1;                                                                                     \
        }                                                                                                  \
    } while (0)

// The profile a PTZ request names. The rule picks the second entry for cameras
// that report DeviceIO video sources (selected), or the first entry; a camera
// refuses PTZ on a profile without a PTZ configuration, so when the picked one
// has none (or does not exist) the first profile that has one is named instead.
// When no profile reports a PTZ configuration: the picked one, else the first.
enum OnvifPtzProfileRule { ONVIF_PTZ_PROFILE_SELECTED, ONVIF_PTZ_PROFILE_FIRST };
const OnvifProfile &onvifPtzProfile(const OnvifClient *client, OnvifPtzProfileRule rule);
// The profile whose source token the imaging requests send.
const OnvifProfile &onvifVideoSourceProfile(const OnvifClient *client);

// A profile's token as a request's ProfileToken, with the line that logs it
// ("request.ProfileToken : ...").
char *onvifLoggedProfileToken(OnvifRequest &request, const OnvifProfile &profile);

// Keeps the bounds of a range the answer carried; leaves member as it was without one.
void onvifKeepRange(float (&member)[2], const tt__FloatRange *range);

// A float in the context's memory, for optional request fields.
float *onvifFloat(soap *soap, float value);
bool *onvifBool(soap *soap, bool value);
