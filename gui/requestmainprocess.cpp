#include "requestmainprocess.h"

#include "device_path.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <cstring>

namespace {

struct ReplyShape {
    int recordSize;
    bool list;
    uint32_t maxLength; // the longest reply of this kind that kbd_core sends
};

ReplyShape replyShape(ReplyPayload reply)
{
    switch (reply) {
    case ReplyPayload::DeviceList:
        return {int(sizeof(GuiDevice)), true, GUI_DEVICE_LIST_REPLY_MAX_LEN};
    case ReplyPayload::SearchList:
        return {int(sizeof(GuiSearchResult)), true, GUI_SEARCH_REPLY_MAX_LEN};
    case ReplyPayload::SystemSetting:
        return {int(sizeof(SystemSetting)), false, RECV_BUFFER_LEN};
    case ReplyPayload::NetworkInfo:
        return {int(sizeof(NetworkInfo)), false, RECV_BUFFER_LEN};
    case ReplyPayload::None:
        break;
    }
    return {0, false, RECV_BUFFER_LEN};
}

} // namespace

// Returns fewer bytes than asked for when the peer closed or time ran out; callers detect failure
// by comparing the size.
QByteArray readFromCore(QLocalSocket &socket, qint64 length, const QDeadlineTimer &deadline)
{
    QByteArray bytes;
    for (;;) {
        // What the peer wrote before it closed is still in the socket's buffer.
        bytes += socket.read(length - bytes.size());
        if (bytes.size() >= length || socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return bytes;
        // At least 1 ms: remainingTime() gives -1 for a deadline without limit, which the wait
        // would take as no timeout at all.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

RequestResult requestMainProcess(QLocalSocket &socket, int type, const QByteArray &payload, RequestVariant variant,
                                 ReplyPayload reply)
{
    return requestMainProcess(
        socket, type, [&payload] { return payload; }, variant, reply);
}

RequestResult requestMainProcess(QLocalSocket &socket, int type, const std::function<QByteArray()> &makePayload,
                                 RequestVariant variant, ReplyPayload reply)
{
    RequestResult result;
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.abort();
    socket.connectToServer(QString::fromStdString(devicePath(GUI_SERVER_SOCKET_PATH)), QIODevice::ReadWrite);
    int connectTimeout =
        variant == RequestVariant::Command ? REQUEST_CONNECT_TIMEOUT_COMMAND_MS : REQUEST_CONNECT_TIMEOUT_MS;
    if (!socket.waitForConnected(connectTimeout)) {
        socket.abort();
        return result;
    }

    QByteArray payload = makePayload();
    GuiMessageHeader header = makeGuiHeader(type, payload.size());
    QByteArray message(reinterpret_cast<const char *>(&header), sizeof header);
    message += payload;
    socket.write(message);
    socket.flush();
    if (variant != RequestVariant::Query) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(connectTimeout);
        socket.close();
        result.outcome = RequestOutcome::Sent;
        return result;
    }

    // One deadline for the whole reply, header and payload alike.
    QDeadlineTimer deadline(REQUEST_REPLY_TIMEOUT_MS);
    QByteArray headerBytes = readFromCore(socket, GUI_HEADER_LEN, deadline);
    if (headerBytes.size() < GUI_HEADER_LEN) {
        result.outcome = RequestOutcome::NoReply;
        return result;
    }
    GuiMessageHeader replyHeader;
    std::memcpy(&replyHeader, headerBytes.constData(), sizeof replyHeader);
    if (replyHeader.result != 1) {
        result.outcome = RequestOutcome::Failed;
        return result;
    }
    result.outcome = RequestOutcome::Succeeded;
    ReplyShape shape = replyShape(reply);
    if (shape.recordSize == 0) {
        result.payloadComplete = true;
        return result;
    }
    // A length outside what the core can send is not trusted for anything.
    uint32_t length = uint32_t(replyHeader.len);
    if (length < uint32_t(GUI_HEADER_LEN) || length > shape.maxLength)
        return result;
    qint64 wanted = shape.recordSize;
    if (shape.list) {
        result.recordCount = int((length - GUI_HEADER_LEN) / uint32_t(shape.recordSize));
        wanted = qint64(result.recordCount) * shape.recordSize;
    }
    QByteArray records = readFromCore(socket, wanted, deadline);
    if (records.size() == wanted) {
        result.payload = records;
        result.payloadComplete = true;
    } else {
        result.recordCount = 0;
    }
    return result;
}
