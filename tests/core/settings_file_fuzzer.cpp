// libFuzzer over the settings file loader and writer. An input is a NetworkInfo record
// (148 bytes) and a SystemSetting record (48 bytes) as a peer sends them, then the text
// of config.xml; shorter inputs are padded with zeros. Every reader runs on the file;
// then each writer in turn. Properties: a write that reports success reads back as
// written, and leaves the other settings of the file as they read before; a write that
// fails leaves the file as it was, byte for byte.
#include "config_xml.h"
#include "device_files.h"
#include "device_path.h"
#include "test_root.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

std::unique_ptr<TestRoot> root;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

std::string fileBytes()
{
    std::ifstream file(devicePath(CONFIG_FILE_PATH), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

template <size_t N> bool terminated(const char (&text)[N])
{
    return strnlen(text, N) < N;
}

// What a text field of a written record reads back as: cut to fit, terminated.
template <size_t N> std::string written(const char (&text)[N])
{
    return std::string(text, strnlen(text, N - 1));
}

struct Read {
    bool network = false, system = false;
    NetworkInfo info;
    SystemSetting setting;
};

Read readAll()
{
    Read read;
    read.network = getNetworkInfo(CONFIG_FILE_PATH, &read.info) == 0;
    read.system = getSystemInfo(CONFIG_FILE_PATH, &read.setting) == 0;
    check(terminated(read.info.ip) && terminated(read.info.mask) && terminated(read.info.gateway) &&
              terminated(read.info.dns) && terminated(read.info.mac),
          "the texts read are terminated");
    SystemSetting version;
    if (getVersion(CONFIG_FILE_PATH, &version) == 0)
        check(terminated(version.version), "the version read is terminated");
    if (std::optional<std::string> mac = getMacFromConfig())
        check(mac->size() < sizeof read.info.mac, "the MAC text fits its field");
    return read;
}

void checkNetworkReadsBack(const NetworkInfo &wanted)
{
    NetworkInfo back;
    check(getNetworkInfo(CONFIG_FILE_PATH, &back) == 0, "a network write that succeeded reads");
    check(back.type == (wanted.type ? 1 : 0), "the network type reads back");
    check(back.ip == written(wanted.ip) && back.mask == written(wanted.mask) &&
              back.gateway == written(wanted.gateway) && back.dns == written(wanted.dns),
          "the addresses read back");
    // The factory MAC reads as none.
    std::string mac = written(wanted.mac);
    check(back.mac == (mac == FACTORY_MAC ? std::string() : mac), "the MAC reads back");
}

void checkSystemReadsBack(const SystemSetting &wanted)
{
    SystemSetting back;
    check(getSystemInfo(CONFIG_FILE_PATH, &back) == 0, "a system write that succeeded reads");
    check(back.language == (wanted.language == 1 || wanted.language == 2 ? wanted.language : 0),
          "the language reads back");
    check(back.sound == (wanted.sound == 0 ? 0 : 1), "the sound reads back");
}

bool sameNetwork(const NetworkInfo &a, const NetworkInfo &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    root = std::make_unique<TestRoot>();
    std::atexit([] { root.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NetworkInfo network;
    SystemSetting setting;
    std::string bytes(reinterpret_cast<const char *>(data), size);
    bytes.resize(std::max(bytes.size(), sizeof network + sizeof setting), '\0');
    std::memcpy(&network, bytes.data(), sizeof network);
    std::memcpy(&setting, bytes.data() + sizeof network, sizeof setting);
    {
        std::ofstream file(devicePath(CONFIG_FILE_PATH), std::ios::binary | std::ios::trunc);
        file.write(bytes.data() + sizeof network + sizeof setting,
                   std::streamsize(bytes.size() - sizeof network - sizeof setting));
    }

    Read before = readAll();
    std::string old = fileBytes();
    if (setNetworkInfo(CONFIG_FILE_PATH, &network) == 0) {
        checkNetworkReadsBack(network);
        if (before.system) {
            SystemSetting now;
            check(getSystemInfo(CONFIG_FILE_PATH, &now) == 0 && now.language == before.setting.language &&
                      now.sound == before.setting.sound,
                  "a network write keeps the system settings");
        }
    } else {
        check(fileBytes() == old, "a failed network write changes nothing");
    }

    before = readAll();
    old = fileBytes();
    if (setSystemInfo(CONFIG_FILE_PATH, &setting) == 0) {
        checkSystemReadsBack(setting);
        if (before.network) {
            NetworkInfo now;
            check(getNetworkInfo(CONFIG_FILE_PATH, &now) == 0 && sameNetwork(now, before.info),
                  "a system write keeps the network settings");
        }
    } else {
        check(fileBytes() == old, "a failed system write changes nothing");
    }

    old = fileBytes();
    if (setNetworkAndSystemInfo(CONFIG_FILE_PATH, &network, &setting) == 0) {
        checkNetworkReadsBack(network);
        checkSystemReadsBack(setting);
    } else {
        check(fileBytes() == old, "a failed write of both changes nothing");
    }
    return 0;
}
