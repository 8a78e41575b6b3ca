// The port's flags, MAC, addresses, default route and link, by interface ioctls.
#include "network.h"

#include "device_path.h"
#include "log.h"
#include "safe_strncpy.h"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char DEVICE_INTERFACE[] = "eth0";

// Under a device root this machine only stands in for the device, and its own ports
// are never touched: the module reaches a port only from inside a network namespace
// made with "ip netns", as the tests make one for it.
bool insideOwnNetworkNamespace()
{
    // Network namespaces belong to threads, hence thread-self. A namespace is identified by the
    // device and inode numbers of its file; "ip netns" mounts that file under /run/netns, so the
    // same pair appears there.
    struct stat self;
    if (stat("/proc/thread-self/ns/net", &self) != 0)
        return false;
    // The namespace last found is remembered: the link monitor asks every second.
    static thread_local struct stat known = {};
    // An inode of 0 means nothing found yet. Being per thread, the memory needs no lock and cannot
    // answer for a thread in another namespace.
    if (known.st_ino != 0 && known.st_ino == self.st_ino && known.st_dev == self.st_dev)
        return true;
    DIR *dir = opendir("/run/netns");
    if (!dir)
        return false;
    bool found = false;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat named;
        std::string path = std::string("/run/netns/") + entry->d_name;
        if (stat(path.c_str(), &named) == 0 && named.st_dev == self.st_dev && named.st_ino == self.st_ino) {
            found = true;
            break;
        }
    }
    closedir(dir);
    // Only a match is remembered, so a namespace that gets its name later is still found by the
    // next call.
    if (found)
        known = self;
    return found;
}

bool interfaceAccessAllowed(const char *name)
{
    if (deviceRoot().empty() || insideOwnNetworkNamespace())
        return true;
    // Told once per process, as the link monitor's query each second would otherwise fill the log.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        KBD_LOG_ERR("%s left alone: under a device root only a network namespace of its own is configured", name);
    return false;
}

// One request on an AF_INET datagram socket, the interface name filled in.
class InterfaceRequest {
public:
    // Any failure leaves fd at -1, so callers test ok() before using the request. The longest
    // accepted name has IFNAMSIZ - 1 characters, 15 on Linux, which leaves room for the
    // terminator.
    explicit InterfaceRequest(const char *name)
    {
        std::memset(&ifr, 0, sizeof ifr);
        if (!name || !*name || std::strlen(name) >= IFNAMSIZ) {
            KBD_LOG_ERR("interface name %s illegal", name ? name : "(none)");
            return;
        }
        if (!interfaceAccessAllowed(name))
            return;
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            KBD_LOG_SYSERR("socket error");
            return;
        }
        safeCopyField(ifr.ifr_name, name);
    }
    ~InterfaceRequest()
    {
        if (fd >= 0)
            close(fd);
    }
    InterfaceRequest(const InterfaceRequest &) = delete;
    InterfaceRequest &operator=(const InterfaceRequest &) = delete;

    bool ok() const { return fd >= 0; }
    // The kernel writes its answer into the same ifr that carried the question, so after a
    // successful query callers read the result there.
    int control(unsigned long request, const char *failure)
    {
        if (ioctl(fd, request, &ifr) == 0)
            return 0;
        KBD_LOG_SYSERR("%s", failure);
        return -1;
    }

    int fd = -1;
    struct ifreq ifr;
};

bool parseAddress(const char *text, struct in_addr *address)
{
    if (text && inet_pton(AF_INET, text, address) == 1)
        return true;
    KBD_LOG_ERR("inet_aton error");
    return false;
}

struct sockaddr_in inetAddress(struct in_addr address)
{
    struct sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_addr = address;
    return out;
}

// Reads the flags before writing them, since SIOCSIFFLAGS takes the whole set and a bare IFF_UP
// would clear the others.
int changeUpFlag(const char *name, bool up)
{
    InterfaceRequest request(name);
    if (!request.ok() || request.control(SIOCGIFFLAGS, "SIOCGIFFLAGS error") != 0)
        return -1;
    if (up)
        request.ifr.ifr_flags = short(request.ifr.ifr_flags | IFF_UP);
    else
        request.ifr.ifr_flags = short(request.ifr.ifr_flags & ~IFF_UP);
    return request.control(SIOCSIFFLAGS, "SIOCSIFFLAGS error");
}

