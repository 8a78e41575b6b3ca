#include "real_programs.h"

#include "kbd_gui_process.h"
#include "wait_until.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ControllerKeys {

const std::string hello = keypadBytes({0xFF, 0x80, 0x00, 0x00, 0x00, 0x80});
const std::string menu = keypadFrame(1, 5, 1);
const std::string confirm = keypadFrame(1, 38, 1);
const std::string back = keypadFrame(1, 3, 1);

std::string steps(Direction direction, int count)
{
    // Two frames a step, the deflection and then the centre: a count of 3 gives six frames, a
    // count of 0 an empty string.
    std::string frames;
    for (int step = 0; step < count; ++step)
        frames += keypadFrame(2, 1, direction, 0x11) + keypadFrame(2, 1, 0, 0x00);
    return frames;
}

} // namespace ControllerKeys

::testing::AssertionResult RealPrograms::start(const std::string &netns)
{
    if (!installGuiForCore(root))
        return ::testing::AssertionFailure() << "kbd_gui not installed for kbd_core";
    if (!line.ready())
        return ::testing::AssertionFailure() << "no keypad line";
    mProbe = root.path("/tmp/kbd_gui_probe.sock");
    KbdCoreOptions options;
    options.netns = netns;
    options.environment = guiProbeEnvironment(mProbe);
    core = std::make_unique<KbdCoreProcess>(root, options);
    if (!core->serving())
        return ::testing::AssertionFailure() << "kbd_core does not serve: " << core->log();
    // Six is the length of `hello`; a short greeting fails like a different one.
    if (line.read(6, 10000) != ControllerKeys::hello)
        return ::testing::AssertionFailure() << "no greeting on the keypad: " << core->log();
    if (!core->waitForLog("initialized set to 2", 10000))
        return ::testing::AssertionFailure() << "kbd_gui takes no keys: " << core->log();
    return ::testing::AssertionSuccess();
}

bool RealPrograms::showsUntil(const std::function<bool(std::map<std::string, ProbedWidget> &)> &condition,
                              int timeoutMs)
{
    return waitUntil(
        [&] {
            // Kept in the member, so that after a true return `shown` is the very look the
            // condition held on.
            shown = probeGui(mProbe, root.path("/tmp"));
            return condition(shown);
        },
        timeoutMs);
}

::testing::AssertionResult RealPrograms::answerMessageBox(const std::string &text, int timeoutMs)
{
    const std::string content = "messageBox/content_text";
    if (!showsUntil([&](std::map<std::string, ProbedWidget> &now) { return now[content].shown; }, timeoutMs))
        return ::testing::AssertionFailure() << "no message box: " << core->log();
    if (shown[content].text != text)
        return ::testing::AssertionFailure() << "the box says \"" << shown[content].text << "\"";
    if (!line.send(ControllerKeys::confirm))
        return ::testing::AssertionFailure() << "no keypad line";
    return ::testing::AssertionSuccess();
}

void RealPrograms::saveScreenshot(const std::string &window, const std::string &name)
{
    QImage::fromData(QByteArray::fromStdString(root.readFile("/tmp/" + window + ".png")))
        .save(QString::fromStdString(KBD_SCREENSHOT_DIR "/" + name + ".png"));
}
