/*
 * Serves an H.264 clip in an endless loop over RTSP on the loopback address, to clients that log
 * in. GstRtspPeer::start builds the server and runs its main context on a thread of its own. For
 * each new media, mediaConfigure attaches a feed to the appsrc, and needData then pushes one
 * picture per request. The url and dropClients are of use only after start has returned true, and
 * the destructor ends the thread before it releases the objects.
 */
#include "gst_rtsp_peer.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "rtsp_camera.h"

namespace {

enum { FRAME_MICROSECONDS = 40000 }; // 25 pictures a second

// One media's feed: the clip's pictures in turn, one per need-data, paced.
struct Feed {
    // Must not be empty, since needData indexes it and takes a remainder by its size; start
    // refuses a clip without pictures.
    std::vector<std::vector<uint8_t>> accessUnits;
    size_t next = 0;
};

void needData(GstAppSrc *source, guint, gpointer data)
{
    Feed *feed = static_cast<Feed *>(data);
    const std::vector<uint8_t> &unit = feed->accessUnits[feed->next];
    feed->next = (feed->next + 1) % feed->accessUnits.size();
    // Sleeping in the callback sets the pace: appsrc asks again only after the push, and 40000
    // microseconds make at most 25 pictures a second.
    g_usleep(FRAME_MICROSECONDS);
    // The buffer gets its own copy, as it may outlive the feed. The push takes over the buffer, so
    // it is not released here.
    GstBuffer *buffer = gst_buffer_new_memdup(unit.data(), unit.size());
    gst_app_src_push_buffer(source, buffer);
}

void freeFeed(gpointer data, GClosure *) { delete static_cast<Feed *>(data); }

// The factory is not set to share its media, so each client normally gets its own, starting at the
// first picture.
void mediaConfigure(GstRTSPMediaFactory *, GstRTSPMedia *media, gpointer data)
{
    const std::vector<std::vector<uint8_t>> *units = static_cast<const std::vector<std::vector<uint8_t>> *>(data);
    GstElement *bin = gst_rtsp_media_get_element(media);
    GstElement *source = gst_bin_get_by_name_recurse_up(GST_BIN(bin), "src");
    if (source) {
        // The feed copies the pictures and so does not depend on the factory's list. GLib calls
        // freeFeed when the signal handler goes away with the source.
        Feed *feed = new Feed{*units, 0};
        g_signal_connect_data(source, "need-data", G_CALLBACK(needData), feed, freeFeed, GConnectFlags(0));
        gst_object_unref(source);
    }
    gst_object_unref(bin);
}

GstRTSPFilterResult removeClient(GstRTSPServer *, GstRTSPClient *, gpointer) { return GST_RTSP_FILTER_REMOVE; }

gboolean dropAll(gpointer data)
{
    // The filter returns only clients it was told to reference; here each is removed, so the list
    // is empty.
    g_list_free(gst_rtsp_server_client_filter(static_cast<GstRTSPServer *>(data), removeClient, nullptr));
    return G_SOURCE_REMOVE;
}

// The clip as access units with start codes, for the payloader's byte-stream input.
std::vector<std::vector<uint8_t>> *accessUnitsOf(const std::string &path)
{
    auto *units = new std::vector<std::vector<uint8_t>>();
    for (const auto &picture : RtspCamera::loadClip(path, false)) {
        std::vector<uint8_t> unit;
        for (const auto &nal : picture.nalUnits) {
            // A start code goes before every NAL unit: units of 10 and 500 bytes make an access
            // unit of 518.
            unit.insert(unit.end(), {0, 0, 0, 1});
            unit.insert(unit.end(), nal.begin(), nal.end());
        }
        units->push_back(std::move(unit));
    }
    return units;
}

void freeAccessUnits(gpointer data, GClosure *) { delete static_cast<std::vector<std::vector<uint8_t>> *>(data); }

// The registry path must be set before gst_init reads it; the 0 keeps a value already in the
// environment.
void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The plugin registry lives in the build tree, not in the user's home.
        setenv("GST_REGISTRY", KBD_GST_REGISTRY, 0);
        gst_init(nullptr, nullptr);
    });
}

} // namespace

