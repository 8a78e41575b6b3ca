// On the device the framebuffer calls are the system's own on the driver's node.
#include "hifb.h"

#include "device_path.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int hifbOpen(const char *path, int flags)
{
    return open(devicePath(path).c_str(), flags);
}

int hifbIoctl(int fd, unsigned long request, void *argument)
{
    return ioctl(fd, request, argument);
}

int hifbClose(int fd)
{
    return close(fd);
}
