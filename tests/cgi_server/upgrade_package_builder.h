// Builds firmware upgrade packages for the tests: from a list of directories and
// files, or from a folder on disk, with the header open to changes that make a
// package damaged or hostile.
#pragma once

#include "upgrade_package.h"

#include <functional>
#include <string>
#include <vector>

class UpgradePackageBuilder {
public:
    // Magic words set, directory entry 0 (the staging directory itself) empty.
    UpgradePackageBuilder();

    // Returns the new entry's index. The text is copied raw into its 32-byte field
    // (32 characters leave no terminator).
    int addDir(const std::string &path);
    void addFile(int dirIndex, const std::string &name, const std::string &data);

    // Applied to the laid-out header before it is written.
    std::function<void(UpgradePackageHeader &)> tweak;
    // Bytes cut off the end of the package.
    size_t truncateBy = 0;

    std::string build() const;
    // Writes the package to a path on this machine.
    void writeTo(const std::string &path) const;

private:
    struct File {
        int dirIndex;
        std::string name;
        std::string data;
    };
    std::vector<std::string> mDirs;
    std::vector<File> mFiles;
};

// A package this device accepts: a version file (before the model file, so that it is
// checked), the model file, and an html file.
UpgradePackageBuilder goodPackage(const std::string &version = "v0.1.7_240101");

// Packs a folder: each subfolder becomes a directory entry ("a\b\"), each file a file
// entry of its folder, in name order.
UpgradePackageBuilder packFolder(const std::string &folder);
