/*
 * Runs the upload programs under a temporary device root and reads back what they stored. SetUp
 * makes the upload folder; upload wraps data in a one-file form and hands it to run, and
 * targetPath tells where the result belongs. TearDown then checks that no temporary file is left,
 * so a test that moves /tmp must put it back first.
 */
#include "upload_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

const UploadProgramInfo uploadPrograms[3] = {
    {"firmware_upload", 15728640, -8, -9, nullptr, 0744},
    {"logo_upload", 245760, -5, -8, "bootLogo.jpg", 0744},
    {"backup_upload", 1048576, -5, -8, "configBackup", 0600}, // it holds the cameras' passwords
};

const std::string formDataFailure = "Status: 500 Error reading form data\r\n\r\n";

void UploadPrograms::SetUp()
{
    fs::create_directories(root.path("/tmp/upload"));
}

void UploadPrograms::TearDown()
{
    for (const auto &item : fs::directory_iterator(root.path("/tmp")))
        EXPECT_NE(item.path().filename().string().rfind("cgic", 0), 0u) << item.path();
    // With the error_code a folder that a test has removed gives an empty range; the listing of
    // /tmp above would throw.
    std::error_code noFolder;
    for (const auto &item : fs::directory_iterator(root.path("/tmp/upload"), noFolder))
        EXPECT_NE(item.path().filename().string().rfind(".upload-", 0), 0u) << item.path();
}

CgiRequest UploadPrograms::uploadRequest(const std::string &fileName, const std::string &data,
                                         const std::string &boundary) const
{
    return cgiPost(multipartType(boundary), multipartBody(boundary, {filePart("filesrc", fileName, data)}));
}

CgiResult UploadPrograms::upload(const UploadProgramInfo &program, const std::string &fileName,
                                 const std::string &data) const
{
    return run(program, uploadRequest(fileName, data));
}

CgiResult UploadPrograms::run(const UploadProgramInfo &program, const CgiRequest &request) const
{
    return runCgiProgram(root, program.name, request);
}

std::string UploadPrograms::targetPath(const UploadProgramInfo &program, const std::string &fileName) const
{
    return root.path("/tmp/upload/" + std::string(program.fixedName ? program.fixedName : fileName));
}

bool UploadPrograms::exists(const std::string &path) const
{
    // The link itself is examined, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(path));
}

std::string UploadPrograms::content(const std::string &path) const
{
    // A missing file reads as an empty string, just like an empty one.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
