// Mangled answers: valid camera messages with bytes changed, cut or repeated,
// fed to the parser and the requests. Whatever comes back, the record keeps
// its bounds and every text stays terminated (the sanitizer build checks the
// memory side).
#include <cstring>
#include <random>
#include <sstream>

#include "onvif_discovery_parse.h"
#include "onvif_soap.h"
#include "onvif_test_fixture.h"

namespace {

// Applies one to eight random edits in turn, each at a position in the text as the edits before it
// left it. The generator comes by reference, so successive calls carry on one sequence instead of
// repeating the same edits.
std::string mutate(const std::string &base, std::mt19937 &random)
{
    std::string text = base;
    int edits = 1 + static_cast<int>(random() % 8);
    // The empty check guards the modulo in the next line: a cut at position 0 leaves no
    // characters, and a remainder by zero is undefined.
    for (int e = 0; e < edits && !text.empty(); e++) {
        size_t at = random() % text.size();
        switch (random() % 5) {
        case 0: text[at] = static_cast<char>(random() % 256); break;
        case 1: text.erase(at, 1 + random() % 16); break;
        // Repeats up to 63 characters in front of themselves, which can double a tag or half of
        // one. A length of 0 changes nothing.
        case 2: text.insert(at, text.substr(at, random() % 64)); break;
        // A run of up to 399 equal capitals makes one value very long, the case where a copy into
        // a fixed-size field has to cut.
        case 3: text.insert(at, std::string(random() % 400, 'A' + static_cast<char>(random() % 26))); break;
        default: text.resize(at); break;
        }
    }
    return text;
}

// Taking the array by reference lets N be its real size, so the search covers the whole field and
// stops at its end. strlen would run on past a field that lacks its terminator.
template <size_t N> bool terminated(const char (&field)[N])
{
    return memchr(field, '\0', N) != nullptr;
}

// Counts a bad result in the int behind user, and the test checks that count once after its loop,
// so one bad message does not end the run.
int32_t checkResult(OnvifProbeResult *result, void *user)
{
    bool ok = terminated(result->ip) && terminated(result->xaddr) && terminated(result->hardware) &&
              terminated(result->name) && result->port >= 0 && result->port <= 65535;
    if (!ok)
        ++*static_cast<int *>(user);
    return 0;
}

TEST(OnvifMangledAnswers, ProbeMatchesNeverOverrunTheResult)
{
    const std::string base =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:wsdd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><SOAP-ENV:Header>"
        "<wsa:MessageID>uuid:1</wsa:MessageID></SOAP-ENV:Header><SOAP-ENV:Body><wsdd:ProbeMatches>"
        "<wsdd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:c</wsa:Address></wsa:EndpointReference>"
        "<wsdd:Types>dn:NetworkVideoTransmitter</wsdd:Types><wsdd:Scopes>onvif://www.onvif.org/hardware/HW "
        "onvif://www.onvif.org/name/Cam</wsdd:Scopes><wsdd:XAddrs>http://192.168.1.64:8080/onvif/device_service "
        "http://10.0.0.1/x</wsdd:XAddrs><wsdd:MetadataVersion>1</wsdd:MetadataVersion></wsdd:ProbeMatch>"
        "</wsdd:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The fixed seed makes a build repeat the same messages on each run, so a failure can be
    // reproduced.
    std::mt19937 random(20261221);
    int bad = 0, parsed = 0;
    OnvifSearchContext context;
    context.timeout = 1;
    context.callback = checkResult;
    context.user = &bad;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 10000; i++) {
        // The first round uses the unchanged message, and the other 9999 are mutated copies of it.
        std::istringstream input(i == 0 ? base : mutate(base, random));
        OnvifAuthInfo auth = {ONVIF_AUTH_NONE, 0, nullptr};
        soap *parser = onvifInitSoapHeader(nullptr, nullptr, 1, &auth, nullptr);
        ASSERT_NE(parser, nullptr);
        // gSOAP reads from this stream instead of a socket. The stream must outlive the receive
        // call, which it does as a local of the same round.
        parser->is = &input;
        __wsdd__ProbeMatches answer;
        soap_default___wsdd__ProbeMatches(parser, &answer);
        // The order matters: each condition makes the next one valid to evaluate, and element 0 is
        // read only once the size is known to be above zero.
        if (soap_recv___wsdd__ProbeMatches(parser, &answer) == SOAP_OK && answer.wsdd__ProbeMatches &&
            answer.wsdd__ProbeMatches->__sizeProbeMatch > 0 && answer.wsdd__ProbeMatches->ProbeMatch[0].XAddrs) {
            parsed++;
            onvifProbeParse(&answer.wsdd__ProbeMatches->ProbeMatch[0], &context);
        }
        // Release comes after the parse because the strings and arrays in answer belong to this
        // gSOAP context. Each round has its own context, so nothing carries over.
        onvifReleaseSoap(parser);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad, 0);
    // Without this floor, bad could stay 0 simply because hardly any message got as far as
    // onvifProbeParse.
    EXPECT_GT(parsed, 100) << "the mutations should leave many messages readable";
}

