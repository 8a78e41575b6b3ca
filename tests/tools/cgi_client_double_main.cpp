// Sends one CGI command to "/tmp/CgiServer.sock" under $KBD_ROOT, as the CGI programs
// do, and prints the reply: cgi_client_double COMMAND [TEXT]. TEXT is the file name of
// commands 2, 7 and 11 or the MAC text of command 10, zero-padded to its field.
#include "cgi_client_double.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s COMMAND [TEXT]\n", argv[0]);
        return 2;
    }
    int type = std::atoi(argv[1]);
    std::vector<char> payload;
    if (argc == 3) {
        payload = cgiFileNamePayload(argv[2]);
        if (type == CGI_CMD_SET_MAC)
            payload.resize(CGI_MAC_TEXT_LEN);
    }
    std::optional<CgiReply> reply = cgiRequest(type, payload.data(), payload.size());
    if (!reply) {
        std::printf("no reply\n");
        return 1;
    }
    std::printf("type=%d len=%d result=%d errorCode=%d payload=%zu bytes\n", reply->header.type, reply->header.len,
                reply->header.result, reply->header.errorCode, reply->payload.size());
    return reply->header.result == 1 ? 0 : 1;
}
