// The request frame: authentication modes, the HTTP Digest retry, faults,
// time-outs and the SOAP context settings.
#include <chrono>
#include <cstring>

#include "onvif_soap.h"
#include "onvif_test_fixture.h"
#include "test_deadline.h"

namespace {

class OnvifFrameTest : public OnvifClientTest {
protected:
    int getDeviceInformation()
    {
        // With the addresses filled in, the device information request needs no
        // onvifGetCapabilities call before it, so the request counts in these tests cover this one
        // call alone.
        fillAddresses();
        return onvifGetDeviceInfomation(client);
    }
};

TEST_F(OnvifFrameTest, WsSecurityDigestIsAcceptedWithoutHttpAuthorization)
{
    camera.setAuth(OnvifCamera::Auth::Wsse);
    client->authType = ONVIF_AUTH_WSSE_DIGEST;
    EXPECT_EQ(onvifGetCapabilities(client), 0);
    auto requests = camera.requests();
    // The WS-Security token travels in the first request already; unlike HTTP Digest, it needs no
    // challenge from the camera first.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].wsseValid);
    EXPECT_FALSE(requests[0].digestAuthorization || requests[0].basicAuthorization);
    EXPECT_NE(requests[0].body.find("#PasswordDigest"), std::string::npos);
    EXPECT_EQ(requests[0].body.find("admin123"), std::string::npos) << "the password must not travel in clear";
}

// A 400 comes back as 1, the same code a Sender fault gives, while a 401 comes back as 401.
// Neither leads to a second request or leaves a saved challenge behind.
TEST_F(OnvifFrameTest, WsSecurityRejectionIsReturnedAtOnceWithoutRetry)
{
    struct Case {
        int rejectStatus;
        int expected;
    } cases[] = {{400, 1}, {401, 401}};
    for (const Case &c : cases) {
        // Both cases share one camera, so the request list is emptied to keep the count below at
        // one.
        camera.clearRequests();
        camera.setAuth(OnvifCamera::Auth::Wsse);
        camera.setWsseRejectStatus(c.rejectStatus);
        // The password is changed on the camera's side, which makes the client's unchanged login
        // the wrong one.
        camera.setCredentials("admin", "other-password");
        client->authType = ONVIF_AUTH_WSSE_DIGEST;
        EXPECT_EQ(getDeviceInformation(), c.expected) << c.rejectStatus;
        EXPECT_EQ(camera.requests().size(), 1u);
        EXPECT_EQ(client->digestSaved, 0);
    }
}

TEST_F(OnvifFrameTest, HttpDigestSavesTheChallengeAndTheNextRequestNeedsNoRetry)
{
    camera.setAuth(OnvifCamera::Auth::HttpDigest);
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    EXPECT_EQ(onvifGetCapabilities(client), 0);
    auto requests = camera.requests();
    // The first request goes out without authorization and meets the 401; the second answers its
    // challenge. The WS-Security header must stay out of it, as the two modes do not mix.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].digestAuthorization);
    EXPECT_TRUE(requests[1].digestValid);
    EXPECT_FALSE(requests[1].wssePresent);
    EXPECT_EQ(client->digestSaved, 1);

    camera.clearRequests();
    // No fillAddresses here: the call relies on what onvifGetCapabilities stored in the client,
    // and on the challenge saved by the same exchange.
    EXPECT_EQ(onvifGetDeviceInfomation(client), 0);
    requests = camera.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].digestValid);
    EXPECT_STREQ(client->model, "PTZ-2000");
}

// One nonce serves many requests, each with the next nonce count; the camera
// refuses a count that does not grow.
TEST_F(OnvifFrameTest, HttpDigestCountsTheNonceUpOverTenRequests)
{
    camera.setAuth(OnvifCamera::Auth::HttpDigest);
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    fillAddresses();
    // The two operations alternate, which shows that they share one nonce and one count instead of
    // keeping a count each.
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(i % 2 ? onvifGetDeviceInfomation(client) : onvifGetCapabilities(client), 0) << i;
    auto requests = camera.requests();
    // Ten calls plus the one repeated after the challenge make eleven requests.
    ASSERT_EQ(requests.size(), 11u) << "only the first request meets a challenge";
    EXPECT_FALSE(requests[0].digestAuthorization);
    // Request 0 carries no authorization, so the index of each later request is also its expected
    // nonce count. The count is written as eight hexadecimal digits: request 10 must carry
    // "0000000a", not "00000010".
    for (size_t i = 1; i < requests.size(); i++) {
        char expected[24];
        snprintf(expected, sizeof expected, "%08zx", i);
        EXPECT_EQ(requests[i].nonceCount, expected) << i;
        EXPECT_EQ(requests[i].nonce, requests[1].nonce) << i;
        EXPECT_TRUE(requests[i].digestValid) << i;
    }
}