GstRtspPeer::GstRtspPeer(Options givenOptions) : options(std::move(givenOptions)) {}

// The loop is stopped and its thread joined first, so nothing runs on the context while the source
// and server are released. The checks let it work after a start that failed early.
GstRtspPeer::~GstRtspPeer()
{
    if (loop) {
        g_main_loop_quit(loop);
    }
    if (thread.joinable()) {
        thread.join();
    }
    if (sourceId) {
        g_source_destroy(g_main_context_find_source_by_id(context, sourceId));
    }
    if (server) {
        g_object_unref(server);
    }
    if (loop) {
        g_main_loop_unref(loop);
    }
    if (context) {
        g_main_context_unref(context);
    }
}

// On failure returns false with the reason in error, which must not be null.
bool GstRtspPeer::start(std::string *error)
{
    initOnce();
    // Checked here because the launch line is parsed only when a client asks for the stream, too
    // late for start to report a missing element.
    for (const char *element : {"appsrc", "rtph264pay"}) {
        GstElementFactory *factory = gst_element_factory_find(element);
        if (!factory) {
            *error = std::string("GStreamer element missing: ") + element;
            return false;
        }
        gst_object_unref(factory);
    }
    auto *units = accessUnitsOf(options.clipPath);
    if (units->empty()) {
        delete units;
        *error = "no pictures in " + options.clipPath;
        return false;
    }
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    // Service 0 lets the system choose a free port, which is read back after the attach.
    gst_rtsp_server_set_service(server, "0");

    GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
    // The names matter: mediaConfigure looks up src, and the server finds the payloader as pay0.
    // The caps match accessUnitsOf: start codes, and one whole picture per buffer.
    gst_rtsp_media_factory_set_launch(factory, "( appsrc name=src is-live=true do-timestamp=true format=time "
                                               "caps=video/x-h264,stream-format=byte-stream,alignment=au "
                                               "! rtph264pay name=pay0 pt=96 config-interval=-1 )");
    // From here the signal handler owns the list and frees it along with the factory.
    g_signal_connect_data(factory, "media-configure", G_CALLBACK(mediaConfigure), units, freeAccessUnits,
                          GConnectFlags(0));

    GstRTSPAuth *auth = gst_rtsp_auth_new();
    gst_rtsp_auth_set_supported_methods(auth, GstRTSPAuthMethod(GST_RTSP_AUTH_BASIC | GST_RTSP_AUTH_DIGEST));
    // The role in the token must match the one given permissions below, or a client with the right
    // password is still refused.
    GstRTSPToken *token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "user", NULL);
    if (options.acceptBasic) {
        gchar *basic = gst_rtsp_auth_make_basic(options.username.c_str(), options.password.c_str());
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
    }
    if (options.acceptDigest) {
        gst_rtsp_auth_add_digest(auth, options.username.c_str(), options.password.c_str(), token);
    }
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(server, auth);
    g_object_unref(auth);
    GstRTSPPermissions *permissions = gst_rtsp_permissions_new();
    gst_rtsp_permissions_add_role(permissions, "user", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                  GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, NULL);
    gst_rtsp_media_factory_set_permissions(factory, permissions);
    gst_rtsp_permissions_unref(permissions);

    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(server);
    // The mount points take over the factory, so it is not released here.
    gst_rtsp_mount_points_add_factory(mounts, "/stream", factory);
    g_object_unref(mounts);
    sourceId = gst_rtsp_server_attach(server, context);
    if (sourceId == 0) {
        *error = "the RTSP server could not listen";
        return false;
    }
    port = gst_rtsp_server_get_bound_port(server);
    thread = std::thread([this] {
        // Makes code on this thread that asks for the default context use the server's own.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    return true;
}

std::string GstRtspPeer::url() const { return "rtsp://127.0.0.1:" + std::to_string(port) + "/stream"; }

// While the loop runs, this only queues dropAll on its thread and returns, so clients may stay
// connected a moment longer.
void GstRtspPeer::dropClients() { g_main_context_invoke(context, dropAll, server); }
