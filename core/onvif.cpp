#include "onvif.h"

#include "log.h"
#include "profile_select.h"
#include "rtsp_channel.h"
#include "safe_strncpy.h"
#include "stream_address.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char separator[] = "============================================";

// The toolkit's result for a fault the camera answered as the sender's: the camera
// has the service but not this request, and the usual values stand in.
const int32_t SOAP_SENDER_FAULT = 1;

void defaultPtzNodes(OnvifPtzNodes &nodes)
{
    nodes.continuousMovePanTiltX.xMin = -1.0f;
    nodes.continuousMovePanTiltX.xMax = 1.0f;
    nodes.continuousMovePanTiltY.yMin = -1.0f;
    nodes.continuousMovePanTiltY.yMax = 3.0f;
    nodes.continuousMoveZoom[0] = -1.0f;
    nodes.continuousMoveZoom[1] = 1.0f;
    nodes.maxPresetNumber = 254;
    nodes.homeSupport = 0;
    nodes.maxAuxiliaryCommands = 0;
}

// Runs a request; when it fails, switches the client to HTTP Digest and runs it once more.
template <typename Request> int32_t withDigestFallback(OnvifClient *client, Request request)
{
    // The switch stays in the client after the call, so later requests, including those sent
    // without this helper, start with HTTP Digest. Any non-zero result causes it, not just a
    // refused login.
    if (request() == 0)
        return 0;
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    return request();
}

} // namespace

Onvif::Onvif(const SavedDevice *device, MyRtspClientCallback callback)
    : mOvifClient(nullptr), mIp(), mPort(0), mUsername(), mPassword(), mCallback(callback), mRtsp(nullptr)
{
    // A null device leaves the address and login empty, which is enough for onvifSearch: it reads
    // neither.
    if (!device)
        return;
    safeCopyField(mIp, device->ip);
    mPort = device->port;
    safeCopyField(mUsername, device->username);
    safeCopyField(mPassword, device->password);
}

Onvif::~Onvif()
{
    release();
}

void Onvif::release()
{
    closeStream();
    if (mOvifClient)
        destroyOnvifClient(&mOvifClient);
}

int initOnvifStatus(OnvifClient *client, const Onvif *camera)
{
    if (!client) {
        KBD_LOG_ERR("client is null \r");
        return -1;
    }
    if (!camera) {
        KBD_LOG_ERR("onvifUserInfo is null \r");
        return -1;
    }
    std::printf("mIp : %s \r\n", camera->mIp);
    safeCopyField(client->login.ip, camera->mIp);
    client->login.port = camera->mPort;
    safeCopyField(client->login.username, camera->mUsername);
    safeCopyField(client->login.password, camera->mPassword);
    std::printf("ip : %s \r\n", client->login.ip);
    client->authType = ONVIF_AUTH_NONE;
    client->status = ONVIF_CLIENT_STATUS_CONNECTED;
    client->extensionStatus = ONVIF_EXTENSION_ENABLED;
    std::printf("%s\n", separator);
    std::printf("  ip      = %s\n", client->login.ip);
    std::printf("  port    = %d\n", client->login.port);
    std::printf("  username= %s\n", client->login.username);
    std::printf("%s\n", separator);
    return 0;
}

