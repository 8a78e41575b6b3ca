// What the main loop does with each GUI request.
#include "main_thread.h"

#include "config_xml.h"
#include "device_files.h"
#include "gui_server.h"
#include "log.h"
#include "network.h"
#include "safe_strncpy.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { SPEED_GRADE_MIN = 1, SPEED_GRADE_MAX = 8 };

size_t payloadNeeds(GuiPayloadKind kind)
{
    switch (kind) {
    case GUI_PAYLOAD_NUMBER: return sizeof(int32_t);
    case GUI_PAYLOAD_JOYSTICK: return sizeof(JoystickSpeed);
    case GUI_PAYLOAD_TOUR: return sizeof(OnvifPresetTour);
    case GUI_PAYLOAD_NETWORK: return sizeof(NetworkInfo);
    case GUI_PAYLOAD_SYSTEM: return sizeof(SystemSetting);
    default: return 0;
    }
}

int clampGrade(int grade)
{
    return grade < SPEED_GRADE_MIN ? SPEED_GRADE_MIN : grade > SPEED_GRADE_MAX ? SPEED_GRADE_MAX : grade;
}

// A GuiDevice of the request as a SavedDevice, its texts bounded by their fields.
SavedDevice toSavedDevice(const GuiDevice &device)
{
    SavedDevice saved;
    std::memset(&saved, 0, sizeof saved);
    saved.id = device.id;
    saved.type = device.type;
    saved.port = device.port;
    safeStrncpy(saved.ip, device.ip, sizeof saved.ip);
    // A name or password that fills its whole field has lost its end: keep it
    // unterminated so that checkDevice refuses it rather than storing a cut copy.
    std::memcpy(saved.username, device.username, sizeof saved.username);
    std::memcpy(saved.password, device.password, sizeof saved.password);
    return saved;
}

// One address text of a network request into its settings field: dotted IPv4 that
// fits the field whole, or, when optional, empty (the field keeps its value).
template <size_t N> bool takeAddress(char (&field)[N], const char (&text)[N], bool optional)
{
    size_t length = strnlen(text, N);
    if (length == 0 && optional)
        return true;
    char copy[N];
    safeCopyField(copy, text);
    struct in_addr address;
    if (length == N || inet_pton(AF_INET, copy, &address) != 1) {
        KBD_LOG_ERR("network address %s illegal", copy);
        return false;
    }
    safeCopyField(field, copy);
    return true;
}

std::vector<GuiDevice> payloadDevices(const GuiMsgNode &node)
{
    std::vector<GuiDevice> devices(size_t(node.dataLength) / sizeof(GuiDevice));
    if (!devices.empty())
        std::memcpy(devices.data(), node.data, devices.size() * sizeof(GuiDevice));
    return devices;
}

} // namespace

void MainThread::handleGuiMsg()
{
    if (!mGuiServer)
        return;
    GuiMsgNode *node = mGuiServer->takeRecvMessage();
    if (!node)
        return;
    KBD_LOG_DEBUG("node.message:%d  node.fd:%d  node.dataLength:%d\n", node->message, node->fd, node->dataLength);
    const GuiRequestInfo *request = guiRequestByCode(node->message);
    if (!request) {
        std::printf("[gui]\tunknown message\n");
    } else if (size_t(node->dataLength) < payloadNeeds(request->payload) || (payloadNeeds(request->payload) && !node->data)) {
        // Too short to use; the connection of a request with a reply is closed with the
        // node, so the GUI program sees the request fail.
        KBD_LOG_ERR("%s: payload of %d bytes too short", request->name, node->dataLength);
    } else if (request->type <= GUI_MSG_SYS_SET_NETWORK) {
        std::printf("[gui]\tmessage = %s\n", request->name);
        handleSystemRequest(*request, *node);
    } else if (request->type >= GUI_MSG_KEY_CHANGE_CAMERA) {
        handleCameraSelection(*request, *node);
    } else if (request->type >= GUI_MSG_KEY_PT_SPEED_PLUS && request->type <= GUI_MSG_KEY_ZOOM_SPEED_MINUS) {
        if (request->payload == GUI_PAYLOAD_NUMBER)
            handleSpeedGrade(*request, guiPayloadNumber(*node));
    } else {
        handleCameraCommand(*request, *node);
    }
    releaseGuiMsgNode(node);
}

