// Packs a folder into a firmware upgrade package: make_upgrade_package FOLDER OUT.kbu
#include "upgrade_package_builder.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER OUT.kbu\n", argv[0]);
        return 2;
    }
    try {
        packFolder(argv[1]).writeTo(argv[2]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
