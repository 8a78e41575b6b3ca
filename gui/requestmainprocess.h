// The GUI program's exchange with kbd_core on "/tmp/Server.sock": one connection per
// request, one message written whole and, for a query, the one reply read back.
#pragma once

#include "gui_protocol.h"

#include <QByteArray>
#include <functional>

class QDeadlineTimer;
class QLocalSocket;

enum class RequestVariant {
    Command, // the live view: 1000 ms to connect, no reply
    Notice,  // the start-up announcement: 2000 ms to connect, no reply
    Query,   // 2000 ms to connect, the reply read back
};

// What a query's reply carries after its header.
enum class ReplyPayload {
    None,
    DeviceList,    // GuiDevice records
    SearchList,    // GuiSearchResult records
    SystemSetting, // one SystemSetting
    NetworkInfo,   // one NetworkInfo
};

enum class RequestOutcome { NotConnected, Sent, NoReply, Failed, Succeeded };

struct RequestResult {
    RequestOutcome outcome = RequestOutcome::NotConnected;
    // The reply's records, whole ones only; empty when they did not all arrive.
    QByteArray payload;
    bool payloadComplete = false;
    int recordCount = 0; // list replies
};

enum {
    REQUEST_CONNECT_TIMEOUT_COMMAND_MS = 1000,
    REQUEST_CONNECT_TIMEOUT_MS = 2000,
    REQUEST_REPLY_TIMEOUT_MS = 30000,
};

// The socket object is the caller's, reused from request to request; every request
// runs on a fresh connection.
RequestResult requestMainProcess(QLocalSocket &socket, int type, const QByteArray &payload, RequestVariant variant,
                                 ReplyPayload reply = ReplyPayload::None);
// The same exchange with the payload made only once the connection stands: a caller
// that reads its entries or changes its display for a request does so only for one
// that goes out.
RequestResult requestMainProcess(QLocalSocket &socket, int type, const std::function<QByteArray()> &payload,
                                 RequestVariant variant, ReplyPayload reply = ReplyPayload::None);

// Reads until `length` bytes have arrived, the peer has closed and nothing is left, or
// the deadline has passed; bytes already buffered when the peer closed still count.
QByteArray readFromCore(QLocalSocket &socket, qint64 length, const QDeadlineTimer &deadline);