// Serves both address and netmask: the two fields share one union in ifreq, so filling ifr_addr
// also fills ifr_netmask. The text is parsed first, so an illegal one never reaches the port.
int setAddress(const char *name, const char *text, unsigned long ioctlRequest, const char *failure)
{
    struct in_addr address;
    if (!parseAddress(text, &address))
        return -1;
    InterfaceRequest request(name);
    if (!request.ok())
        return -1;
    struct sockaddr_in value = inetAddress(address);
    std::memcpy(&request.ifr.ifr_addr, &value, sizeof value);
    return request.control(ioctlRequest, failure);
}

// N comes from the caller's array, 16 for the address and 32 for the netmask; the longest text
// needs 15 characters plus terminator. On failure, as with a port that has no address, `out` keeps
// its old text.
template <size_t N>
int getAddress(const char *name, char (&out)[N], unsigned long ioctlRequest, const char *failure, const char *label)
{
    InterfaceRequest request(name);
    if (!request.ok() || request.control(ioctlRequest, failure) != 0)
        return -1;
    struct sockaddr_in value;
    std::memcpy(&value, &request.ifr.ifr_addr, sizeof value);
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &value.sin_addr, text, sizeof text))
        return -1;
    safeCopyField(out, text);
    KBD_LOG_INFO("%s: %s", label, out);
    return 0;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Six two-digit hexadecimal groups separated by ":".
bool parseMac(const char *text, unsigned char (&mac)[6])
{
    // Seventeen is six pairs plus five colons; checking it first keeps every index below in range.
    // On a later refusal `mac` may already be partly filled.
    if (!text || std::strlen(text) != 17)
        return false;
    for (int i = 0; i < 6; ++i) {
        int high = hexValue(text[i * 3]);
        int low = hexValue(text[i * 3 + 1]);
        // Colons stand at 2, 5, 8, 11 and 14; the last group has none after it. For "1A" the byte
        // becomes 1 * 16 + 10 = 26.
        if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':'))
            return false;
        mac[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

struct RouteEntry {
    std::string iface;
    uint32_t destination;
    uint32_t gateway;
    unsigned flags;
    uint32_t mask;
};

// The kernel's IPv4 routing table of the current network namespace, in its order
// ("route -n" lists the same). Addresses keep the kernel's byte order.
bool readRoutes(std::vector<RouteEntry> *routes)
{
    FILE *file = std::fopen("/proc/net/route", "r");
    if (!file)
        return false;
    char line[256];
    bool header = true;
    while (std::fgets(line, sizeof line, file)) {
        if (header) {
            header = false;
            continue;
        }
        char iface[IFNAMSIZ + 1];
        RouteEntry entry;
        unsigned refCount, use, metric;
        // All eight columns must convert or the line is skipped; the three counters are read just
        // to reach the mask.
        if (std::sscanf(line, "%16s %x %x %x %u %u %u %x", iface, &entry.destination, &entry.gateway, &entry.flags,
                        &refCount, &use, &metric, &entry.mask) != 8)
            continue;
        entry.iface = iface;
        routes->push_back(entry);
    }
    std::fclose(file);
    return true;
}

// 0, the errno of the failed request, or -1 when no request could be made.
int changeDefaultRoute(const char *name, struct in_addr gateway, unsigned long ioctlRequest)
{
    // The request supplies the checked name, the socket and, through rt_dev, the storage of the
    // port name, so it has to live until the ioctl has returned.
    InterfaceRequest request(name);
    if (!request.ok())
        return -1;
    struct rtentry route;
    std::memset(&route, 0, sizeof route);
    struct sockaddr_in any = inetAddress(in_addr{INADDR_ANY});
    struct sockaddr_in via = inetAddress(gateway);
    std::memcpy(&route.rt_dst, &any, sizeof any);
    std::memcpy(&route.rt_genmask, &any, sizeof any);
    std::memcpy(&route.rt_gateway, &via, sizeof via);
    route.rt_flags = RTF_UP | RTF_GATEWAY;
    // Bound to the port, so that the port's own default route is the one replaced.
    route.rt_dev = request.ifr.ifr_name;
    // errno is read before the request's destructor closes the socket, so close cannot alter the
    // result; setGateway needs the code to tell EEXIST from other failures.
    return ioctl(request.fd, ioctlRequest, &route) == 0 ? 0 : errno;
}

} // namespace

