// Writes the seed inputs of the ONVIF answer fuzzer into a folder: every call once
// with the stand-in camera's answer in each authentication mode (HTTP Digest after a
// challenge), the core service's connection sequence, and a WS-Discovery match.
#include "onvif_camera.h"
#include "onvif_fuzz_calls.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#define ONVIF_FUZZ_NAME(operation, call) #operation,
// Built from the same macro list as the fuzzer's runCall, so an index here is the call number
// there. Reordering that list changes what existing seeds mean.
const std::vector<std::string> operations = {ONVIF_FUZZ_CALLS(ONVIF_FUZZ_NAME)};
#undef ONVIF_FUZZ_NAME

// The values 0, 1 and 2 are positions in the fuzzer's authTypes table, so both orders must agree.
enum { AUTH_NONE, AUTH_WSSE, AUTH_DIGEST };

// The empty body and "Connection: close" end this exchange, so the retry opens a new connection
// and reads the next record.
const char *const digestChallenge =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"kbd-camera\", qop=\"auth\", "
    "nonce=\"4a5b6c7d8e9f\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\nContent-Length: 0\r\n"
    "Connection: close\r\n\r\n";

// One record as the fuzzer splits it: call number, length with the low byte first, answer. An
// answer of 300 bytes (0x012c) gets the length bytes 2c 01.
std::string record(size_t call, const std::string &answer)
{
    std::string bytes;
    bytes += char(call);
    bytes += char(answer.size() & 0xff);
    bytes += char((answer.size() >> 8) & 0xff);
    return bytes + answer.substr(0, 0xffff);
}

std::string answerOf(const std::string &operation)
{
    // A discovery match arrives as a datagram, so it goes without the HTTP header the other
    // answers get.
    if (operation == "ProbeMatches") {
        OnvifDiscoveryResponder::Match match;
        match.xaddrs = "http://192.168.1.64:8899/onvif/device_service";
        match.scopes = "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Gate";
        return OnvifDiscoveryResponder::probeMatches(match, "uuid:probe", 1);
    }
    return OnvifCamera::httpAnswer(OnvifCamera::defaultAnswer(operation, "192.168.1.64", 80));
}

size_t callOf(const std::string &operation)
{
    for (size_t i = 0; i < operations.size(); ++i) {
        if (operations[i] == operation)
            return i;
    }
    // An unknown name also gives 0, the first call's number, so callers must pass names from the
    // list.
    return 0;
}

void write(const fs::path &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    fs::path folder = argv[1];
    fs::create_directories(folder);
    for (size_t call = 0; call < operations.size(); ++call) {
        std::string answer = answerOf(operations[call]);
        std::string name = std::to_string(call) + "-" + operations[call];
        write(folder / (name + "-none"), std::string(1, char(AUTH_NONE)) + record(call, answer));
        write(folder / (name + "-wsse"), std::string(1, char(AUTH_WSSE)) + record(call, answer));
        // Two records but one call: its first connection reads the challenge and its retry the
        // answer, so the second record's call number goes unused.
        write(folder / (name + "-digest"),
              std::string(1, char(AUTH_DIGEST)) + record(call, digestChallenge) + record(call, answer));
    }
    // The connection sequence in HTTP Digest mode: one challenge, then answers only.
    std::string sequence(1, char(AUTH_DIGEST));
    // This record's number starts GetCapabilities, whose retry then reads the first answer added
    // by the loop. The fuzzer keeps one client record for the whole input, so the later calls can
    // reuse the digest state.
    sequence += record(callOf("GetCapabilities"), digestChallenge);
    for (const char *operation : {ONVIF_FUZZ_CONNECTION_SEQUENCE})
        sequence += record(callOf(operation), answerOf(operation));
    write(folder / "connection-sequence", sequence);
    return 0;
}
