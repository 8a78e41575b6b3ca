#include "config_xml.h"

#include "device_files.h"
#include "device_path.h"
#include "safe_strncpy.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The main thread and the CGI server thread both rewrite these files; a writer holds
// this from load to rename so that neither loses the other's change.
std::mutex configWriteMutex;

const char *const networkLeaves[] = {"type", "ip", "mask", "gateway", "dns", "mac"};
enum { LEAF_TYPE, LEAF_IP, LEAF_MASK, LEAF_GATEWAY, LEAF_DNS, LEAF_MAC, LEAF_COUNT };

bool isBlankText(mxml_node_t *node)
{
    const char *text = mxmlGetType(node) == MXML_TEXT ? mxmlGetText(node, nullptr) : nullptr;
    return text && !*text;
}

// The document below the node it was loaded into, laid out as mxml lays out a file
// it loads on its own: the "?xml" declaration holds everything after it. Blanks
// before and after the document are dropped; nullptr for anything else than one
// document (text or a second element beside it).
mxml_node_t *documentRoot(mxml_node_t *top)
{
    while (mxmlGetFirstChild(top) && isBlankText(mxmlGetFirstChild(top)))
        mxmlDelete(mxmlGetFirstChild(top));
    while (mxmlGetLastChild(top) && isBlankText(mxmlGetLastChild(top)))
        mxmlDelete(mxmlGetLastChild(top));
    mxml_node_t *first = mxmlGetFirstChild(top);
    if (!first || !mxmlGetNextSibling(first))
        return first;
    const char *name = mxmlGetElement(first);
    if (!name || std::strncmp(name, "?xml", 4) != 0)
        return nullptr;
    while (mxml_node_t *next = mxmlGetNextSibling(first)) {
        mxmlRemove(next);
        mxmlAdd(first, MXML_ADD_AFTER, MXML_ADD_TO_PARENT, next);
    }
    return first;
}

class XmlFile {
public:
    // Loads the file; tree() is null when it cannot be opened or parsed (failed() tells which).
    explicit XmlFile(const char *path) : mPath(devicePath(path))
    {
        FILE *file = std::fopen(mPath.c_str(), "r");
        if (!file) {
            mOpenFailed = true;
            return;
        }
        // Loaded below a node of our own: loading without one, mxml loses the text it
        // finds outside any element, and that memory is never freed. The text callback
        // keeps whitespace out of the tree, so a saved file is laid out by
        // configWhitespace alone and saving twice gives the same bytes.
        mTop = mxmlNewElement(MXML_NO_PARENT, "file");
        if (mTop && mxmlLoadFile(mTop, file, MXML_TEXT_CALLBACK))
            mTree = documentRoot(mTop);
        std::fclose(file);
    }
    ~XmlFile()
    {
        if (mTop)
            mxmlDelete(mTop);
    }
    XmlFile(const XmlFile &) = delete;
    XmlFile &operator=(const XmlFile &) = delete;

    bool openFailed() const { return mOpenFailed; }
    mxml_node_t *tree() const { return mTree; }

    // Writes the tree to a temporary file beside the old one and renames it over it,
    // so a reader sees the old or the new file and a failed save changes nothing.
    // -1: cannot open for writing; -2: writing failed.
    int save()
    {
        std::string temporary = mPath + ".tmp";
        struct stat old;
        mode_t mode = ::stat(mPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0) {
            std::printf("fopen failed\n");
            return -1;
        }
        FILE *file = ::fdopen(fd, "w");
        if (!file) {
            ::close(fd);
            ::unlink(temporary.c_str());
            std::printf("fopen failed\n");
            return -1;
        }
        bool ok = mxmlSaveFile(mTree, file, configWhitespace) == 0;
        ok = std::fflush(file) == 0 && ok;
        ok = ::fsync(fd) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
        if (ok)
            ok = ::rename(temporary.c_str(), mPath.c_str()) == 0;
        if (!ok) {
            ::unlink(temporary.c_str());
            std::printf("mxmlSaveFile failed\n");
            return -2;
        }
        return 0;
    }

private:
    std::string mPath;
    mxml_node_t *mTop = nullptr;  // owns the loaded nodes
    mxml_node_t *mTree = nullptr; // the document within it
    bool mOpenFailed = false;
};

