// What the main loop does with each event of the network module.
#include "main_thread.h"

#include "config_xml.h"
#include "device_files.h"
#include "log.h"
#include "network.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char *networkEventName(int type)
{
    switch (type) {
    case NETWORK_MSG_INITING: return "NETWORK_MSG_INITING";
    case NETWORK_MSG_SET_NETWORK_FAIL: return "NETWORK_MSG_SET_NETWORK_FAIL";
    case NETWORK_MSG_SET_NETWORK_SUCC: return "NETWORK_MSG_SET_NETWORK_SUCC";
    case NETWORK_MSG_LINK_UP: return "NETWORK_MSG_LINK_UP";
    case NETWORK_MSG_LINK_DOWN: return "NETWORK_MSG_LINK_DOWN";
    default: return nullptr;
    }
}

} // namespace

void MainThread::handleNetworkMsg()
{
    if (!mNetwork)
        return;
    NetworkMsg *msg = mNetwork->takeNetworkEvent();
    if (!msg)
        return;
    if (const char *name = networkEventName(msg->type))
        std::printf("[network]\tmessage = %s\n", name);
    else
        std::printf("[network]\tunknown message\n");

    switch (msg->type) {
    case NETWORK_MSG_SET_NETWORK_FAIL:
        notify(GUI_NOTIFY_SET_NETWORK_FAIL);
        break;
    case NETWORK_MSG_SET_NETWORK_SUCC:
        networkIsSet();
        break;
    case NETWORK_MSG_LINK_UP:
        notify(GUI_NOTIFY_LINK_UP);
        // Give the link a moment before the settings go onto it again.
        sleep(1);
        postNetworkWork(NETWORK_WORK_UPDATE);
        break;
    case NETWORK_MSG_LINK_DOWN: {
        mChangePending = false; // no camera to change to without a link
        FrontEndMsg work;
        std::memset(&work, 0, sizeof work);
        work.type = FRONT_END_WORK_CLOSE_DEV;
        postFrontEndWork(work);
        notify(GUI_NOTIFY_LINK_DOWN);
        break;
    }
    default:
        break;
    }
    std::free(msg);
}

void MainThread::networkIsSet()
{
    NetworkInfo *networkInfo = mSysteConfig->networkInfo;
    // The file keeps the settings as configured; memory then holds those in force.
    int result = setNetworkInfo(CONFIG_FILE_PATH, networkInfo);
    if (result != 0)
        KBD_LOG_ERR("setNetworkInfo failed ret=%d", result);
    *networkInfo = mNetwork->networkInfo();

    SavedDevice *last = getLastConnectDev();
    if (!last) {
        notify(GUI_NOTIFY_NO_DEVICE);
        return;
    }
    notify(GUI_NOTIFY_CURRENT_DEVICE, last);
    changeDevice(*last);
    std::free(last);
}