class OnvifMangledRequestTest : public OnvifClientTest {
protected:
    void SetUp() override
    {
        OnvifClientTest::SetUp();
        fillAddresses();
        fillProfiles(2);
        client->extensionStatus = ONVIF_EXTENSION_ENABLED;
        safeCopyField(client->extensionXaddr, camera.address("onvif_ext").c_str());
    }

    // The text checks walk whole arrays, not just the entries counted as used, so an unterminated
    // text in an unused slot fails too.
    void expectRecordWithinBounds()
    {
        EXPECT_GE(client->profileCount, 0);
        EXPECT_LE(client->profileCount, ONVIF_MAX_PROFILES);
        EXPECT_LE(client->presetCount, ONVIF_MAX_PRESETS);
        EXPECT_LE(client->presetTourCount, ONVIF_MAX_PRESET_TOURS);
        EXPECT_LE(client->patternCount, ONVIF_MAX_PATTERNS);
        for (const OnvifProfile &profile : client->profiles)
            EXPECT_TRUE(terminated(profile.name) && terminated(profile.token) && terminated(profile.sourceToken));
        for (const PresetTourInfo &tour : client->presetTours) {
            EXPECT_LE(tour.presetNumInTour, ONVIF_MAX_TOUR_SPOTS);
            EXPECT_TRUE(terminated(tour.tourName) && terminated(tour.tourToken));
        }
        for (const auto &token : client->patternTokens)
            EXPECT_TRUE(terminated(token));
        EXPECT_TRUE(terminated(client->deviceXaddr) && terminated(client->mediaXaddr) &&
                    terminated(client->ptzXaddr) && terminated(client->imagingXaddr) &&
                    terminated(client->manufacturer));
    }
};

TEST_F(OnvifMangledRequestTest, MangledAnswersKeepTheRecordWithinBounds)
{
    // The operation name selects both the default answer to mangle and the answer the camera
    // replaces, so it must match the request that send makes.
    struct Request {
        const char *operation;
        int32_t (*send)(OnvifClient *);
    } requests[] = {
        {"GetCapabilities", onvifGetCapabilities}, {"GetProfiles", onvifGetProfiles},
        {"GetDeviceInformation", onvifGetDeviceInfomation}, {"GetNodes", onvifGetNodes},
        {"GetPresetTours", onvifGetPresetTours}, {"GetOptions", onvifGetImagingOptions},
        {"GetImagingSettings", onvifGetImagingSettings}, {"GetPatterns", onvifGetPatternsHik},
    };
    std::mt19937 random(1221);
    ::testing::internal::CaptureStdout();
    // All 8 times 250 answers go to one client, so damage from one request can pile up with the
    // next. Return values are ignored because a mangled answer may rightly fail; only the final
    // state of the record counts.
    for (const Request &request : requests) {
        std::string base = OnvifCamera::defaultAnswer(request.operation, "127.0.0.1", camera.port());
        for (int i = 0; i < 250; i++) {
            camera.setAnswer(request.operation, mutate(base, random));
            request.send(client);
            // Keep the addresses usable for the next request.
            fillAddresses();
        }
        camera.clearRequests();
    }
    ::testing::internal::GetCapturedStdout();
    expectRecordWithinBounds();
}

} // namespace