void MainThread::handleSystemRequest(const GuiRequestInfo &request, GuiMsgNode &node)
{
    SystemSetting *setting = mSysteConfig->setting;
    NetworkInfo *networkInfo = mSysteConfig->networkInfo;
    int fd = node.fd;
    node.fd = -1; // the reply takes the connection
    switch (request.type) {
    case GUI_MSG_INIT:
        postNetworkWork(NETWORK_WORK_INIT);
        break;
    case GUI_MSG_ONVIF_SEARCH_DEVICES:
        // Only one search at a time, and only with a front end to run it.
        if (mSearchFd > 0 || !mFrontEnd) {
            reply(GUI_REPLY_SEARCH_FAILED, fd);
            break;
        }
        {
            FrontEndMsg work;
            std::memset(&work, 0, sizeof work);
            work.type = FRONT_END_WORK_ONVIF_SEARCH;
            // A search that never reaches the worker is answered now; one that the full
            // queue drops later comes back as a failed search.
            if (postFrontEndWork(work) != 0) {
                reply(GUI_REPLY_SEARCH_FAILED, fd);
                break;
            }
        }
        mSearchFd = fd;
        break;
    case GUI_MSG_ONVIF_ONVIF_GET_DEVICES:
    case GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES:
    case GUI_MSG_ONVIF_DELETE_SAVED_DEVICES:
    case GUI_MSG_ONVIF_ADD_DEVICES:
        node.fd = fd;
        handleDeviceListRequest(request, node);
        break;
    case GUI_MSG_SYS_GET_SYSTEM:
        reply(GUI_REPLY_GET_SYSTEM, fd, setting, sizeof *setting);
        break;
    case GUI_MSG_SYS_SET_SYSTEM: {
        SystemSetting requested;
        std::memcpy(&requested, node.data, sizeof requested);
        // The firmware version is the device's own and never comes from the GUI.
        setting->language = requested.language;
        setting->sound = requested.sound;
        setting->ptspeedgrade = clampGrade(requested.ptspeedgrade);
        setting->zoomspeedgrade = clampGrade(requested.zoomspeedgrade);
        for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
            int result = setSystemInfo(path, setting);
            if (result != 0)
                KBD_LOG_ERR("setSystemInfo %s failed ret=%d", path, result);
        }
        reply(GUI_REPLY_SET_SYSTEM, fd);
        break;
    }
    case GUI_MSG_SYS_GET_NETWORK:
        reply(GUI_REPLY_GET_NETWORK, fd, networkInfo, sizeof *networkInfo);
        break;
    case GUI_MSG_SYS_SET_NETWORK: {
        NetworkInfo requested;
        std::memcpy(&requested, node.data, sizeof requested);
        reply(setNetwork(requested) ? GUI_REPLY_SET_NETWORK : GUI_REPLY_SET_NETWORK_FAILED, fd);
        break;
    }
    default:
        break;
    }
}

bool MainThread::setNetwork(const NetworkInfo &requested)
{
    // Checked whole before anything changes: what the port or the configuration file
    // would refuse later is answered as a failure now, and the settings in force stay.
    if (requested.type != NETWORK_TYPE_DHCP && requested.type != NETWORK_TYPE_STATIC) {
        KBD_LOG_ERR("network type %d unknown", requested.type);
        return false;
    }
    NetworkInfo *networkInfo = mSysteConfig->networkInfo;
    NetworkInfo next = *networkInfo;
    next.type = requested.type;
    // A lease brings the address, mask and gateway: DHCP leaves empty ones as they are.
    bool optional = requested.type == NETWORK_TYPE_DHCP;
    if (!takeAddress(next.ip, requested.ip, optional) || !takeAddress(next.mask, requested.mask, optional) ||
        !takeAddress(next.gateway, requested.gateway, optional) || !takeAddress(next.dns, requested.dns, optional))
        return false;
    if (checkMac(next.mac) != 0) {
        if (std::optional<std::string> mac = getMacFromConfig())
            safeCopyField(next.mac, mac->c_str());
    }
    std::printf("mac     =%s\n", next.mac);
    int result = setNetworkInfo(CONFIG_FILE_PATH, &next);
    if (result != 0) {
        KBD_LOG_ERR("setNetworkInfo failed ret=%d", result);
        return false;
    }
    *networkInfo = next;
    if (mNetwork) {
        mNetwork->storeNetworkInfo(*networkInfo);
        postNetworkWork(NETWORK_WORK_UPDATE);
    }
    return true;
}