// Opens and loads with the messages every reader and writer prints.
bool loadTree(XmlFile &file)
{
    if (file.openFailed()) {
        std::printf("fopen failed\n");
        return false;
    }
    if (!file.tree()) {
        std::printf("mxmlLoadFile failed\n");
        return false;
    }
    return true;
}

mxml_node_t *findAnywhere(mxml_node_t *top, const char *name)
{
    return mxmlFindElement(top, top, name, nullptr, nullptr, MXML_DESCEND);
}

mxml_node_t *findChild(mxml_node_t *parent, const char *name)
{
    return mxmlFindElement(parent, parent, name, nullptr, nullptr, MXML_DESCEND_FIRST);
}

// Finds systemConfig > network > the six leaves; false with its message when one is missing.
bool findNetworkLeaves(mxml_node_t *tree, mxml_node_t *leaves[LEAF_COUNT], const char *missingLeafMessage)
{
    mxml_node_t *systemConfig = findAnywhere(tree, "systemConfig");
    if (!systemConfig) {
        std::printf("mxmlFindElement systemConfig failed\n");
        return false;
    }
    mxml_node_t *network = findChild(systemConfig, "network");
    if (!network) {
        std::printf("mxmlFindElement network failed\n");
        return false;
    }
    bool all = true;
    for (int i = 0; i < LEAF_COUNT; ++i) {
        leaves[i] = findChild(network, networkLeaves[i]);
        all = all && leaves[i];
    }
    if (!all)
        std::printf("%s\n", missingLeafMessage);
    return all;
}

bool findSystemInfoLeaves(mxml_node_t *tree, mxml_node_t **language, mxml_node_t **sound)
{
    mxml_node_t *systemConfig = findAnywhere(tree, "systemConfig");
    if (!systemConfig) {
        std::printf("mxmlFindElement systemConfig failed\n");
        return false;
    }
    mxml_node_t *systemInfo = findAnywhere(systemConfig, "systemInfo");
    if (!systemInfo) {
        std::printf("mxmlFindElement systemInfo failed\n");
        return false;
    }
    *language = findChild(systemInfo, "language");
    *sound = findChild(systemInfo, "sound");
    return true;
}

const char *elementText(mxml_node_t *element)
{
    return mxmlGetText(element, nullptr);
}

void setElementText(mxml_node_t *element, const char *text)
{
    mxml_node_t *child = mxmlGetFirstChild(element);
    if (child && mxmlGetType(child) == MXML_TEXT) {
        mxmlSetText(child, 0, text);
        // A text split at blanks by the loader keeps only its first piece.
        while (mxml_node_t *extra = mxmlGetNextSibling(child))
            mxmlDelete(extra);
    } else {
        while (mxml_node_t *old = mxmlGetFirstChild(element))
            mxmlDelete(old);
        mxmlNewText(element, 0, text);
    }
}

bool isIpv4(const char *text)
{
    struct in_addr address;
    return text && inet_pton(AF_INET, text, &address) == 1;
}

// The same checks for the record written and the file read, false with the message;
// only a file's MAC may be a group address, which earlier versions took, so that such
// a file keeps its other settings.
bool validNetworkTexts(const char *ip, const char *mask, const char *gateway, const char *dns, const char *mac,
                       bool stored)
{
    const char *checks[][2] = {{ip, "ip illegal"}, {mask, "mask illegal"}, {gateway, "gateway illegal"}, {dns, "dns illegal"}};
    for (auto &check : checks) {
        if (!isIpv4(check[0])) {
            std::printf("%s\n", check[1]);
            return false;
        }
    }
    if ((stored ? matchMacRegex(mac) : checkMac(mac)) != 0) {
        std::printf("mac illegal\n");
        return false;
    }
    return true;
}

