/*
 * Builds gSOAP contexts for ONVIF calls and carries an HTTP Digest login from one request to the
 * next. OnvifRequest makes its context in the constructor, points the context's user field back at
 * itself and frees the context in the destructor. While an answer is parsed, hooks placed over the
 * digest plugin's callbacks note a Digest challenge through that field, and after a 401
 * prepareDigestRetry decides whether the call may be repeated. The challenge and the nonce count
 * are kept in the client record, because the plugin's data goes with the context. The other
 * helpers pick profiles and make request values in the context's memory.
 */
#include "onvif_soap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "httpda.h"
#include "onvif_client_api.h"
#include "safe_strncpy.h"
#include "wsseapi.h"

// Every context gets this table; the engine library also refers to it by this
// name. The "dn" row lets strict devices resolve the probe's
// "dn:NetworkVideoTransmitter" type.
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/", nullptr},
    {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://schemas.xmlsoap.org/soap/encoding/", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"wsa", "http://schemas.xmlsoap.org/ws/2004/08/addressing", nullptr, nullptr},
    {"wsdd", "http://schemas.xmlsoap.org/ws/2005/04/discovery", nullptr, nullptr},
    {"wsa5", "http://www.w3.org/2005/08/addressing", "http://schemas.xmlsoap.org/ws/2004/08/addressing", nullptr},
    {"c14n", "http://www.w3.org/2001/10/xml-exc-c14n#", nullptr, nullptr},
    {"wsu", "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd", nullptr, nullptr},
    {"xenc", "http://www.w3.org/2001/04/xmlenc#", nullptr, nullptr},
    {"ds", "http://www.w3.org/2000/09/xmldsig#", nullptr, nullptr},
    {"wsse", "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
     "http://docs.oasis-open.org/wss/oasis-wss-wssecurity-secext-1.1.xsd", nullptr},
    {"xmime", "http://tempuri.org/xmime.xsd", nullptr, nullptr},
    {"xop", "http://www.w3.org/2004/08/xop/include", nullptr, nullptr},
    {"wsrfbf", "http://docs.oasis-open.org/wsrf/bf-2", nullptr, nullptr},
    {"ns2", "urn:ptz-keyboard:onvif-ext:schema", nullptr, nullptr},
    {"ns4", "http://www.onvif.org/ver10/plus/schema", nullptr, nullptr},
    {"tt", "http://www.onvif.org/ver10/schema", nullptr, nullptr},
    {"wsnt", "http://docs.oasis-open.org/wsn/b-2", nullptr, nullptr},
    {"wstop", "http://docs.oasis-open.org/wsn/t-1", nullptr, nullptr},
    {"ns1", "urn:ptz-keyboard:onvif-ext:wsdl", nullptr, nullptr},
    {"ns3", "http://www.onvif.org/ver10/plus/wsdl", nullptr, nullptr},
    {"ns5", "http://www.onvif.org/ver10/network/wsdl/RemoteDiscoveryBinding", nullptr, nullptr},
    {"ns6", "http://www.onvif.org/ver10/network/wsdl/DiscoveryLookupBinding", nullptr, nullptr},
    {"tdn", "http://www.onvif.org/ver10/network/wsdl", nullptr, nullptr},
    {"tds", "http://www.onvif.org/ver10/device/wsdl", nullptr, nullptr},
    {"thermal", "urn:ptz-keyboard:calorview:wsdl", nullptr, nullptr},
    {"timg", "http://www.onvif.org/ver20/imaging/wsdl", nullptr, nullptr},
    {"tptz", "http://www.onvif.org/ver20/ptz/wsdl", nullptr, nullptr},
    {"trt", "http://www.onvif.org/ver10/media/wsdl", nullptr, nullptr},
    {"dn", "http://www.onvif.org/ver10/network/wsdl", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

namespace {

// Counts the terminator, so a header text keeps at most 127 characters.
enum { ONVIF_HEADER_TEXT_LEN = 128 };

// The copy lives in the context's memory until soap_end; nullptr when no memory is left.
char *headerText(soap *soap, const char *text)
{
    char *block = static_cast<char *>(soap_malloc(soap, ONVIF_HEADER_TEXT_LEN));
    if (block)
        safeStrncpy(block, text, ONVIF_HEADER_TEXT_LEN);
    return block;
}

// The context keeps only a pointer to *header, so the caller's header must outlive the calls made
// with this context.
void setAddressingHeader(soap *soap, SOAP_ENV__Header *header, const OnvifAddressing *addressing)
{
    // Resets the fields that are not set below, so that no leftover value is sent.
    soap_default_SOAP_ENV__Header(soap, header);
    char messageId[64];
    onvifMakeMessageId(messageId, sizeof messageId);
    header->wsa__MessageID = headerText(soap, messageId);
    header->wsa__To = headerText(soap, addressing->to);
    header->wsa__Action = headerText(soap, addressing->action);
    soap->header = header;
}

// The digest plugin keeps the realm of the first challenge it saw and then
// ignores the nonce of a later challenge for that realm, so a stale saved
// challenge would never be replaced. This hook clears the realm before the
// plugin reads a Digest challenge and notes that one arrived.
std::atomic<int (*)(soap *, const char *, const char *)> digestParseHeader{nullptr};

std::atomic<OnvifContextHook> contextHook{nullptr};

int onvifParseHeader(soap *soap, const char *key, const char *value)
{
    // soap_tag_cmp ignores case, takes * as a wildcard and returns 0 on a match: "digest
    // realm=..." passes, while "Basic realm=..." leaves the realm alone.
    if (!soap_tag_cmp(key, "WWW-Authenticate") && !soap_tag_cmp(value, "Digest *")) {
        soap->authrealm = nullptr;
        // OnvifRequest sets user once its context is made; a context used without a request has
        // nobody to notify.
        if (soap->user)
            static_cast<OnvifRequest *>(soap->user)->noteDigestChallenge();
    }
    return digestParseHeader.load()(soap, key, value);
}

// The digest plugin starts an MD5 context for a request with credentials and frees it
// when it writes the Authorization header; when no such header went out, reading the
// answer starts a new context over the old one, which is lost. The answer's digest
// never needs the old one.
std::atomic<int (*)(soap *)> digestParse{nullptr};

int onvifParse(soap *soap)
{
    // Has to run before the plugin's own parse, which puts the new MD5 context in the same
    // smd_data.
    if (http_da_data *data = static_cast<http_da_data *>(soap_lookup_plugin(soap, http_da_id)))
        soap_smd_cleanup(soap, &data->smd_data);
    return digestParse.load()(soap);
}

} // namespace

const char *onvifLogText(const char *text)
{
    // Passing a null pointer to %s is undefined in C, so log lines get this text instead.
    return text ? text : "(null)";
}

void onvifMakeMessageId(char *out, size_t size)
{
    srand(static_cast<unsigned>(time(nullptr)));
    // The result lies between 1000 and 9999, so it has four digits and fills the first UUID group
    // together with the fixed "d68a": 1234 gives "1234d68a".
    unsigned number = static_cast<unsigned>(rand() % 9000 + 1000);
    unsigned char node[6];
    for (unsigned char &byte : node) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        srandom(static_cast<unsigned>(rand() % 9000 + 1000 + now.tv_usec + now.tv_sec));
        byte = static_cast<unsigned char>(random() & 0xff);
    }
    // "uuid:" takes 5 characters and the UUID 36, so out needs 42 bytes with the terminator;
    // snprintf cuts the text to fit a smaller buffer.
    snprintf(out, size, "uuid:%ud68a-1dd2-11b2-a105-%02x%02x%02x%02x%02x%02x", number, node[0], node[1], node[2],
             node[3], node[4], node[5]);
}

// Once soap_new has succeeded, a failing step releases the context before returning, so the caller
// gets either a finished context, to be freed with onvifReleaseSoap, or nullptr.
soap *onvifInitSoapHeader(SOAP_ENV__Header *header, const OnvifAddressing *addressing, int timeout,
                          const OnvifAuthInfo *auth, const SavedDevice *login)
{
    soap *context = soap_new();
    if (!context) {
        KBD_LOG_ERR("soap_new failed\n");
        return nullptr;
    }
    if (soap_set_namespaces(context, namespaces) != SOAP_OK) {
        KBD_LOG_ERR("soap_set_namespaces failed\n");
        onvifReleaseSoap(context);
        return nullptr;
    }
    // gSOAP takes 0 as no time-out and a negative value as microseconds, so both are replaced
    // here.
    int seconds = timeout < 1 ? 10 : timeout;
    context->send_timeout = seconds;
    context->recv_timeout = seconds;
    context->connect_timeout = seconds;
    context->recv_maxlength = ONVIF_ANSWER_MAX_BYTES;

    if (addressing && header)
        setAddressingHeader(context, header, addressing);

    int authType = auth ? auth->authType : ONVIF_AUTH_NONE;
    if (login && authType == ONVIF_AUTH_WSSE_DIGEST) {
        // The token goes into the context's SOAP header, so it is added after setAddressingHeader,
        // which resets that header and would wipe it out. Without a login this mode adds no
        // credentials.
        if (soap_wsse_add_UsernameTokenDigest(context, nullptr, login->username, login->password) != SOAP_OK) {
            KBD_LOG_ERR("soap_wsse_add_UsernameTokenDigest error!");
            onvifReleaseSoap(context);
            return nullptr;
        }
    } else if (authType == ONVIF_AUTH_HTTP_DIGEST) {
        if (soap_register_plugin(context, http_da) != SOAP_OK) {
            KBD_LOG_ERR("soap_register_plugin error!");
            onvifReleaseSoap(context);
            return nullptr;
        }
        // Registration has just installed the plugin's callbacks. They are stored before the hooks
        // take their place; in the opposite order the hooks would store and call themselves.
        digestParseHeader = context->fparsehdr;
        context->fparsehdr = onvifParseHeader;
        digestParse = context->fparse;
        context->fparse = onvifParse;
        // With a saved challenge the first call can already carry an Authorization header, which
        // spares the round trip that ends in a 401.
        if (auth->digestSaved && auth->digestInfo)
            http_da_restore(context, auth->digestInfo);
    }
    // Comes last, so the hook sees the finished context and its callbacks are not overwritten by
    // the plugin's registration.
    if (OnvifContextHook hook = contextHook.load())
        hook(context);
    return context;
}

void onvifSetContextHook(OnvifContextHook hook)
{
    contextHook = hook;
}

void onvifReleaseSoap(soap *soap)
{
    // Order matters: soap_destroy deletes the managed C++ objects, soap_end then frees the
    // remaining context data, and only after that can the context itself go.
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    onvifSslThreadCleanup();
}

OnvifRequest::OnvifRequest(OnvifClient *client) : client_(client)
{
    OnvifAuthInfo auth = {client->authType, client->digestSaved, client->digestInfo};
    // A record without a positive time-out gets 5 s, so the 10 s default of onvifInitSoapHeader
    // does not apply to requests.
    int timeout = client->requestTimeout > 0 ? client->requestTimeout : ONVIF_REQUEST_TIMEOUT;
    soap_ = onvifInitSoapHeader(nullptr, nullptr, timeout, &auth, &client->login);
    if (soap_) {
        soap_->user = this;
        // The receive time-out only bounds each wait: a camera sending a byte now
        // and then would hold the caller for as long as it likes.
        soap_->transfer_timeout = soap_->recv_timeout;
        // Follows http_da_restore, which ran while the context was made, so that the record's
        // count replaces the one the plugin starts with.
        restoreNonceCount();
    }
}

// A server may reject a nonce count it has already seen, so a reused challenge must go on counting
// where the previous request stopped. A record without a positive count starts at 1.
void OnvifRequest::restoreNonceCount()
{
    if (client_->authType != ONVIF_AUTH_HTTP_DIGEST || !client_->digestSaved)
        return;
    http_da_data *data = static_cast<http_da_data *>(soap_lookup_plugin(soap_, http_da_id));
    if (data)
        data->nc = client_->digestNonceCount > 0 ? client_->digestNonceCount : 1;
}

void OnvifRequest::keepNonceCount()
{
    if (client_->authType != ONVIF_AUTH_HTTP_DIGEST)
        return;
    http_da_data *data = static_cast<http_da_data *>(soap_lookup_plugin(soap_, http_da_id));
    // Without a nonce the plugin has counted nothing for a challenge, and the record keeps its
    // earlier count.
    if (data && data->nonce)
        client_->digestNonceCount = static_cast<uint32_t>(data->nc);
}

// Takes everything allocated in the context along, including the results of text(), onvifFloat and
// onvifBool.
OnvifRequest::~OnvifRequest()
{
    if (soap_)
        onvifReleaseSoap(soap_);
}

// True means the record now holds the new challenge and the call may be repeated; false leaves the
// record untouched. gSOAP reports the HTTP status as the error, hence the comparison with 401.
bool OnvifRequest::prepareDigestRetry()
{
    if (client_->authType != ONVIF_AUTH_HTTP_DIGEST || soap_->error != 401)
        return false;
    // Only a Digest challenge is answered: a Basic one would send the password in clear.
    http_da_data *data = static_cast<http_da_data *>(soap_lookup_plugin(soap_, http_da_id));
    if (!digestChallenge_ || !data || !data->nonce || !soap_->authrealm || !client_->digestInfo)
        return false;
    // The old challenge is released first, because http_da_save fills the same record again.
    if (client_->digestSaved)
        onvifDigestInfoRelease(client_->digestInfo);
    http_da_save(soap_, client_->digestInfo, soap_->authrealm, client_->login.username, client_->login.password);
    client_->digestSaved = 1;
    // The note is used up; a further retry needs another challenge to set it again.
    digestChallenge_ = false;
    return true;
}

const char *OnvifRequest::faultCode() const
{
    // gSOAP returns the address of the text pointer, so both the address and the text behind it
    // are checked for null.
    const char **code = soap_faultcode(soap_);
    return onvifLogText(code ? *code : nullptr);
}

const char *OnvifRequest::faultString() const
{
    const char **text = soap_faultstring(soap_);
    return onvifLogText(text ? *text : nullptr);
}

// A null source gives an empty string; nullptr is returned only when the context has no memory
// left.
char *OnvifRequest::text(const char *source, size_t size)
{
    char *copy = static_cast<char *>(soap_malloc(soap_, size));
    if (copy)
        safeStrncpy(copy, source ? source : "", static_cast<uint32_t>(size));
    return copy;
}

// The result refers into the client record and is valid as long as the record is. With no profiles
// at all it is entry 0.
const OnvifProfile &onvifPtzProfile(const OnvifClient *client, OnvifPtzProfileRule rule)
{
    int count = client->profileCount < 0 ? 0 : client->profileCount;
    if (count > ONVIF_MAX_PROFILES)
        count = ONVIF_MAX_PROFILES;
    // Index 1 is the second profile. With ioCount 1 and a single profile, 1 is not below count 1,
    // so the loop searches and the last line falls back to entry 0.
    int picked = rule == ONVIF_PTZ_PROFILE_SELECTED && client->ioCount >= 1 ? 1 : 0;
    if (picked < count && client->profiles[picked].ptzConfigured)
        return client->profiles[picked];
    for (int i = 0; i < count; i++) {
        if (client->profiles[i].ptzConfigured)
            return client->profiles[i];
    }
    return client->profiles[picked < count ? picked : 0];
}

const OnvifProfile &onvifVideoSourceProfile(const OnvifClient *client)
{
    // The channel counts only when video sources were reported; an index outside the profile array
    // becomes 0.
    int index = client->ioCount > 0 ? client->channel : 0;
    if (index < 0 || index >= ONVIF_MAX_PROFILES)
        index = 0;
    return client->profiles[index];
}

char *onvifLoggedProfileToken(OnvifRequest &request, const OnvifProfile &profile)
{
    // The token belongs to the request's context and must not be used after the request is
    // destroyed.
    char *token = request.text(profile.token, ONVIF_TOKEN_LEN);
    KBD_LOG_INFO("request.ProfileToken : %s \r\n", token);
    return token;
}

// Taking the array by reference lets the compiler refuse a member that does not hold exactly two
// floats: minimum first, then maximum.
void onvifKeepRange(float (&member)[2], const tt__FloatRange *range)
{
    if (range) {
        member[0] = range->Min;
        member[1] = range->Max;
    }
}

// gSOAP holds optional fields as pointers and leaves out an element whose pointer is null, so a
// value needs storage that lasts until the call is done.
float *onvifFloat(soap *soap, float value)
{
    float *stored = static_cast<float *>(soap_malloc(soap, sizeof(float)));
    if (stored)
        *stored = value;
    return stored;
}

// Same storage rule as onvifFloat; nullptr when no memory is left.
bool *onvifBool(soap *soap, bool value)
{
    bool *stored = static_cast<bool *>(soap_malloc(soap, sizeof(bool)));
    if (stored)
        *stored = value;
    return stored;
}
