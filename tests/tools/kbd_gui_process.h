// The real kbd_gui binary as a test starts it: under the test's device root, on Qt's
// offscreen platform, with the fonts of gui/fonts.conf. Stopped with SIGKILL.
#pragma once

#include "test_root.h"

#include <string>
#include <sys/types.h>

// The environment every test that runs kbd_gui, itself or through kbd_core, needs:
// never this host's display or framebuffer.
void setGuiTestEnvironment();
// Puts the built kbd_gui where kbd_core starts it ("/mnt/mtd/oem/bin/kbd_gui" under the
// root) and sets the environment above; false when it could not.
bool installGuiForCore(const TestRoot &root);

class KbdGuiProcess {
public:
    explicit KbdGuiProcess(const TestRoot &root);
    ~KbdGuiProcess();
    KbdGuiProcess(const KbdGuiProcess &) = delete;
    KbdGuiProcess &operator=(const KbdGuiProcess &) = delete;

    pid_t pid() const { return mPid; }
    bool running() const;
    std::string log() const; // standard output and error so far
    bool waitForLog(const std::string &text, int timeoutMs = 5000) const;

private:
    const TestRoot &mRoot;
    pid_t mPid = -1;
};
