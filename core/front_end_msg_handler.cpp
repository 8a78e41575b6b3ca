// What the main loop does with the front end's events.
#include "main_thread.h"

#include "front_end.h"
#include "gui_server.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Gives the log name of an event type, or nullptr for a number outside the list;
// handleFrontEndMsg() then logs it as unknown, and its switch passes over it.
const char *frontEndEventName(int type)
{
    switch (type) {
    case FRONT_END_MSG_ONVIF_SEARCHING: return "FRONT_END_MSG_ONVIF_SEARCHING";
    case FRONT_END_MSG_ONVIF_SEARCH_SUCCESS: return "FRONT_END_MSG_ONVIF_SEARCH_SUCCESS";
    case FRONT_END_MSG_ONVIF_SEARCH_FAILED: return "FRONT_END_MSG_ONVIF_SEARCH_FAILED";
    case FRONT_END_MSG_ONVIF_CONNECTING: return "FRONT_END_MSG_ONVIF_CONNECTING";
    case FRONT_END_MSG_ONVIF_CONNECT_FAILED: return "FRONT_END_MSG_ONVIF_CONNECT_FAILED";
    case FRONT_END_MSG_ONVIF_CONNECT_TIMEOUT: return "FRONT_END_MSG_ONVIF_CONNECT_TIMEOUT";
    case FRONT_END_MSG_ONVIF_CONNECT_SUCCESS: return "FRONT_END_MSG_ONVIF_CONNECT_SUCCESS";
    case FRONT_END_MSG_ONVIF_USERNAME_PASSWORD_ERROR: return "FRONT_END_MSG_ONVIF_USERNAME_PASSWORD_ERROR";
    case FRONT_END_MSG_ONVIF_UNSUPPORT_PTZ: return "FRONT_END_MSG_ONVIF_UNSUPPORT_PTZ";
    case FRONT_END_MSG_RTSP_CONNECTING: return "FRONT_END_MSG_RTSP_CONNECTING";
    case FRONT_END_MSG_RTSP_CONNECT_FAILED: return "FRONT_END_MSG_RTSP_CONNECT_FAILED";
    case FRONT_END_MSG_RTSP_CONNECT_TIMEOUT: return "FRONT_END_MSG_RTSP_CONNECT_TIMEOUT";
    case FRONT_END_MSG_RTSP_CONNECT_SUCCESS: return "FRONT_END_MSG_RTSP_CONNECT_SUCCESS";
    case FRONT_END_MSG_RTSP_CONNECT_USERNAME_PASSWORD_ERROR: return "FRONT_END_MSG_RTSP_CONNECT_USERNAME_PASSWORD_ERROR";
    case FRONT_END_MSG_RTSP_CONNECT_BROKEN: return "FRONT_END_MSG_RTSP_CONNECT_BROKEN";
    case FRONT_END_MSG_RTSP_RECONNECT: return "FRONT_END_MSG_RTSP_RECONNECT";
    default: return nullptr;
    }
}

} // namespace

void MainThread::handleFrontEndMsg()
{
    if (!mFrontEnd)
        return;
    // Takes at most one event per call, so the main loop has to come back for the rest. The event
    // belongs to this function from here on.
    FrontEndMsg *event = mFrontEnd->takeEvent();
    if (!event)
        return;
    const char *name = frontEndEventName(event->type);
    if (name)
        std::printf("[front-end]\tmessage = %s\n", name);
    else
        std::printf("[front-end]\tunknown message\n");
    switch (event->type) {
    case FRONT_END_MSG_ONVIF_SEARCH_SUCCESS: {
        // A copy taken under the front end's lock: the next search may drop the list.
        // The one reply carries every camera found.
        std::vector<GuiSearchResult> results = mFrontEnd->searchResults();
        // The length is in bytes, so three cameras give 3 * sizeof(GuiSearchResult). A search that
        // found none still succeeds, with length 0.
        reply(GUI_REPLY_SEARCH_SUCCESS, mSearchFd, results.data(), int(results.size() * sizeof(GuiSearchResult)));
        // 0 means that no search waits for an answer. handleSystemRequest() refuses a new search
        // while this is above 0, so a number left here would block every later one.
        mSearchFd = 0;
        break;
    }
    case FRONT_END_MSG_ONVIF_SEARCH_FAILED:
        reply(GUI_REPLY_SEARCH_FAILED, mSearchFd);
        mSearchFd = 0;
        break;
    case FRONT_END_MSG_ONVIF_CONNECTING:
        notify(GUI_NOTIFY_CONNECTING);
        break;
    case FRONT_END_MSG_ONVIF_CONNECT_FAILED:
        notify(GUI_NOTIFY_CONNECT_FAILED);
        break;
    case FRONT_END_MSG_ONVIF_CONNECT_SUCCESS:
        notify(GUI_NOTIFY_CONNECT_SUCCESS);
        break;
    // The remaining types, among them ONVIF searching, ONVIF timeout and the RTSP states, are only
    // logged; the GUI program hears nothing of them.
    default:
        break;
    }
    // Every case leaves by break so that it gets here; a return inside the switch would leak the
    // event.
    std::free(event);
}