std::string networkInterfaceName()
{
    const char *setting = std::getenv("KBD_NETWORK_INTERFACE");
    if (!setting || !*setting)
        return DEVICE_INTERFACE;
    // The name also reaches the DHCP client's command line.
    bool usable = std::strlen(setting) < IFNAMSIZ;
    // Stops at the first character outside letters, digits, "_", "-" and "."; a space, for
    // example, would split the argument of the client's -i option.
    for (const char *c = setting; usable && *c; ++c)
        usable = std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '-' || *c == '.';
    if (!usable) {
        KBD_LOG_ERR("KBD_NETWORK_INTERFACE %s illegal", setting);
        // InterfaceRequest refuses the empty name, so a wrong setting stops the port operations
        // instead of falling back to eth0.
        return std::string();
    }
    return setting;
}

int Network::ifconfigDown(const char *name)
{
    KBD_LOG_INFO("ifconfigDown");
    return changeUpFlag(name, false);
}

int Network::ifconfigUp(const char *name)
{
    KBD_LOG_INFO("ifconfigUp");
    return changeUpFlag(name, true);
}

int Network::setMac(const char *name, const char *macText)
{
    KBD_LOG_INFO("setMac %s", macText ? macText : "");
    unsigned char mac[6];
    if (!parseMac(macText, mac)) {
        KBD_LOG_ERR("mac %s illegal", macText ? macText : "");
        return -1;
    }
    InterfaceRequest request(name);
    if (!request.ok())
        return -1;
    // The kernel compares this family with the port's hardware type and refuses a mismatch.
    request.ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    std::memcpy(request.ifr.ifr_hwaddr.sa_data, mac, sizeof mac);
    return request.control(SIOCSIFHWADDR, "ioctl SIOCSIFHWADDR error");
}

int Network::getMac(const char *name, char (&out)[32])
{
    KBD_LOG_INFO("getMac");
    InterfaceRequest request(name);
    if (!request.ok() || request.control(SIOCGIFHWADDR, "ioctl SIOCGIFHWADDR error") != 0)
        return -1;
    // Read as unsigned bytes: where char is signed, 0x84 would print as FFFFFF84. The text comes
    // out in upper case, unlike that of createRandomMac.
    const unsigned char *mac = reinterpret_cast<const unsigned char *>(request.ifr.ifr_hwaddr.sa_data);
    std::snprintf(out, sizeof out, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    KBD_LOG_INFO("mac: %s", out);
    return 0;
}

int Network::setIpAddr(const char *name, const char *text)
{
    KBD_LOG_INFO("setIpAddr");
    return setAddress(name, text, SIOCSIFADDR, "SIOCSIFADDR error");
}

int Network::setNetmask(const char *name, const char *text)
{
    KBD_LOG_INFO("setNetmask");
    return setAddress(name, text, SIOCSIFNETMASK, "SIOCSIFNETMASK error");
}

// Adds the new default route before removing the old ones, so the port is not left without one in
// between. -1 is returned only for an illegal address; refusals by the kernel are logged and give
// 0.
int Network::setGateway(const char *name, const char *text)
{
    KBD_LOG_INFO("setGateway");
    struct in_addr gateway;
    if (!parseAddress(text, &gateway))
        return -1;
    int result = changeDefaultRoute(name, gateway, SIOCADDRT);
    if (result == EEXIST) {
        KBD_LOG_INFO("default route via %s exists", text);
    } else if (result != 0) {
        // The port keeps the route it had; the address settings stand without it.
        KBD_LOG_ERR("SIOCADDRT error: %s", result > 0 ? std::strerror(result) : "no request");
        return 0;
    }
    // The new route is in place: the port's other default routes go, so that one
    // gateway is in force rather than several.
    std::vector<RouteEntry> routes;
    if (!readRoutes(&routes))
        return 0;
    for (const RouteEntry &route : routes) {
        if (route.iface != name || route.destination != 0 || route.mask != 0 || !(route.flags & RTF_GATEWAY) ||
            route.gateway == gateway.s_addr)
            continue;
        struct in_addr old;
        old.s_addr = route.gateway;
        char oldText[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &old, oldText, sizeof oldText);
        KBD_LOG_INFO("remove default route via %s", oldText);
        result = changeDefaultRoute(name, old, SIOCDELRT);
        if (result != 0)
            KBD_LOG_ERR("SIOCDELRT error: %s", result > 0 ? std::strerror(result) : "no request");
    }
    return 0;
}

int Network::setDns(const char *, const char *)
{
    // The DNS server is kept in the settings only; nothing on the device resolves names.
    KBD_LOG_INFO("setDns");
    return 0;
}

int Network::getIpAddr(const char *name, char (&out)[16])
{
    KBD_LOG_INFO("getIpAddr");
    return getAddress(name, out, SIOCGIFADDR, "SIOCGIFADDR error", "ip");
}

int Network::getNetmask(const char *name, char (&out)[32])
{
    KBD_LOG_INFO("getNetmask");
    return getAddress(name, out, SIOCGIFNETMASK, "SIOCGIFNETMASK error", "netmask");
}

// `out` must hold terminated text on entry, since it is logged and kept when the port has no
// gateway route.
int Network::getGateway(const char *name, char (&out)[32])
{
    KBD_LOG_INFO("getGateway");
    // The table is this machine's own outside a namespace of the module's.
    if (!name || !interfaceAccessAllowed(name))
        return -1;
    std::vector<RouteEntry> routes;
    if (!readRoutes(&routes)) {
        KBD_LOG_SYSERR("read /proc/net/route failed");
        return -1;
    }
    // The first gateway route of the port; none leaves the field as it was.
    for (const RouteEntry &route : routes) {
        if (route.iface != name || (route.flags & (RTF_UP | RTF_GATEWAY)) != (RTF_UP | RTF_GATEWAY))
            continue;
        struct in_addr gateway;
        gateway.s_addr = route.gateway;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &gateway, text, sizeof text))
            safeCopyField(out, text);
        break;
    }
    KBD_LOG_INFO("gateway: %s", out);
    return 0;
}