const char *languageText(int language)
{
    return language == 1 ? "ENGLISH" : language == 2 ? "RUSSIAN" : "CHINESE";
}

int languageValue(const char *text)
{
    if (std::strcmp(text, "ENGLISH") == 0)
        return 1;
    if (std::strcmp(text, "RUSSIAN") == 0)
        return 2;
    return 0;
}

} // namespace

int getNetworkInfo(const char *path, NetworkInfo *info)
{
    if (!path || !info)
        return -1;
    std::memset(info, 0, sizeof *info);
    XmlFile file(path);
    if (!loadTree(file))
        return -1;
    mxml_node_t *leaves[LEAF_COUNT];
    if (!findNetworkLeaves(file.tree(), leaves, "mxmlFindElement type & ip & mask & gateway & dns &mac failed"))
        return -1;
    const char *texts[LEAF_COUNT];
    for (int i = 0; i < LEAF_COUNT; ++i) {
        texts[i] = elementText(leaves[i]);
        if (!texts[i])
            return -1;
    }
    if (!validNetworkTexts(texts[LEAF_IP], texts[LEAF_MASK], texts[LEAF_GATEWAY], texts[LEAF_DNS], texts[LEAF_MAC],
                           true))
        return -1;
    info->type = std::strcmp(texts[LEAF_TYPE], "static") == 0 ? 1 : 0;
    safeCopyField(info->ip, texts[LEAF_IP]);
    safeCopyField(info->mask, texts[LEAF_MASK]);
    safeCopyField(info->gateway, texts[LEAF_GATEWAY]);
    safeCopyField(info->dns, texts[LEAF_DNS]);
    if (std::strncmp(texts[LEAF_MAC], FACTORY_MAC, sizeof info->mac) != 0)
        safeCopyField(info->mac, texts[LEAF_MAC]);
    std::printf("  SystemNetwork\n");
    std::printf("      type    = %d\n", info->type);
    std::printf("      ip      = %s\n", info->ip);
    std::printf("      netmask = %s\n", info->mask);
    std::printf("      gateway = %s\n", info->gateway);
    std::printf("      dns     = %s\n", info->dns);
    std::printf("      mac     = %s\n", info->mac);
    return 0;
}

int getSystemInfo(const char *path, SystemSetting *setting)
{
    if (!path || !setting)
        return -1;
    setting->language = setting->sound = setting->ptspeedgrade = setting->zoomspeedgrade = 0;
    XmlFile file(path);
    if (!loadTree(file))
        return -1;
    mxml_node_t *language = nullptr;
    mxml_node_t *sound = nullptr;
    if (!findSystemInfoLeaves(file.tree(), &language, &sound))
        return -1;
    setting->ptspeedgrade = 4;
    setting->zoomspeedgrade = 4;
    if (!language || !sound) {
        std::printf("mxmlFindElement language & sound failed\n");
        return -1;
    }
    const char *languageString = elementText(language);
    const char *soundString = elementText(sound);
    if (!languageString || !soundString)
        return -1;
    setting->language = languageValue(languageString);
    setting->sound = std::strcmp(soundString, "ON") == 0 ? 0 : 1;
    std::printf("  SystemSetting\n");
    std::printf("      language       = %d\n", setting->language);
    std::printf("      sound          = %d\n", setting->sound);
    std::printf("      ptspeedgrade   = %d\n", setting->ptspeedgrade);
    std::printf("      zoomspeedgrade = %d\n", setting->zoomspeedgrade);
    return 0;
}

int getVersion(const char *path, SystemSetting *setting)
{
    if (!path || !setting)
        return -1;
    std::memset(setting->version, 0, sizeof setting->version);
    XmlFile file(path);
    if (!loadTree(file))
        return -1;
    mxml_node_t *version = findAnywhere(file.tree(), "version");
    if (!version) {
        std::printf("mxmlFindElement version failed\n");
        return -1;
    }
    const char *text = elementText(version);
    if (!text)
        return -1;
    safeCopyField(setting->version, text);
    std::printf("  SystemSetting\n");
    std::printf("      version  = %s\n", setting->version);
    return 0;
}