// The camera turns down the answer to its challenge as well. Two requests, not three, show that
// the client retries once and then hands the 401 to the caller; the challenge stays saved even so.
TEST_F(OnvifFrameTest, HttpDigestAnswered401TwiceReturns401)
{
    camera.setAuth(OnvifCamera::Auth::HttpDigest);
    camera.setExtraDigestRejections(1);
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    int result = 0;
    std::string log = capturedLog([&] { result = onvifGetCapabilities(client); });
    EXPECT_EQ(result, 401);
    EXPECT_EQ(camera.requests().size(), 2u);
    EXPECT_NE(log.find("username password 401"), std::string::npos);
    EXPECT_NE(log.find("soap_call___tds__GetCapabilities error no=401"), std::string::npos);
    EXPECT_EQ(client->digestSaved, 1);
}

// The first call saves a challenge, which the camera then stops accepting. The next call sends one
// request with the old nonce, is refused, and succeeds with the new nonce, so a stale challenge
// costs one extra request and not a failed call.
TEST_F(OnvifFrameTest, AStaleSavedChallengeIsReplacedByTheNewOne)
{
    camera.setAuth(OnvifCamera::Auth::HttpDigest);
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    ASSERT_EQ(onvifGetCapabilities(client), 0);
    camera.setRotateNonce(true);
    camera.setExtraDigestRejections(0);
    // The camera now refuses the saved nonce once and issues a new one.
    camera.clearRequests();
    camera.setExtraDigestRejections(1);
    EXPECT_EQ(onvifGetDeviceInfomation(client), 0);
    auto requests = camera.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].digestValid);
    EXPECT_TRUE(requests[1].digestValid);
}

// Basic authorization carries the password in a form anyone on the way can read. The client must
// therefore end with the 401 after a single request, with no challenge saved.
TEST_F(OnvifFrameTest, ABasicChallengeIsNeverAnsweredWithThePassword)
{
    camera.setAuth(OnvifCamera::Auth::HttpBasic);
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    EXPECT_EQ(getDeviceInformation(), 401);
    auto requests = camera.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].basicAuthorization);
    EXPECT_EQ(client->digestSaved, 0);
}

// The camera offers a Digest challenge that the client could answer, but the retry belongs to HTTP
// Digest mode alone.
TEST_F(OnvifFrameTest, WsSecurityModeDoesNotRetryA401)
{
    camera.setAuth(OnvifCamera::Auth::HttpDigest);
    client->authType = ONVIF_AUTH_WSSE_DIGEST;
    EXPECT_EQ(getDeviceInformation(), 401);
    EXPECT_EQ(camera.requests().size(), 1u);
}

// The codes are gSOAP's own: 1 for a fault blamed on the sender, 2 for one on the receiver. For
// the first case the log must contain "soap_call___tds__GetDeviceInformation error no=1
// SOAP-ENV:Sender Not today".
TEST_F(OnvifFrameTest, FaultsGiveTheToolkitCodeAndTheErrorLineCarriesThem)
{
    struct Case {
        const char *code;
        int expected;
    } cases[] = {{"Sender", 1}, {"Receiver", 2}};
    for (const Case &c : cases) {
        camera.setFault("GetDeviceInformation", c.code, "Not today");
        // The model is kept aside to show that a fault leaves the client's stored fields as they
        // were.
        std::string before = client->model;
        int result = 0;
        std::string log = capturedLog([&] { result = getDeviceInformation(); });
        EXPECT_EQ(result, c.expected);
        EXPECT_NE(log.find(std::string("soap_call___tds__GetDeviceInformation error no=") + std::to_string(c.expected) +
                           " SOAP-ENV:" + c.code + " Not today"),
                  std::string::npos)
            << log;
        EXPECT_EQ(client->model, before);
    }
}

