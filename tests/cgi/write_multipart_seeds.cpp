// Writes the parser tests' sample bodies as inputs of the multipart fuzz target
// (CONTENT_TYPE, LF, body), one file each, and lists them for -seed_inputs.
#include "multipart_body.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: write_multipart_seeds FOLDER LIST\n";
        return 2;
    }
    std::ofstream list(argv[2]);
    int number = 0;
    std::string separator;
    for (const SampleBody &sample : sampleBodies()) {
        std::string path = std::string(argv[1]) + "/sample-" + std::to_string(number++);
        std::ofstream(path, std::ios::binary) << sample.contentType << '\n' << sample.body;
        list << separator << path;
        separator = ",";
    }
    return list ? 0 : 1;
}
