// The GUI program's own settings file and the masking of password fields.
#include "guisettings.h"
#include "passwordecho.h"
#include "test_root.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QCoreApplication>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps just the nine permission bits, so a regular file's 0100644 comes back as 0644. A failed
// stat gives 0, so a missing file cannot pass a check for 0600.
unsigned modeOf(const std::string &path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

} // namespace

TEST(CameraLoginSettings, TheDefaultCameraLoginComesFromTheShippedFileIntoAPrivateOne)
{
    TestRoot root;
    std::string current = root.path(GUI_SETTINGS_PATH);
    CameraLogin login = defaultCameraLogin();
    EXPECT_EQ(login.username, QStringLiteral("admin"));
    EXPECT_EQ(login.password, QStringLiteral("pelvo"));
    EXPECT_EQ(modeOf(current), 0600u);

    // A changed setting holds; a file opened up (a factory reset's copy) is closed again.
    root.writeFile(GUI_SETTINGS_PATH, "[camera]\nusername=operator\npassword=n3w\n");
    ::chmod(current.c_str(), 0644);
    // The second call must read the file again, since the values expected now differ from those of
    // the first, and the same call must take the mode from 0644 back to 0600.
    login = defaultCameraLogin();
    EXPECT_EQ(login.username, QStringLiteral("operator"));
    EXPECT_EQ(login.password, QStringLiteral("n3w"));
    EXPECT_EQ(modeOf(current), 0600u);
}

TEST(CameraLoginSettings, ACurrentFileThatHoldsNothingIsMadeAgainWhole)
{
    // A write cut short by a power cut left the file empty; a link that leads nowhere
    // cannot be read. Neither may take the default login away for good.
    const struct {
        const char *what;
        std::function<void(const std::string &)> leave;
    } cases[] = {
        {"empty", [](const std::string &current) { std::ofstream{current}; }},
        {"unreadable", [](const std::string &current) { ASSERT_EQ(::symlink("nowhere", current.c_str()), 0); }},
    };
    for (const auto &c : cases) {
        TestRoot root;
        std::string current = root.path(GUI_SETTINGS_PATH);
        c.leave(current);
        // A temporary file left by an earlier write cut short is written over.
        root.writeFile(std::string(GUI_SETTINGS_PATH) + ".tmp", "[camera]\nusername=half");
        CameraLogin login = defaultCameraLogin();
        EXPECT_EQ(login.username, QStringLiteral("admin")) << c.what;
        EXPECT_EQ(login.password, QStringLiteral("pelvo")) << c.what;
        EXPECT_EQ(root.readFile(GUI_SETTINGS_PATH), root.readFile(GUI_DEFAULT_SETTINGS_PATH)) << c.what;
        EXPECT_EQ(modeOf(current), 0600u) << c.what;
        EXPECT_NE(::access((current + ".tmp").c_str(), F_OK), 0) << c.what << ": renamed into place";
    }
}

TEST(CameraLoginSettings, NoSettingsGiveNoLogin)
{
    TestRoot root;
    ::unlink(root.path(GUI_DEFAULT_SETTINGS_PATH).c_str());
    CameraLogin login = defaultCameraLogin();
    EXPECT_TRUE(login.username.isEmpty());
    EXPECT_TRUE(login.password.isEmpty());
}

TEST(PasswordEcho, ShownOnlyWhileEdited)
{
    QLineEdit field;
    field.setText(QStringLiteral("pelvo"));
    // Installed after the text is set and before any focus event, so the next check covers masking
    // at once.
    PasswordEcho::install(&field);
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    QFocusEvent in(QEvent::FocusIn);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the echo mode be checked straight away, without showing the field.
    QCoreApplication::sendEvent(&field, &in);
    EXPECT_EQ(field.echoMode(), QLineEdit::Normal);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&field, &out);
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
}