void MainThread::handleDeviceListRequest(const GuiRequestInfo &request, GuiMsgNode &node)
{
    int fd = node.fd;
    node.fd = -1;
    std::vector<GuiDevice> devices = payloadDevices(node);
    std::vector<SavedDevice> saved;
    switch (request.type) {
    case GUI_MSG_ONVIF_ONVIF_GET_DEVICES: {
        mDb->getDevFromDatabase();
        GuiDevice *list = changeDevListToArray(mDb->devList);
        int count = list ? getDevListCount(mDb->devList) : 0;
        // The one reply carries every saved camera. Only a table that the service did
        // not write holds a row under another number: such a row is left out, so the
        // list stays within one camera per number, all that the GUI program takes.
        int listed = 0;
        for (int i = 0; i < count; ++i) {
            if (isGuiCameraNumber(list[i].id))
                list[listed++] = list[i];
            else
                KBD_LOG_ERR("saved camera %d at %.16s has no camera number: not listed", list[i].id, list[i].ip);
        }
        reply(GUI_REPLY_GET_DEVICES, fd, list, listed * int(sizeof(GuiDevice)));
        std::free(list);
        return;
    }
    case GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES:
        for (const GuiDevice &device : devices) {
            mDb->getDevByIdFromDatabase(device.id);
            std::printf("mainThread->mDb->dev->ip : %.16s \n", mDb->dev->ip);
            std::printf("id  =%d\n", device.id);
            std::printf("ip  =%.16s\n", device.ip);
            std::printf("port=%d\n", device.port);
            saved.push_back(toSavedDevice(device));
        }
        reply(storeDevices(saved, true) ? GUI_REPLY_MODIFY_DEVICES : GUI_REPLY_MODIFY_DEVICES_FAILED, fd);
        savedDevicesChanged(saved);
        return;
    case GUI_MSG_ONVIF_DELETE_SAVED_DEVICES: {
        bool allDeleted = true;
        for (const GuiDevice &device : devices) {
            mDb->getDevByIdFromDatabase(device.id);
            SavedDevice found = *mDb->dev;
            std::printf("id  =%d\n", found.id);
            std::printf("ip  =%.16s\n", found.ip);
            std::printf("port=%d\n", found.port);
            // An id that is not stored yields an empty record, whose id 0 could name
            // another camera: delete only what was found.
            if (found.ip[0] == '\0') {
                KBD_LOG_ERR("camera %d not saved", device.id);
                allDeleted = false;
            } else if (mDb->deleteDevFromDatabase(&found, sizeof found) != 0) {
                allDeleted = false;
            }
        }
        reply(allDeleted ? GUI_REPLY_DELETE_DEVICES : GUI_REPLY_DELETE_DEVICES_FAILED, fd);
        return;
    }
    case GUI_MSG_ONVIF_ADD_DEVICES:
        for (const GuiDevice &device : devices) {
            std::printf("ip      =%.16s\n", device.ip);
            std::printf("port    =%d\n", device.port);
            std::printf("username=%.32s\n", device.username);
            saved.push_back(toSavedDevice(device));
        }
        reply(storeDevices(saved, false) ? GUI_REPLY_ADD_DEVICES : GUI_REPLY_ADD_DEVICES_FAILED, fd);
        savedDevicesChanged(saved);
        return;
    default:
        return;
    }
}

// True when every record was stored; a request without a whole record stores
// nothing and has nothing refused.
bool MainThread::storeDevices(const std::vector<SavedDevice> &devices, bool change)
{
    if (devices.empty())
        return true;
    int size = int(devices.size() * sizeof(SavedDevice));
    return (change ? mDb->changeDevInDatabase(devices.data(), size) : mDb->addDevToDatabase(devices.data(), size)) == 0;
}

