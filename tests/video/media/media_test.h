// The fixture of the media output's tests: a fresh device root and a freshly powered
// kit stand-in for each test, the kit's journal read back as records, and standard
// output captured where a test looks at the log lines.
#pragma once

#include "hi_mpp.h"
#include "list_queue.h"
#include "mpp_stand_in.h"
#include "test_root.h"
#include "video_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct KitJournalLine {
    std::string name;
    std::string arguments;
    std::string output; // what the call handed back, if anything
    std::string result; // "0x0", "-1", ...
    bool injected;
};

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<KitJournalLine> journal() const;
    // Names of the calls in the journal, in order.
    std::vector<std::string> callNames() const;
    // The journal from its first call of name on (the whole journal when absent).
    std::vector<KitJournalLine> journalFrom(const std::string &name) const;
    void clearJournal() const;
    // The first journal line of name (the nth with n > 1); fails the test when absent.
    KitJournalLine call(const std::string &name, int nth = 1) const;
    // Every call in lines returned success.
    static void expectEverySucceeded(const std::vector<KitJournalLine> &lines);

    // The media system up as start-up leaves it, with no display connected.
    void bringUpSystem(const VideoLimits &limits);

    void captureOutput();
    std::string capturedOutput();

    // The two sets of limits that main chooses from the total memory.
    static VideoLimits smallMemoryLimits();
    static VideoLimits largeMemoryLimits();

    TestRoot mRoot;
    std::string mJournalPath;
    bool mCapturing = false;
};

// The tests of a decoder chain: the frame queue it reads, as the stream callback fills it.
class MediaOutputTest : public MediaTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ListQueue *mQueue = nullptr;
};

// The code an injected failure returns, as the log line writes it.
std::string injectedCodeText();