namespace {

// The setters change the loaded tree only; the caller saves it once.
int applySystemInfo(mxml_node_t *tree, const SystemSetting *setting)
{
    mxml_node_t *language = nullptr;
    mxml_node_t *sound = nullptr;
    if (!findSystemInfoLeaves(tree, &language, &sound))
        return -1;
    if (!language || !sound) {
        std::printf("mxmlFindElement language & sound & version failed\n");
        return -1;
    }
    setElementText(language, languageText(setting->language));
    setElementText(sound, setting->sound == 0 ? "ON" : "OFF");
    return 0;
}

int applyNetworkInfo(mxml_node_t *tree, const NetworkInfo *info)
{
    mxml_node_t *leaves[LEAF_COUNT];
    if (!findNetworkLeaves(tree, leaves, "mxmlFindElement type & ip & mask & gateway & dns & mac failed"))
        return -1;
    // The record may come from a peer: read each text only within its field.
    char ip[sizeof info->ip], mask[sizeof info->mask], gateway[sizeof info->gateway], dns[sizeof info->dns],
        mac[sizeof info->mac];
    safeStrncpy(ip, info->ip, sizeof ip);
    safeStrncpy(mask, info->mask, sizeof mask);
    safeStrncpy(gateway, info->gateway, sizeof gateway);
    safeStrncpy(dns, info->dns, sizeof dns);
    safeStrncpy(mac, info->mac, sizeof mac);
    if (!validNetworkTexts(ip, mask, gateway, dns, mac, false))
        return -2;
    // Anything but the two known types was written as static.
    if (info->type != NETWORK_TYPE_DHCP && info->type != NETWORK_TYPE_STATIC) {
        std::printf("type %d illegal\n", info->type);
        return -2;
    }
    setElementText(leaves[LEAF_TYPE], info->type ? "static" : "dhcp");
    setElementText(leaves[LEAF_IP], ip);
    setElementText(leaves[LEAF_MASK], mask);
    setElementText(leaves[LEAF_GATEWAY], gateway);
    setElementText(leaves[LEAF_DNS], dns);
    setElementText(leaves[LEAF_MAC], mac);
    return 0;
}

// Loads the file, lets `apply` change the tree, and saves it once: -1 when it cannot
// be read, else apply's result, or save's.
template <typename Apply> int rewriteFile(const char *path, Apply apply)
{
    std::lock_guard<std::mutex> lock(configWriteMutex);
    XmlFile file(path);
    if (!loadTree(file))
        return -1;
    int result = apply(file.tree());
    return result != 0 ? result : file.save();
}

} // namespace

int setSystemInfo(const char *path, const SystemSetting *setting)
{
    if (!path || !setting)
        return -1;
    return rewriteFile(path, [setting](mxml_node_t *tree) { return applySystemInfo(tree, setting); });
}

int setNetworkInfo(const char *path, const NetworkInfo *info)
{
    if (!path)
        return -1;
    if (!info)
        return -2;
    return rewriteFile(path, [info](mxml_node_t *tree) { return applyNetworkInfo(tree, info); });
}

int setNetworkAndSystemInfo(const char *path, const NetworkInfo *info, const SystemSetting *setting)
{
    if (!path || !setting)
        return -1;
    if (!info)
        return -2;
    return rewriteFile(path, [info, setting](mxml_node_t *tree) {
        int result = applyNetworkInfo(tree, info);
        return result != 0 ? result : applySystemInfo(tree, setting);
    });
}