void MainThread::savedDevicesChanged(const std::vector<SavedDevice> &devices)
{
    // The front end knows the camera it shows: it opens it again when its record changed.
    if (devices.empty())
        return;
    FrontEndMsg work;
    std::memset(&work, 0, sizeof work);
    work.type = FRONT_END_WORK_SAVED_DEV_CHANGED;
    postFrontEndWork(work);
}

void MainThread::handlePendingChange()
{
    if (!mChangePending || std::chrono::steady_clock::now() < mPendingChangeDue)
        return;
    changeDevice(mPendingChange);
}

void MainThread::changeDevice(const SavedDevice &device)
{
    // Any camera chosen later than a previous/next press wins over it.
    mChangePending = false;
    FrontEndMsg work;
    std::memset(&work, 0, sizeof work);
    work.type = FRONT_END_WORK_CHANGE_DEV;
    work.device = device;
    postFrontEndWork(work);
}

void MainThread::handleCameraSelection(const GuiRequestInfo &request, GuiMsgNode &node)
{
    int id = guiPayloadNumber(node);
    switch (request.type) {
    case GUI_MSG_KEY_CHANGE_CAMERA: {
        mDb->getDevByIdFromDatabase(id);
        SavedDevice shown = *mDb->dev;
        if (shown.id == 0)
            shown.id = id;
        notify(GUI_NOTIFY_CURRENT_DEVICE, &shown);
        changeDevice(*mDb->dev);
        return;
    }
    case GUI_MSG_ONVIF_CONNECT_DEVICE:
        reply(GUI_REPLY_CONNECT_DEVICE, node.fd);
        node.fd = -1;
        mDb->getDevByIdFromDatabase(id);
        changeDevice(*mDb->dev);
        return;
    case GUI_MSG_KEY_PREVIOUS_DEVICE:
    case GUI_MSG_KEY_NEXT_DEVICE: {
        bool previous = request.type == GUI_MSG_KEY_PREVIOUS_DEVICE;
        mDb->getDevFromDatabase();
        SavedDevice chosen;
        std::memset(&chosen, 0, sizeof chosen);
        int found = previous ? getPreviousDev(id, mDb->devList, &chosen) : getNextDev(id, mDb->devList, &chosen);
        if (found == 0) {
            KBD_LOG_DEBUG(previous ? " no more previous dev\n" : " no more next dev\n");
            notify(GUI_NOTIFY_PREV_NEXT_DEVICE, &chosen);
            return;
        }
        if (found == -1) {
            KBD_LOG_DEBUG(" the devlist is null\n");
            SavedDevice *last = getLastConnectDev();
            if (!last) {
                notify(GUI_NOTIFY_NO_DEVICE);
                return;
            }
            chosen = *last;
            std::free(last);
        } else if (found == -2) {
            KBD_LOG_DEBUG(" no find dev\n");
        }
        notify(GUI_NOTIFY_PREV_NEXT_DEVICE, &chosen);
        // The change follows half a second after the notification, without holding the
        // main loop; a further press in that time takes its place.
        mPendingChange = chosen;
        mPendingChangeDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        mChangePending = true;
        return;
    }
    default:
        return;
    }
}

void MainThread::handleSpeedGrade(const GuiRequestInfo &request, int grade)
{
    SystemSetting *setting = mSysteConfig ? mSysteConfig->setting : nullptr;
    if (!setting) {
        std::printf("set fail!\n");
        return;
    }
    // The GUI program sends the new grade itself; whichever key sent it, a grade
    // outside 1..8 would give speeds beyond what the camera takes.
    switch (request.type) {
    case GUI_MSG_KEY_PT_SPEED_PLUS:
    case GUI_MSG_KEY_PT_SPEED_MINUS:
        setting->ptspeedgrade = clampGrade(grade);
        std::printf("ptspeedgrade:%d\n", setting->ptspeedgrade);
        break;
    case GUI_MSG_KEY_ZOOM_SPEED_PLUS:
    case GUI_MSG_KEY_ZOOM_SPEED_MINUS:
        setting->zoomspeedgrade = clampGrade(grade);
        std::printf("zoomSpeedGrade:%d\n", setting->zoomspeedgrade);
        break;
    default:
        break;
    }
}
