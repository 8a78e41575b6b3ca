#include "guisettings.h"

#include "device_path.h"
#include "write_all.h"

#include <QFile>
#include <QSettings>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A current file that holds nothing (a write cut short) or cannot be read is as good
// as none: left alone, it would hide the shipped login for good.
bool holdsSettings(const std::string &current)
{
    QFile file(QString::fromStdString(current));
    return file.open(QIODevice::ReadOnly) && !file.readAll().isEmpty();
}

// Copies the shipped settings into the current file, which only the user can open. The
// copy is written whole beside it and then renamed over it, so a power cut leaves the
// old file or the whole new one, never a part.
void createFromDefaults(const std::string &current)
{
    QFile shipped(QString::fromStdString(devicePath(GUI_DEFAULT_SETTINGS_PATH)));
    if (!shipped.open(QIODevice::ReadOnly))
        return;
    QByteArray content = shipped.readAll();
    if (content.isEmpty())
        return;
    std::string temporary = current + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A temporary file left by an earlier write keeps its mode through O_TRUNC.
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, content.constData(), size_t(content.size())) == 0 &&
                   ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), current.c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace

CameraLogin defaultCameraLogin()
{
    std::string current = devicePath(GUI_SETTINGS_PATH);
    if (!holdsSettings(current))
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