int matchMacRegex(const char *text)
{
    if (!text)
        return -1;
    regex_t pattern;
    // Anchored to the whole text, not to one line of it: the MAC reaches shell
    // commands, so "valid MAC\nanything" must not pass.
    int result = regcomp(&pattern, "^([A-Fa-f0-9]{2}[:]){5}[A-Fa-f0-9]{2}$", REG_EXTENDED | REG_NOSUB);
    if (result != 0) {
        char message[1024];
        regerror(result, &pattern, message, sizeof message);
        std::printf("regerror:%s\n", message);
        return -1;
    }
    result = regexec(&pattern, text, 0, nullptr, 0);
    if (result != 0 && result != REG_NOMATCH) {
        char message[1024];
        regerror(result, &pattern, message, sizeof message);
        std::printf("regerror:%s\n", message);
    }
    regfree(&pattern);
    return result == 0 ? 0 : -1;
}

int checkMac(const char *text)
{
    if (matchMacRegex(text) != 0)
        return -1;
    // A port takes no group address (the low bit of the first byte) and no zero
    // address as its own: stored, such a MAC would cut the device off at its next start.
    unsigned first = unsigned(std::strtoul(text, nullptr, 16));
    if ((first & 1) != 0 || std::strcmp(text, "00:00:00:00:00:00") == 0)
        return -1;
    return 0;
}

std::optional<std::string> getMacFromConfig()
{
    XmlFile file(CONFIG_FILE_PATH);
    if (file.openFailed()) {
        std::printf("modify open file err\n");
        return std::nullopt;
    }
    if (!file.tree()) {
        std::printf("modify mxmlLoadFile err\n");
        return std::nullopt;
    }
    mxml_node_t *systemConfig = findAnywhere(file.tree(), "systemConfig");
    if (!systemConfig) {
        std::printf("modify mxmlFindElement systemConfig err\n");
        return std::nullopt;
    }
    mxml_node_t *network = findChild(systemConfig, "network");
    if (!network) {
        std::printf("modify mxmlFindElement network err\n");
        return std::nullopt;
    }
    mxml_node_t *mac = findChild(network, "mac");
    const char *text = mac ? elementText(mac) : nullptr;
    if (!text) {
        std::printf("modify get mac err\n");
        return std::nullopt;
    }
    std::printf("macValue===================%s\n", text);
    return std::string(text, strnlen(text, 31));
}

const char *configWhitespace(mxml_node_t *node, int where)
{
    const char *name = mxmlGetElement(node);
    if (!name)
        return nullptr;
    struct Layout {
        const char *names;
        const char *beforeOpen, *afterOpen, *beforeClose, *afterClose;
    };
    static const Layout layouts[] = {
        {" content ", "\n", "\n", nullptr, nullptr},
        {" systemConfig ", "\t", "\n", "\t", "\n"},
        {" network systemInfo ", "\t\t", "\n", "\t\t", "\n"},
        {" type ip mask gateway dns mac ", "\t\t\t\t", nullptr, nullptr, "\n"},
        {" language sound ", "\t\t\t", nullptr, nullptr, "\n"},
    };
    std::string key = std::string(" ") + name + " ";
    for (const Layout &layout : layouts) {
        if (!std::strstr(layout.names, key.c_str()))
            continue;
        switch (where) {
        case MXML_WS_BEFORE_OPEN: return layout.beforeOpen;
        case MXML_WS_AFTER_OPEN: return layout.afterOpen;
        case MXML_WS_BEFORE_CLOSE: return layout.beforeClose;
        case MXML_WS_AFTER_CLOSE: return layout.afterClose;
        default: return nullptr;
        }
    }
    return nullptr;
}

int restoreConfigFile(const char *from, const char *to)
{
    std::lock_guard<std::mutex> lock(configWriteMutex);
    std::string source = devicePath(from);
    std::string target = devicePath(to);
    std::string temporary = target + ".tmp";
    FILE *in = std::fopen(source.c_str(), "rb");
    if (!in)
        return -1;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fclose(in);
        return -1;
    }
    char buffer[4096];
    size_t got;
    bool ok = true;
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = ::write(fd, buffer, got) == ssize_t(got);
    ok = ok && !std::ferror(in) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    std::fclose(in);
    if (ok) {
        ::rename(target.c_str(), (target + ".bad").c_str());
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok ? 0 : -1;
}