TEST_F(OnvifFrameTest, AStallingCameraTimesOutWithinTheBound)
{
    camera.setBehaviour("GetDeviceInformation", OnvifCamera::Behaviour::Stall);
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(getDeviceInformation(), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower limit tells a real time-out from a call that failed at once for some other reason.
    EXPECT_GE(seconds, 4.5);
    EXPECT_LT(seconds, ONVIF_REQUEST_TIMEOUT + 2.0 * testTimeScale());
}

TEST_F(OnvifFrameTest, AHugeAnswerIsReadOnlyUpToTheBound)
{
    // Each announces 1.5 GB; the client must give up after a few MB of it. What the
    // camera got rid of includes the socket buffers on the way.
    for (OnvifCamera::Behaviour flood : {OnvifCamera::Behaviour::FloodUnauthorized,
                                         OnvifCamera::Behaviour::FloodNotFound, OnvifCamera::Behaviour::FloodAnswer}) {
        camera.setBehaviour("GetDeviceInformation", flood);
        // The camera's byte counter runs on over the three cases, so each case is measured as a
        // difference.
        size_t before = camera.floodBytesSent();
        auto start = std::chrono::steady_clock::now();
        EXPECT_NE(getDeviceInformation(), 0);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t taken = camera.floodBytesSent() - before;
        // The limit is 24 * 1048576 = 25165824 bytes, far below the announced size but with room
        // for what the socket buffers swallow.
        EXPECT_LT(taken, size_t(24) << 20) << int(flood);
        EXPECT_LT(seconds, 5.0 * testTimeScale()) << int(flood);
        EXPECT_EQ(client->manufacturer[0], '\0');
    }
}

// A camera that keeps sending a little can renew a time-out that applies to each read alone. The
// limit here is on the whole request, however often data arrives.
TEST_F(OnvifFrameTest, ADrippingCameraIsGivenUpWithinTheBound)
{
    camera.setBehaviour("GetDeviceInformation", OnvifCamera::Behaviour::Drip);
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(getDeviceInformation(), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, ONVIF_REQUEST_TIMEOUT + 3.0 * testTimeScale());
}

TEST_F(OnvifFrameTest, AClosedConnectionFailsWithoutHarm)
{
    camera.setBehaviour("GetDeviceInformation", OnvifCamera::Behaviour::Close);
    EXPECT_NE(getDeviceInformation(), 0);
    EXPECT_EQ(client->manufacturer[0], '\0');
}

TEST_F(OnvifFrameTest, ARefusedConnectionFails)
{
    // The camera is stopped before the request, so nothing accepts the connection. Only a non-zero
    // result is required, not a particular code.
    camera.stop();
    EXPECT_NE(getDeviceInformation(), 0);
}

// gSOAP takes a time-out of 0 as no limit and a negative one as microseconds, so passing 0 or -3
// through would wait for ever or hardly at all. Both are replaced by 10 seconds, for sending,
// receiving and connecting alike.
TEST(OnvifSoapContext, TimeoutsBelowOneSecondGiveTenSeconds)
{
    struct Case {
        int timeout;
        int expected;
    } cases[] = {{0, 10}, {-3, 10}, {1, 1}, {5, 5}};
    OnvifAuthInfo auth = {ONVIF_AUTH_NONE, 0, nullptr};
    for (const Case &c : cases) {
        soap *context = onvifInitSoapHeader(nullptr, nullptr, c.timeout, &auth, nullptr);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->send_timeout, c.expected);
        EXPECT_EQ(context->recv_timeout, c.expected);
        EXPECT_EQ(context->connect_timeout, c.expected);
        EXPECT_EQ(context->header, nullptr);
        onvifReleaseSoap(context);
    }
}

// The mode asks for WS-Security, but there is no login to build a token from. The context must
// still be usable, just without a header.
TEST(OnvifSoapContext, WsSecurityWithoutLoginAddsNoHeader)
{
    OnvifAuthInfo auth = {ONVIF_AUTH_WSSE_DIGEST, 0, nullptr};
    soap *context = onvifInitSoapHeader(nullptr, nullptr, 5, &auth, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->header, nullptr);
    onvifReleaseSoap(context);
}

TEST(OnvifSoapContext, AddressingFillsMessageIdToAndAction)
{
    OnvifAddressing addressing;
    safeCopyField(addressing.to, "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
    safeCopyField(addressing.action, "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
    OnvifAuthInfo auth = {ONVIF_AUTH_NONE, 0, nullptr};
    SOAP_ENV__Header header;
    soap *context = onvifInitSoapHeader(&header, &addressing, 1, &auth, nullptr);
    ASSERT_NE(context, nullptr);
    // The context points at the caller's header and holds no copy, so the header has to outlive
    // the context's use of it.
    EXPECT_EQ(context->header, &header);
    EXPECT_STREQ(header.wsa__To, addressing.to);
    EXPECT_STREQ(header.wsa__Action, addressing.action);
    ASSERT_NE(header.wsa__MessageID, nullptr);
    std::string id = header.wsa__MessageID;
    // The id is "uuid:" (5), four decimal digits, a fixed middle part (20) and twelve hexadecimal
    // digits: 5 + 4 + 20 + 12 = 41. The substr offsets 5, 9 and 29 below follow from these
    // lengths.
    ASSERT_EQ(id.size(), 41u);
    EXPECT_EQ(id.substr(0, 5), "uuid:");
    EXPECT_EQ(id.substr(5, 4).find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_EQ(id.substr(9, 20), "d68a-1dd2-11b2-a105-");
    EXPECT_EQ(id.substr(29).find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    // The header was handed over without being filled, so the null here shows that the call sets
    // this member even when no security is asked for.
    EXPECT_EQ(header.wsse__Security, nullptr);
    onvifReleaseSoap(context);
}

TEST(OnvifSslLocks, CleanupWithoutSetupChangesNothingAndSetupCleansUp)
{
    // Cleanup must do nothing when no setup came before it, and again when it is called a second
    // time after one setup.
    onvifSslThreadCleanup();
    EXPECT_EQ(onvifSslThreadSetup(), 0);
    onvifSslThreadCleanup();
    onvifSslThreadCleanup();
    CRYPTO_dynlock_value *lock = onvifSslDynLockCreate(__FILE__, __LINE__);
    ASSERT_NE(lock, nullptr);
    // Mode 1 has OpenSSL's CRYPTO_LOCK bit and takes the lock; mode 2 lacks it and releases the
    // lock. The release has to come before the destroy, as a mutex must not be destroyed while it
    // is held.
    onvifSslDynLockLock(1, lock, __FILE__, __LINE__);
    onvifSslDynLockLock(2, lock, __FILE__, __LINE__);
    onvifSslDynLockDestroy(lock, __FILE__, __LINE__);
}

} // namespace