int Network::getDns(const char *, char (&out)[32])
{
    KBD_LOG_INFO("dns: %s", out);
    return 0;
}

int Network::setStaticIpInfo(const char *name, const NetworkInfo *info)
{
    if (!info)
        return -1;
    if (setIpAddr(name, info->ip) != 0) {
        KBD_LOG_ERR("set ip addr fail.");
        return -1;
    }
    if (setNetmask(name, info->mask) != 0) {
        KBD_LOG_ERR("set mask fail.");
        return -1;
    }
    if (setGateway(name, info->gateway) != 0) {
        KBD_LOG_ERR("set gateway fail.");
        return -1;
    }
    if (setDns(name, info->dns) != 0) {
        KBD_LOG_ERR("set dns fail.");
        return -1;
    }
    return 0;
}

// Fields are overwritten one by one, so a failure can leave a mixture; callers pass a copy of the
// settings and store from it only on 0. Starting from the settings also keeps DNS and an
// unreported gateway.
int Network::getNetworkInfo(const char *name, NetworkInfo *info)
{
    if (!info)
        return -1;
    if (getIpAddr(name, info->ip) != 0) {
        KBD_LOG_ERR("get ip addr fail.");
        return -1;
    }
    if (getNetmask(name, info->mask) != 0) {
        KBD_LOG_ERR("get netmask fail.");
        return -1;
    }
    if (getGateway(name, info->gateway) != 0) {
        KBD_LOG_ERR("get gateway fail.");
        return -1;
    }
    if (getDns(name, info->dns) != 0) {
        KBD_LOG_ERR("get dns fail.");
        return -1;
    }
    return 0;
}

// Asks for the carrier, which is separate from the IFF_UP flag that ifconfigUp sets.
int Network::getIfrLinkStatus(const char *name)
{
    KBD_LOG_INFO("getIfrLinkStatus");
    InterfaceRequest request(name);
    if (!request.ok())
        return -1;
    struct ethtool_value value;
    std::memset(&value, 0, sizeof value);
    value.cmd = ETHTOOL_GLINK;
    // The request travels by pointer: the kernel reads the command from `value` and writes the
    // answer into its data field, so `value` must live until the ioctl returns.
    request.ifr.ifr_data = reinterpret_cast<char *>(&value);
    if (ioctl(request.fd, SIOCETHTOOL, &request.ifr) != 0) {
        KBD_LOG_ERR("ioctl err skfd = %d", request.fd);
        return -1;
    }
    return value.data ? 1 : 0;
}
