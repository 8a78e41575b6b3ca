// The GUI program's own settings file and the masking of password fields.
#include "guisettings.h"
#include "passwordecho.h"
#include "test_root.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
