// The three upload programs run for real under a temporary device root whose
// "/tmp/upload/" exists, as the main service leaves it before an upload.
#pragma once

#include "cgi_program.h"
#include "multipart_body.h"
#include "test_root.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

struct UploadProgramInfo {
    const char *name;
    int64_t largestSize;
    int noFileNameAnswer;
    int notOpenedAnswer;
    const char *fixedName; // nullptr: the uploaded file's base name
    unsigned mode;         // the stored file's permissions
};

extern const UploadProgramInfo uploadPrograms[3];

class UploadPrograms : public ::testing::Test {
protected:
    void SetUp() override;
    // Every run leaves neither the layer's temporary files nor a half-written target.
    void TearDown() override;

    // A request with one file "filesrc" of that name and data.
    CgiRequest uploadRequest(const std::string &fileName, const std::string &data,
                             const std::string &boundary = "----WebKitFormBoundaryu7GfCzB1r2Lq9Xo4") const;
    CgiResult upload(const UploadProgramInfo &program, const std::string &fileName, const std::string &data) const;
    CgiResult run(const UploadProgramInfo &program, const CgiRequest &request) const;
    // Where the program stores an upload of that file name.
    std::string targetPath(const UploadProgramInfo &program, const std::string &fileName) const;
    bool exists(const std::string &path) const;
    std::string content(const std::string &path) const;

    TestRoot root;
};

extern const std::string formDataFailure;
