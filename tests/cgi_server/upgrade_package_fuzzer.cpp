// libFuzzer over the upgrade installer: every input is a package file handed to the
// installer under a device root of its own; the staging directory is emptied after
// each run, and a refused package must have left no file in it. The magic words are
// set so that inputs reach the header checks.
#include "cgi_protocol.h"
#include "upgrade_package.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string root;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string pattern = (fs::temp_directory_path() / "kbd-upgrade-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    root = pattern;
    fs::create_directories(root + CGI_UPLOAD_DIR);
    fs::create_directories(root + "/mnt/mtd/oem");
    setenv("KBD_ROOT", root.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.size() >= 8)
        std::memcpy(&bytes[0], "updfupda", 8);
    {
        std::ofstream file(root + CGI_UPLOAD_DIR "fuzz.kbu", std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
    }
    int result = installUpgradePackage(CGI_UPLOAD_DIR "fuzz.kbu");
    std::error_code error;
    // Whatever the outcome, nothing may appear outside the staging directory.
    for (const fs::directory_entry &entry : fs::directory_iterator(root + "/mnt/mtd/oem", error)) {
        if (entry.path().filename() != "update")
            std::abort();
    }
    if (result == 0 && !fs::exists(root + UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME))
        std::abort();
    // A refused or failed package leaves none of its files behind.
    for (fs::recursive_directory_iterator it(root + UPGRADE_STAGING_DIR, error), end; result != 0 && !error && it != end;
         it.increment(error)) {
        if (!it->is_directory())
            std::abort();
    }
    fs::remove_all(root + UPGRADE_STAGING_DIR, error);
    return 0;
}