int Onvif::openChannel()
{
    ProfileSelect *select = getProfileSelect();
    mOvifClient = createOnvifClient();
    if (!mOvifClient) {
        KBD_LOG_ERR("createOnvifClient failed!");
        return -1;
    }
    if (initOnvifStatus(mOvifClient, this) != 0) {
        KBD_LOG_ERR("initOnvifStatus failed!");
        return -1;
    }
    OnvifClient *client = mOvifClient;
    client->authType = ONVIF_AUTH_WSSE_DIGEST;
    if (withDigestFallback(client, [client] { return onvifGetCapabilities(client); }) != 0) {
        KBD_LOG_ERR("onvifGetCapabilities failed!");
        return -1;
    }
    if (withDigestFallback(client, [client] { return onvifGetProfiles(client); }) != 0) {
        KBD_LOG_ERR("onvifGetProfiles failed!");
        return -1;
    }
    // A camera without the chosen profile opens its first one.
    if (select->profileNumber < 1 || select->profileNumber > client->profileCount)
        select->profileNumber = 1;
    if (onvifGetDeviceInfomation(client) != 0) {
        KBD_LOG_ERR("onvifGetDeviceInfomation failed!");
        return -1;
    }
    int32_t profileNumber = select->profileNumber;
    if (onvifGetStreamUri(client, &profileNumber) != 0) {
        KBD_LOG_ERR("onvifGetStreamUri failed!");
        return -1;
    }
    // What the camera lacks of PTZ, focus, imaging, patterns or tours fails its own
    // commands later; the connection stands without it.
    int32_t result = onvifGetNodes(client);
    KBD_LOG_INFO("revert : %d\n", result);
    if (result == SOAP_SENDER_FAULT)
        defaultPtzNodes(client->ptzNodes);
    else if (client->ptzNodes.continuousMovePanTiltY.yMax == -1.0f)
        client->ptzNodes.continuousMovePanTiltY.yMax = 1.0f;
    result = onvifGetFocusMoveOption(client);
    KBD_LOG_INFO("revert : %d\n", result);
    if (result == SOAP_SENDER_FAULT) {
        client->focusMoveSpeedRange[0] = -1.0f;
        client->focusMoveSpeedRange[1] = 1.0f;
    }
    onvifGetImagingOptions(client);
    KBD_LOG_INFO("revert : %d\n", onvifGetPatternsHik(client));
    KBD_LOG_INFO("revert : %d\n", onvifGetPresetTours(client));

    OnvifStreamUri &stream = client->streamUris[profileNumber - 1];
    if (stream.uri[0] == '\0') {
        KBD_LOG_INFO("RTSP URI is null!\n");
        select->oversizeReconnectArmed = 0;
        return 0;
    }
    if (!rewriteStreamHost(stream.uri, mIp, stream.uri, sizeof stream.uri)) {
        KBD_LOG_ERR("stream address unusable: %s", streamAddressForLog(stream.uri).c_str());
        return -1;
    }
    std::printf("uri:%s\n", streamAddressForLog(stream.uri).c_str());
    mRtsp = new RtspChannel(stream.uri, mUsername, mPassword, mCallback);
    mRtsp->profileCount = client->profileCount;
    if (mRtsp->openChannel() != 0) {
        KBD_LOG_ERR("mRtsp->openChannel() failed");
        return -1;
    }
    select->oversizeReconnectArmed = 0;
    return 0;
}

int Onvif::closeChannel()
{
    KBD_LOG_DEBUG("\nclose Channel\n");
    release();
    return 0;
}

void Onvif::closeStream()
{
    if (!mRtsp)
        return;
    mRtsp->closeChannel();
    delete mRtsp;
    mRtsp = nullptr;
}

int Onvif::onvifSearch(OnvifResultCallback callback, void *user)
{
    OnvifSearchContext context;
    context.timeout = 5;
    context.status = ONVIF_SEARCH_STATUS_INIT;
    context.state = ONVIF_SEARCH_STATE_RUNNING;
    context.callback = callback;
    context.user = user;
    if (onvifSearchBroadcast(&context) != 0) {
        KBD_LOG_ERR("onvifSearchBroadcast failed");
        return -1;
    }
    // The context lives in this stack frame, so the function must not return before the state is
    // DONE. A search that ends without success still returns 0; -1 means the broadcast call
    // failed.
    while (context.state != ONVIF_SEARCH_STATE_DONE)
        usleep(5 * 1000);
    std::printf(context.status == ONVIF_SEARCH_STATUS_SUCCESS ? "search success\n" : "search failed\n");
    return 0;
}
