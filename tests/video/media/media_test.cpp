#include "media_test.h"
#include "sdk_medi_system.h"
#include "video_frame_node.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

void MediaTest::SetUp()
{
    mppStandInReset();
    mJournalPath = mRoot.path("/mpp.journal");
    setenv("KBD_MPP_JOURNAL", mJournalPath.c_str(), 1);
    videoLimits = largeMemoryLimits();
}

void MediaTest::TearDown()
{
    // A test that stopped early may leave its capture open, and googletest allows one stdout
    // capture at a time, so it is ended here before the next test starts another.
    if (mCapturing)
        capturedOutput();
    mppStandInReset();
    unsetenv("KBD_MPP_JOURNAL");
}

void MediaTest::expectEverySucceeded(const std::vector<KitJournalLine> &lines)
{
    for (const auto &line : lines)
        EXPECT_EQ(line.result, "0x0") << line.name;
}

void MediaTest::bringUpSystem(const VideoLimits &limits)
{
    videoLimits = limits;
    mppStandInSetDisplayConnected(false);
    ASSERT_EQ(SDKInitSystem(), 0);
}

void MediaOutputTest::SetUp()
{
    MediaTest::SetUp();
    mQueue = createListQueue(32, 1, freeVideoFrameNode);
    ASSERT_NE(mQueue, nullptr);
}

void MediaOutputTest::TearDown()
{
    destroyListQueue(mQueue);
    MediaTest::TearDown();
}

std::vector<KitJournalLine> MediaTest::journal() const
{
    std::vector<KitJournalLine> lines;
    std::ifstream file(mJournalPath);
    std::string text;
    while (std::getline(file, text)) {
        KitJournalLine line;
        line.injected = false;
        const std::string injectedMark = " injected";
        if (text.size() > injectedMark.size() &&
            text.compare(text.size() - injectedMark.size(), injectedMark.size(), injectedMark) == 0) {
            line.injected = true;
            text.resize(text.size() - injectedMark.size());
        }
        // For "f(1, 2) -> 7 = 0x0" the name is f, the arguments are "1, 2", the output is 7 and
        // the result is 0x0. The last " = " and the last ") -> " are taken, so the same marks
        // inside the arguments do not split the line early.
        size_t open = text.find('(');
        size_t equals = text.rfind(" = ");
        size_t arrow = text.rfind(") -> ");
        size_t close = arrow != std::string::npos ? arrow : text.rfind(')', equals);
        line.name = text.substr(0, open);
        line.arguments = text.substr(open + 1, close - open - 1);
        if (arrow != std::string::npos)
            line.output = text.substr(arrow + 5, equals - arrow - 5);
        line.result = text.substr(equals + 3);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> MediaTest::callNames() const
{
    std::vector<std::string> names;
    for (const auto &line : journal())
        names.push_back(line.name);
    return names;
}

std::vector<KitJournalLine> MediaTest::journalFrom(const std::string &name) const
{
    std::vector<KitJournalLine> lines = journal();
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].name == name)
            return std::vector<KitJournalLine>(lines.begin() + static_cast<long>(i), lines.end());
    return lines;
}

void MediaTest::clearJournal() const
{
    std::ofstream truncate(mJournalPath, std::ios::trunc);
}

KitJournalLine MediaTest::call(const std::string &name, int nth) const
{
    int seen = 0;
    // The count goes up only on a matching name, so nth starts at 1.
    for (const auto &line : journal())
        if (line.name == name && ++seen == nth)
            return line;
    ADD_FAILURE() << "no call " << nth << " of " << name << " in the journal";
    return KitJournalLine{name, "", "", "", false};
}

void MediaTest::captureOutput()
{
    // Text still buffered from before would otherwise land in the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    mCapturing = true;
}

std::string MediaTest::capturedOutput()
{
    std::fflush(stdout);
    mCapturing = false;
    return testing::internal::GetCapturedStdout();
}

VideoLimits MediaTest::smallMemoryLimits()
{
    return VideoLimits{2592, 1944, 2048, 1536, 2592, 1944};
}

VideoLimits MediaTest::largeMemoryLimits()
{
    return VideoLimits{1920, 1080, 1920, 1080, 1920, 1080};
}

std::string injectedCodeText()
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(MPP_STAND_IN_INJECTED_ERROR));
    return text;
}
