/*
 * Turns a list of directories and files into the bytes of an upgrade package: one fixed-size
 * header, then the file contents back to back. Adding entries only collects them; layout and the
 * limit checks happen in build(), which writeTo() calls. Files name their directory by index, so a
 * directory is added first to obtain that index. goodPackage() and packFolder() fill a builder
 * that callers can still change before it is written.
 */
#include "upgrade_package_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// N is deduced from the field, so text that is too long is cut without an error: 40 characters in
// a 32-byte field keep the first 32. Shorter text is padded with zeros.
template <size_t N> void copyRaw(char (&field)[N], const std::string &text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

std::string readAll(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace

UpgradePackageBuilder::UpgradePackageBuilder() : mDirs{""} {}

int UpgradePackageBuilder::addDir(const std::string &path)
{
    mDirs.push_back(path);
    return int(mDirs.size() - 1);
}

// The index and name are stored unchecked, which lets tests build packages with paths the
// installer must refuse.
void UpgradePackageBuilder::addFile(int dirIndex, const std::string &name, const std::string &data)
{
    mFiles.push_back({dirIndex, name, data});
}

std::string UpgradePackageBuilder::build() const
{
    std::unique_ptr<UpgradePackageHeader> header(new UpgradePackageHeader());
    std::memset(header.get(), 0, sizeof *header);
    std::memcpy(header->magic, "updf", 4);
    std::memcpy(header->subMagic, "upda", 4);
    // Must come before the loops, which would otherwise write past the header's tables. Entry 0
    // counts towards the directory limit.
    if (mDirs.size() > UPGRADE_MAX_DIRS || mFiles.size() > UPGRADE_MAX_FILES)
        throw std::runtime_error("too many entries for the header");
    header->dirCount = int32_t(mDirs.size());
    for (size_t i = 0; i < mDirs.size(); ++i)
        copyRaw(header->dirs[i].path, mDirs[i]);
    header->fileCount = int32_t(mFiles.size());
    std::string data;
    for (size_t i = 0; i < mFiles.size(); ++i) {
        UpgradeFileEntry &entry = header->files[i];
        entry.dirIndex = mFiles[i].dirIndex;
        copyRaw(entry.name, mFiles[i].name);
        // Offsets count from the start of the package, so data must not yet contain this file.
        // After a first file of 100 bytes, the second starts at the header size plus 100.
        entry.offset = int32_t(sizeof *header + data.size());
        entry.size = int32_t(mFiles[i].data.size());
        data += mFiles[i].data;
    }
    // Runs after the layout and nothing is recomputed, so a changed size or offset stays at odds
    // with the data.
    if (tweak)
        tweak(*header);
    std::string bytes(reinterpret_cast<const char *>(header.get()), sizeof *header);
    bytes += data;
    // The cap keeps the unsigned subtraction from wrapping; cutting more than the package holds
    // leaves it empty.
    bytes.resize(bytes.size() - std::min(truncateBy, bytes.size()));
    return bytes;
}

void UpgradePackageBuilder::writeTo(const std::string &path) const
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::string bytes = build();
    file.write(bytes.data(), std::streamsize(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

UpgradePackageBuilder goodPackage(const std::string &version)
{
    UpgradePackageBuilder builder;
    int versionDir = builder.addDir(UPGRADE_VERSION_DIR);
    int modelDir = builder.addDir(UPGRADE_MODEL_DIR);
    // This becomes index 3, after entry 0 and the two directories above. The upgrade tests add
    // pages to index 3 by number, so the order matters.
    int htmlDir = builder.addDir("html\\");
    builder.addFile(versionDir, "version.xml", "<versionInfo>\n\t<version>" + version + "</version>\n</versionInfo>\n");
    builder.addFile(modelDir, "model", UPGRADE_MODEL_WORD);
    builder.addFile(htmlDir, "index.html", "<html>upgraded</html>\n");
    return builder;
}

UpgradePackageBuilder packFolder(const std::string &folder)
{
    std::vector<fs::path> entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path());
    // Directory iteration has no fixed order. Sorting makes the result repeatable and puts
    // "file/version" before "model".
    std::sort(entries.begin(), entries.end());
    UpgradePackageBuilder builder;
    // A file directly in the folder has an empty relative parent path, which maps to entry 0.
    std::map<fs::path, int> dirIndex{{fs::path(), 0}};
    for (const fs::path &path : entries) {
        fs::path relative = fs::relative(path, folder);
        if (!fs::is_directory(path))
            continue;
        std::string text;
        for (const fs::path &part : relative)
            text += part.string() + "\\";
        dirIndex[relative] = builder.addDir(text);
    }
    // A second pass, so that each parent folder already has its index; at() would throw for one
    // that is missing.
    for (const fs::path &path : entries) {
        if (!fs::is_regular_file(path))
            continue;
        fs::path relative = fs::relative(path, folder);
        builder.addFile(dirIndex.at(relative.parent_path()), relative.filename().string(), readAll(path));
    }
    return builder;
}
