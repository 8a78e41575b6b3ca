// Multipart bodies as browsers and curl send them, and the sample bodies that the
// parser tests check and the fuzz target starts from.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct BodyPart {
    std::string headers; // header lines, each ended by CR LF
    std::string data;
};

// Content-Disposition (and, for a file, Content-Type) of a form-data part.
BodyPart fieldPart(const std::string &name, const std::string &value);
BodyPart filePart(const std::string &name, const std::string &fileName, const std::string &data);

// "--boundary" CR LF, headers, CR LF, data, CR LF per part, then "--boundary--" CR LF.
std::string multipartBody(const std::string &boundary, const std::vector<BodyPart> &parts);
std::string multipartType(const std::string &boundaryParameter);

// Bytes of every value, NULs and CR/LF among them, in a repeatable order.
std::string binaryData(size_t size, unsigned seed = 1);

struct ExpectedEntry {
    std::string name;
    std::string value;
    std::string fileName;
    std::string contentType;
    std::optional<std::string> fileData; // an uploaded file's bytes
};

struct SampleBody {
    const char *title;
    std::string contentType;
    std::string body;
    int result; // the parse result
    std::vector<ExpectedEntry> entries;
    std::string unread; // what a successful parse leaves on the input
};

std::vector<SampleBody> sampleBodies();
