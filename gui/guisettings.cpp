#include "guisettings.h"

#include "device_path.h"

#include <QFile>
#include <QSettings>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the shipped settings into a new current file that only the user can open.
void createFromDefaults(const std::string &current)
{
    QFile shipped(QString::fromStdString(devicePath(GUI_DEFAULT_SETTINGS_PATH)));
    if (!shipped.open(QIODevice::ReadOnly))
        return;
    QByteArray content = shipped.readAll();
    int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    if (!written)
        ::unlink(current.c_str());
}

} // namespace

CameraLogin defaultCameraLogin()
{
    std::string current = devicePath(GUI_SETTINGS_PATH);
    if (::access(current.c_str(), F_OK) != 0)
        createFromDefaults(current);
    // A factory reset copies the shipped file back with the mode it has there.
    struct stat status;
    if (::stat(current.c_str(), &status) == 0 && (status.st_mode & 077) != 0)
        ::chmod(current.c_str(), 0600);
    QSettings settings(QString::fromStdString(current), QSettings::IniFormat);
    CameraLogin login;
    login.username = settings.value(QStringLiteral("camera/username")).toString();
    login.password = settings.value(QStringLiteral("camera/password")).toString();
    return login;
}
