/*
 * Plays an ONVIF camera and a WS-Discovery responder for tests, each on its own thread that polls
 * in 50 ms steps so that it notices a stop. The camera serves one connection at a time: it reads
 * the HTTP request, finds the SOAP operation, checks the login in the configured mode, chooses a
 * fault or an answer, records the request and replies in the configured behaviour. A mutex guards
 * the answers, login settings and recorded requests, so a test can change or read them while the
 * thread runs. stop() joins the thread before closing its socket, and the destructors call it.
 */
#include "onvif_camera.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Declares the namespace prefixes once for all answers, so a body given to setAnswer() can use
// tt:, tds:, trt: and the others without declaring them itself.
const char *const ENVELOPE_OPEN =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
    " xmlns:ns1=\"urn:ptz-keyboard:onvif-ext:wsdl\""
    " xmlns:ns2=\"urn:ptz-keyboard:onvif-ext:schema\""
    " xmlns:thermal=\"urn:ptz-keyboard:calorview:wsdl\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\">"
    "<SOAP-ENV:Body>";
const char *const ENVELOPE_CLOSE = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string lower(std::string text)
{
    // tolower() is undefined for negative values, hence the cast to unsigned char.
    for (char &c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The digits are lower case, and that matters: in HTTP Digest these strings are hashed again, so
// upper case would change the final response. MD5 gives 32 characters here.
std::string hexDigest(const EVP_MD *md, const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; i++) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string base64Decode(const std::string &text)
{
    // Three bytes for each four characters, plus one spare group, so the buffer is never empty
    // even for empty text.
    std::string out((text.size() / 4 + 1) * 3, '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(&out[0]),
                                 reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return "";
    // EVP_DecodeBlock() counts padding as decoded zero bytes. "TQ==" decodes to length 3 with two
    // padding signs, which leaves the single byte "M"; without the subtraction the nonce would
    // carry extra zeros and its digest would differ.
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; i--)
        padding++;
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

std::string base64Encode(const std::string &data)
{
    // Four characters for each group of three begun, plus the terminating zero that
    // EVP_EncodeBlock() writes. A 20-byte SHA-1 needs 28 + 1; the resize below drops the
    // terminator.
    std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]),
                                 reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// The colon is left out, so callers that want the prefix as well test for it themselves.
bool isNameChar(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// The position just after the '>' of the first start tag "<[prefix:]localName ...>", or npos.
size_t afterStartTag(const std::string &xml, const std::string &localName, size_t from = 0)
{
    // An end tag such as "</Body>" yields an empty name, since '/' is no name character, and so is
    // passed over.
    for (size_t open = xml.find('<', from); open != std::string::npos; open = xml.find('<', open + 1)) {
        size_t name = open + 1;
        size_t end = name;
        while (end < xml.size() && (isNameChar(xml[end]) || xml[end] == ':'))
            end++;
        std::string tag = xml.substr(name, end - name);
        size_t colon = tag.find(':');
        std::string local = colon == std::string::npos ? tag : tag.substr(colon + 1);
        // The whole local name is compared, so "Password" does not match a tag named
        // "PasswordText". The character after it must be '>', a space or '/'.
        if (local == localName && end < xml.size() && (xml[end] == '>' || xml[end] == ' ' || xml[end] == '/')) {
            size_t close = xml.find('>', end);
            return close == std::string::npos ? close : close + 1;
        }
    }
    return std::string::npos;
}

std::string elementText(const std::string &xml, const std::string &localName)
{
    // start is just after '>', so start - 2 is the character before it: a '/' there means an
    // element closed in its own tag, which has no text. Otherwise the text runs to the next '<'
    // and is returned as it stands, entities not decoded.
    size_t start = afterStartTag(xml, localName);
    if (start == std::string::npos || xml[start - 2] == '/')
        return "";
    size_t end = xml.find('<', start);
    return end == std::string::npos ? "" : xml.substr(start, end - start);
}

// The local name of the first element inside the SOAP Body.
std::string bodyOperation(const std::string &xml)
{
    // "<s:Body><tds:GetProfiles/>" gives "GetProfiles". In an empty Body the next '<' opens the
    // end tag, whose name reads as empty, so the result is empty too.
    size_t start = afterStartTag(xml, "Body");
    if (start == std::string::npos)
        return "";
    size_t open = xml.find('<', start);
    if (open == std::string::npos)
        return "";
    size_t end = open + 1;
    while (end < xml.size() && (isNameChar(xml[end]) || xml[end] == ':'))
        end++;
    std::string tag = xml.substr(open + 1, end - open - 1);
    size_t colon = tag.find(':');
    return colon == std::string::npos ? tag : tag.substr(colon + 1);
}

// A name=value or name="value" parameter of an HTTP header value.
std::string headerAttribute(const std::string &value, const std::string &name)
{
    size_t position = 0;
    while ((position = value.find(name + "=", position)) != std::string::npos) {
        // The name must start the value or follow a separator. Looking for "nonce" in a header
        // that has cnonce="a" before nonce="b" first hits inside "cnonce"; the 'c' before it
        // rejects that hit and the search moves on to "b".
        if (position == 0 || value[position - 1] == ' ' || value[position - 1] == ',' || value[position - 1] == ';') {
            size_t start = position + name.size() + 1;
            // A quoted value runs to its closing quote and may contain commas or spaces; a bare
            // one, such as nc=00000001, ends at the first comma, space or semicolon.
            if (start < value.size() && value[start] == '"') {
                size_t end = value.find('"', start + 1);
                return value.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            }
            size_t end = value.find_first_of(", ;", start);
            return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        position += name.size();
    }
    return "";
}

// Collects bytes until one whole request is there, its end given by the content length or by the
// last chunk. Returns false when the client closes, an error occurs or five seconds pass without
// new data; method, path and headers may be filled in by then.
bool readRequest(int fd, OnvifCameraRequest *request)
{
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    bool chunked = false;
    for (;;) {
        // The headers are parsed once, in the round that completes them. The search covers all
        // data so far, because the blank line may be split between two recv() calls.
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::string head = data.substr(0, headerEnd);
                size_t lineEnd = head.find("\r\n");
                std::string first = head.substr(0, lineEnd);
                size_t space = first.find(' ');
                request->method = first.substr(0, space);
                // "POST /onvif/device_service HTTP/1.1" gives the path between the first and the
                // second space.
                request->path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
                size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
                while (position < head.size()) {
                    size_t next = head.find("\r\n", position);
                    if (next == std::string::npos)
                        next = head.size();
                    std::string line = head.substr(position, next - position);
                    size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string value = line.substr(colon + 1);
                        value.erase(0, value.find_first_not_of(' '));
                        // Names are stored in lower case so that the lookups below and in handle()
                        // need one spelling. A header sent twice keeps its last value.
                        request->headers[lower(line.substr(0, colon))] = value;
                    }
                    position = next + 2;
                }
                // A missing header reads as an empty string and so as length 0, which completes a
                // request without a body at once.
                contentLength = strtoul(request->headers["content-length"].c_str(), nullptr, 10);
                chunked = lower(request->headers["transfer-encoding"]).find("chunked") != std::string::npos;
            }
        }
        if (headerEnd != std::string::npos) {
            std::string rest = data.substr(headerEnd + 4);
            // Bytes beyond the announced length are ignored; a connection carries one request.
            if (!chunked && rest.size() >= contentLength) {
                request->body = rest.substr(0, contentLength);
                return true;
            }
            if (chunked && rest.find("\r\n0\r\n\r\n") != std::string::npos) {
                std::string body;
                size_t position = 0;
                // Joins the chunks. For "5", "hello", "0", each ended by CR LF, the size line ends
                // at 1, five bytes are taken from 3, and the next size line starts at 1 + 2 + 5 +
                // 2 = 10, where 0 ends the loop. Sizes are hexadecimal.
                for (;;) {
                    size_t lineEnd = rest.find("\r\n", position);
                    size_t size = strtoul(rest.substr(position, lineEnd - position).c_str(), nullptr, 16);
                    if (size == 0)
                        break;
                    body += rest.substr(lineEnd + 2, size);
                    position = lineEnd + 2 + size + 2;
                }
                request->body = body;
                return true;
            }
        }
        pollfd waiter = {fd, POLLIN, 0};
        // The five seconds apply to each wait, not to the whole request.
        if (poll(&waiter, 1, 5000) <= 0)
            return false;
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(got));
    }
}

void sendAll(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end
        // the whole test program. send() may take a part only, hence the loop, and an error ends
        // the sending without a report.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// extraHeaders must be complete lines, each with its CR LF, because they are pasted in as they
// are. The content length is a parameter of its own so that flood() can announce a size unrelated
// to what it has at hand.
std::string httpHead(int status, const std::string &reason, const std::string &extraHeaders, bool soapBody,
                     size_t contentLength)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    head += "Server: kbd-test-camera\r\n";
    if (soapBody)
        head += "Content-Type: application/soap+xml; charset=utf-8\r\n";
    head += extraHeaders;
    head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

// An empty body also leaves out the SOAP content type, as in the bare 401 answers.
std::string httpResponse(int status, const std::string &reason, const std::string &extraHeaders,
                         const std::string &body)
{
    return httpHead(status, reason, extraHeaders, !body.empty(), body.size()) + body;
}

// code gets the envelope's prefix here, while subcode must bring its own, as in
// "ter:NotAuthorized". The texts are not escaped, so they must be valid XML already.
std::string faultBody(const std::string &code, const std::string &subcode, const std::string &reason)
{
    return "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:" + code +
           "</SOAP-ENV:Value><SOAP-ENV:Subcode><SOAP-ENV:Value>" + subcode +
           "</SOAP-ENV:Value></SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">" +
           reason + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>";
}

// *present is set even when the check fails, so a recorded request shows whether the token was
// wrong or absent.
bool checkWsse(const std::string &body, const std::string &user, const std::string &password, bool *present)
{
    *present = body.find("UsernameToken") != std::string::npos;
    if (!*present)
        return false;
    std::string name = elementText(body, "Username");
    std::string digest = elementText(body, "Password");
    std::string nonce = elementText(body, "Nonce");
    std::string created = elementText(body, "Created");
    if (name != user || body.find("#PasswordDigest") == std::string::npos || nonce.empty() || created.empty())
        return false;
    unsigned char sha[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The WS-Security password digest is Base64(SHA-1(nonce + created + password)), with the nonce
    // as decoded bytes and the time exactly as the client wrote it.
    std::string input = base64Decode(nonce) + created + password;
    EVP_Digest(input.data(), input.size(), sha, &length, EVP_sha1(), nullptr);
    return base64Encode(std::string(reinterpret_cast<char *>(sha), length)) == digest;
}

} // namespace

OnvifCamera::OnvifCamera() = default;

OnvifCamera::~OnvifCamera()
{
    stop();
}

// Port 0 lets the system choose a free one. The host must be a numeric IPv4 address, since
// inet_pton() resolves no names. On failure the socket is closed again and no thread runs.
bool OnvifCamera::start(int port, const std::string &host)
{
    host_ = host;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    int on = 1;
    // Allows a restart on the same port while connections of an earlier run are still in
    // TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    if (bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listenFd_, 16) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t length = sizeof address;
    // Reads back the port actually bound, which address() needs when the caller asked for 0.
    getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Cleared before the thread starts; after an earlier stop() the flag is still set and serve()
    // would return at once.
    stopping_ = false;
    thread_ = std::thread(&OnvifCamera::serve, this);
    return true;
}

// The thread uses listenFd_ until it has been joined, so closing comes last. The join can take
// longer than one poll step, because readRequest() waits up to five seconds for a slow client. A
// second call finds nothing to join or close.
void OnvifCamera::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        close(listenFd_);
    listenFd_ = -1;
}

std::string OnvifCamera::address(const std::string &service) const
{
    return "http://" + host_ + ":" + std::to_string(port_) + "/onvif/" + service;
}

void OnvifCamera::setCredentials(const std::string &user, const std::string &password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    user_ = user;
    password_ = password;
}

void OnvifCamera::setAuth(Auth auth)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auth_ = auth;
}

void OnvifCamera::setWsseRejectStatus(int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wsseRejectStatus_ = status;
}

// The next n requests with a correct digest are refused as stale, each with a new nonce.
void OnvifCamera::setExtraDigestRejections(int n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    extraDigestRejections_ = n;
}

void OnvifCamera::setRotateNonce(bool rotate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rotateNonce_ = rotate;
}

void OnvifCamera::setAnswer(const std::string &operation, const std::string &bodyXml)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[operation] = bodyXml;
    // handle() looks for a fault first, so one left here would hide the new answer.
    faults_.erase(operation);
}

// An answer set earlier stays stored and hidden behind the fault until setAnswer() is called for
// the operation again.
void OnvifCamera::setFault(const std::string &operation, const std::string &code, const std::string &reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[operation] = {code, reason};
}

// Takes effect once a request has passed the login check, and then for a fault as much as for an
// answer; a refused request gets its plain refusal.
void OnvifCamera::setBehaviour(const std::string &operation, Behaviour behaviour)
{
    std::lock_guard<std::mutex> lock(mutex_);
    behaviours_[operation] = behaviour;
}

// Returns a copy, so the caller can go through it while the thread records more.
std::vector<OnvifCameraRequest> OnvifCamera::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<OnvifCameraRequest> OnvifCamera::requests(const std::string &operation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<OnvifCameraRequest> matching;
    for (const OnvifCameraRequest &request : requests_)
        if (request.operation == operation)
            matching.push_back(request);
    return matching;
}

std::string OnvifCamera::lastBody(const std::string &operation) const
{
    // requests() takes the mutex itself; locking it here as well would deadlock.
    std::vector<OnvifCameraRequest> matching = requests(operation);
    return matching.empty() ? "" : matching.back().body;
}

void OnvifCamera::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// A connection is handled to its end before the next is accepted, so a stalled or dripping one
// keeps later clients waiting in the listen queue.
void OnvifCamera::serve()
{
    while (!stopping_) {
        // Connections held during a silent spell are closed in the first round after it ends,
        // without an answer.
        if (!silent_)
            releaseHeld();
        pollfd waiter = {listenFd_, POLLIN, 0};
        if (poll(&waiter, 1, 50) <= 0)
            continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        if (silent_) {
            hold(fd);
            continue;
        }
        handle(fd);
        close(fd);
    }
    releaseHeld();
}

void OnvifCamera::setSilent(bool silent)
{
    silent_ = silent;
}

// Records the request although it gets no answer, so a test can see that it arrived. The
// connection is kept even if reading failed, since closing it would tell the client something.
// held_ is used on the server thread alone and needs no lock.
void OnvifCamera::hold(int fd)
{
    OnvifCameraRequest request;
    if (readRequest(fd, &request)) {
        request.operation = bodyOperation(request.body);
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    held_.push_back(fd);
}

void OnvifCamera::releaseHeld()
{
    for (int fd : held_)
        close(fd);
    held_.clear();
}

// Offers the newest nonce again until the list is emptied or rotation is on. stale=true tells the
// client that its password was right and only the nonce must be replaced.
std::string OnvifCamera::challenge(bool stale)
{
    // Called with mutex_ held.
    if (nonces_.empty() || rotateNonce_) {
        // The growing counter makes each nonce differ from those before it, and the port keeps
        // servers on different ports apart.
        nonces_.push_back(hexDigest(EVP_md5(), "nonce" + std::to_string(++nonceCounter_) + std::to_string(port_)));
        // With rotation just the newest nonce stays known, so an answer to an older challenge is
        // refused as stale.
        if (rotateNonce_ && nonces_.size() > 1)
            nonces_.erase(nonces_.begin(), nonces_.end() - 1);
    }
    return "WWW-Authenticate: Digest realm=\"" + realm_ + "\", qop=\"auth\", nonce=\"" + nonces_.back() +
           "\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"" + (stale ? ", stale=true" : "") + "\r\n";
}

bool OnvifCamera::checkDigest(const std::string &authorization, const std::string &method, bool *stale)
{
    // Called with mutex_ held.
    *stale = false;
    // Skips "Digest " with its space; handle() calls this only after finding that prefix.
    std::string value = authorization.substr(7);
    std::string nonce = headerAttribute(value, "nonce");
    if (headerAttribute(value, "username") != user_ || headerAttribute(value, "realm") != realm_)
        return false;
    bool known = false;
    for (const std::string &issued : nonces_)
        known = known || issued == nonce;
    // HA1 hashes user, realm and password, HA2 the method and the URI. The response hashes HA1,
    // nonce and HA2, with count, client nonce and qop in between when the client sent a qop. The
    // URI comes from the header, not from the request line.
    std::string ha1 = hexDigest(EVP_md5(), user_ + ":" + realm_ + ":" + password_);
    std::string ha2 = hexDigest(EVP_md5(), method + ":" + headerAttribute(value, "uri"));
    std::string qop = headerAttribute(value, "qop");
    std::string expected =
        qop.empty() ? hexDigest(EVP_md5(), ha1 + ":" + nonce + ":" + ha2)
                    : hexDigest(EVP_md5(), ha1 + ":" + nonce + ":" + headerAttribute(value, "nc") + ":" +
                                               headerAttribute(value, "cnonce") + ":" + qop + ":" + ha2);
    if (expected != headerAttribute(value, "response"))
        return false;
    // Tested after the response, so stale is reported only to a client that knows the password; a
    // wrong password leaves it false.
    if (!known) {
        *stale = true;
        return false;
    }
    if (!qop.empty()) {
        // RFC 7616: the count grows with every request on a nonce; a repeat is a replay.
        unsigned long count = strtoul(headerAttribute(value, "nc").c_str(), nullptr, 16);
        // A nonce not counted before starts at 0, so its first count must be at least 1. The field
        // is hexadecimal: 0000000a is 10.
        unsigned long &highest = nonceCounts_[nonce];
        // After count 2, another 2 or a 1 is refused. Emptying the list makes challenge() issue a
        // new nonce.
        if (count <= highest) {
            nonces_.clear();
            *stale = true;
            return false;
        }
        highest = count;
    }
    if (rotateNonce_)
        nonces_.clear(); // single use
    return true;
}

// Leaves the closing of fd to serve(), so each return here ends the connection. A request that was
// not read completely is neither recorded nor answered.
void OnvifCamera::handle(int fd)
{
    OnvifCameraRequest request;
    if (!readRequest(fd, &request))
        return;
    request.operation = bodyOperation(request.body);
    std::string contentType = request.headers["content-type"];
    // SOAP 1.2 carries the action as a parameter of the content type.
    request.action = headerAttribute(contentType, "action");
    const std::string authorization = request.headers["authorization"];
    // The scheme is compared without regard to case and with its space, so a longer scheme name
    // does not match.
    request.basicAuthorization = lower(authorization.substr(0, 6)) == "basic ";
    request.digestAuthorization = lower(authorization.substr(0, 7)) == "digest ";
    if (request.digestAuthorization) {
        request.nonce = headerAttribute(authorization.substr(7), "nonce");
        request.nonceCount = headerAttribute(authorization.substr(7), "nc");
    }

    // Held from here until the request is recorded, because the checks read the settings and
    // change the nonces. It is released before any sending, as a slow reply would otherwise block
    // the test's own calls for its whole length.
    std::unique_lock<std::mutex> lock(mutex_);
    // Checked in every login mode, so the record says whether a token came and was right even
    // where it decides nothing.
    request.wsseValid = checkWsse(request.body, user_, password_, &request.wssePresent);
    int status = 200;
    std::string extraHeaders;
    std::string body;
    switch (auth_) {
    case Auth::None:
        break;
    case Auth::Wsse:
        if (!request.wsseValid) {
            status = wsseRejectStatus_;
            body = faultBody("Sender", "ter:NotAuthorized", "Sender not authorized");
        }
        break;
    case Auth::HttpBasic:
        // This mode refuses each request, whatever Authorization header it brings.
        status = 401;
        extraHeaders = "WWW-Authenticate: Basic realm=\"" + realm_ + "\"\r\n";
        break;
    case Auth::HttpDigest: {
        bool stale = false;
        request.digestValid = request.digestAuthorization && checkDigest(authorization, request.method, &stale);
        // Turns a correct answer into a refusal: the nonces are dropped and the client has to log
        // in again with the new one.
        if (request.digestValid && extraDigestRejections_ > 0) {
            extraDigestRejections_--;
            request.digestValid = false;
            nonces_.clear();
            stale = true;
        }
        if (!request.digestValid) {
            status = 401;
            extraHeaders = challenge(stale);
        }
        break;
    }
    }
    // Stays so for a refused request, which therefore gets its refusal in the ordinary way.
    Behaviour behaviour = Behaviour::Answer;
    if (status == 200) {
        auto found = behaviours_.find(request.operation);
        if (found != behaviours_.end())
            behaviour = found->second;
        auto fault = faults_.find(request.operation);
        auto answer = answers_.find(request.operation);
        if (fault != faults_.end()) {
            // In the SOAP 1.2 HTTP binding a Receiver fault goes with status 500 and a Sender
            // fault with 400.
            status = fault->second.first == "Receiver" ? 500 : 400;
            body = faultBody(fault->second.first, "ter:ActionNotSupported", fault->second.second);
        } else if (answer != answers_.end()) {
            body = answer->second;
        } else if (request.operation == "Stop" && request.path.find("imaging") != std::string::npos) {
            body = "<timg:StopResponse/>"; // the focus stop shares its name with the PTZ stop
        } else {
            body = defaultAnswer(request.operation, host_, port_);
        }
    }
    // True only for an ordinary answer with status 200; a fault, a stall, a drip or a flood leaves
    // it false.
    request.answered = status == 200 && behaviour == Behaviour::Answer;
    // Recorded before the reply goes out, so a client that has its answer can rely on finding the
    // request in requests().
    requests_.push_back(request);
    lock.unlock();

    if (behaviour == Behaviour::Close)
        return;
    if (behaviour == Behaviour::FloodUnauthorized || behaviour == Behaviour::FloodNotFound ||
        behaviour == Behaviour::FloodAnswer) {
        flood(fd, behaviour, request.operation);
        return;
    }
    if (behaviour == Behaviour::Stall) {
        // Hold the connection open without a word until the client gives up.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        char scratch[256];
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            pollfd waiter = {fd, POLLIN, 0};
            // Whatever the client still sends is read and dropped; a result of 0 or less means
            // that it has gone.
            if (poll(&waiter, 1, 50) > 0 && recv(fd, scratch, sizeof scratch, 0) <= 0)
                return;
        }
        return;
    }
    // Without a body, as in the 401 of the Basic and Digest modes, no envelope is sent either.
    std::string envelope = body.empty() ? "" : ENVELOPE_OPEN + body + ENVELOPE_CLOSE;
    const char *reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : status == 400 ? "Bad Request"
                                                                                                 : "Internal Server Error";
    std::string response = httpResponse(status, reason, extraHeaders, envelope);
    if (behaviour == Behaviour::Drip)
        drip(fd, response);
    else
        sendAll(fd, response);
}

std::string OnvifCamera::httpAnswer(const std::string &bodyXml)
{
    return httpResponse(200, "OK", "", ENVELOPE_OPEN + bodyXml + ENVELOPE_CLOSE);
}

// Announces a body of 1.5 billion bytes and sends filler until floodLimit is reached, the client
// goes away or the camera stops.
void OnvifCamera::flood(int fd, Behaviour behaviour, const std::string &operation)
{
    // A small send buffer, so that what the client took is close to what it read.
    int buffer = 64 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    const size_t announced = 1500000000;
    std::string head;
    if (behaviour == Behaviour::FloodAnswer) {
        // Leaves the Manufacturer element open, so the filler that follows is the text of an
        // answer that began correctly.
        head = httpHead(200, "OK", "", true, announced) + ENVELOPE_OPEN + "<tds:" + operation +
               "Response><tds:Manufacturer>";
    } else {
        bool unauthorized = behaviour == Behaviour::FloodUnauthorized;
        head = httpHead(unauthorized ? 401 : 404, unauthorized ? "Unauthorized" : "Not Found",
                        "Content-Type: text/html\r\n", false, announced);
    }
    sendAll(fd, head);
    const std::string piece(64 * 1024, 'A');
    size_t sent = 0;
    // Waiting for room in 50 ms steps and sending without blocking lets the loop notice a stop
    // even when the client reads nothing. A piece may be taken in part; n counts what was
    // accepted.
    while (!stopping_ && sent < floodLimit) {
        pollfd waiter = {fd, POLLOUT, 0};
        if (poll(&waiter, 1, 50) <= 0)
            continue;
        ssize_t n = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return;
        sent += size_t(n);
        // Counts the filler alone, not the head sent before it.
        floodBytesSent_ += size_t(n);
    }
}

// Sends one byte a second, so 300 bytes would take five minutes; dripLimitSeconds ends it earlier.
void OnvifCamera::drip(int fd, const std::string &response)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(dripLimitSeconds);
    for (char byte : response) {
        if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
            return;
        // A second between bytes, noticing a stop or the client going away.
        for (int i = 0; i < 20; i++) {
            if (stopping_ || std::chrono::steady_clock::now() >= until)
                return;
            pollfd waiter = {fd, POLLIN, 0};
            char scratch[256];
            // recv() returning 0 means that the client has closed its side; bytes it sends are
            // dropped.
            if (poll(&waiter, 1, 50) > 0 && recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) == 0)
                return;
        }
    }
}

// WS-Discovery responder -------------------------------------------------------------

OnvifDiscoveryResponder::OnvifDiscoveryResponder() = default;

OnvifDiscoveryResponder::~OnvifDiscoveryResponder()
{
    stop();
}

// Listens on 3702, the WS-Discovery port, and returns false with the socket closed when it cannot
// be bound or the group cannot be joined. An empty multicastInterfaceIp skips joining.
bool OnvifDiscoveryResponder::start(const std::string &bindIp, const std::string &multicastInterfaceIp)
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(3702);
    inet_pton(AF_INET, bindIp.c_str(), &address.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    if (!multicastInterfaceIp.empty()) {
        ip_mreq group = {};
        inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        // Names the interface to join on; left at zero, the kernel would choose one itself.
        inet_pton(AF_INET, multicastInterfaceIp.c_str(), &group.imr_interface);
        if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
    }
    // As in the camera, cleared first so that a restart after stop() does not end at once.
    stopping_ = false;
    thread_ = std::thread(&OnvifDiscoveryResponder::serve, this);
    return true;
}

// Joins before closing, since serve() polls and answers on fd_; calling it again does no harm.
void OnvifDiscoveryResponder::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

// Applies from the next probe on, because serve() copies the list for each probe.
void OnvifDiscoveryResponder::setMatches(const std::vector<Match> &matches)
{
    std::lock_guard<std::mutex> lock(mutex_);
    matches_ = matches;
}

void OnvifDiscoveryResponder::setSendGarbageFirst(bool garbage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    garbageFirst_ = garbage;
}

std::vector<std::string> OnvifDiscoveryResponder::probes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return probes_;
}

void OnvifDiscoveryResponder::serve()
{
    // Larger than any UDP datagram over IPv4, so no probe is cut.
    char buffer[65536];
    while (!stopping_) {
        pollfd waiter = {fd_, POLLIN, 0};
        if (poll(&waiter, 1, 50) <= 0)
            continue;
        sockaddr_in peer = {};
        socklen_t peerLength = sizeof peer;
        ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&peer), &peerLength);
        if (got <= 0)
            continue;
        std::string probe(buffer, static_cast<size_t>(got));
        // Other messages, and datagrams without a SOAP Body, are neither recorded nor answered.
        if (bodyOperation(probe) != "Probe")
            continue;
        std::vector<Match> matches;
        bool garbage;
        {
            // Copies the settings so that the replies are built and sent without the lock. The
            // probe is recorded before its replies, so it is in probes() by the time a client sees
            // one.
            std::lock_guard<std::mutex> lock(mutex_);
            probes_.push_back(probe);
            matches = matches_;
            garbage = garbageFirst_;
        }
        // Sent back as RelatesTo, by which a client pairs a reply with its own probe.
        std::string relatesTo = elementText(probe, "MessageID");
        auto reply = [&](const std::string &message, const std::string &from = "") {
            // Without a sender address the reply leaves from the socket as usual.
            if (from.empty()) {
                sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr *>(&peer), peerLength);
                return;
            }
            // The source address of this one datagram, as another camera sends it.
            iovec data = {const_cast<char *>(message.data()), message.size()};
            // Room for one control message, aligned for its header and zeroed.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
            msghdr header = {};
            header.msg_name = &peer;
            header.msg_namelen = peerLength;
            header.msg_iov = &data;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr *info = CMSG_FIRSTHDR(&header);
            info->cmsg_level = IPPROTO_IP;
            info->cmsg_type = IP_PKTINFO;
            info->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo source = {};
            // On Linux ipi_spec_dst sets the source address of an outgoing datagram. It must be an
            // address of this machine; the interface index stays 0, which leaves the route to the
            // kernel.
            inet_pton(AF_INET, from.c_str(), &source.ipi_spec_dst);
            std::memcpy(CMSG_DATA(info), &source, sizeof source);
            sendmsg(fd_, &header, 0);
        };
        // Goes out ahead of the real matches, so the client has to get past a reply that is no
        // SOAP.
        if (garbage)
            reply("<not-soap>");
        unsigned index = 0;
        // Numbering restarts at 1 for each probe, so the first match is "camera-1" again and keeps
        // its endpoint address while the list keeps its order.
        for (const Match &match : matches)
            reply(probeMatches(match, relatesTo, ++index), match.from);
    }
}

// index makes the message ID and the endpoint address differ between the matches of one probe. The
// fields of match are pasted in without escaping, so they must be valid XML text.
std::string OnvifDiscoveryResponder::probeMatches(const Match &match, const std::string &relatesTo, unsigned index)
{
    std::string number = std::to_string(index);
    return
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
        " xmlns:wsdd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
        " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
        " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
        "<SOAP-ENV:Header><wsa:MessageID>uuid:answer-" + number + "</wsa:MessageID><wsa:RelatesTo>" + relatesTo +
        "</wsa:RelatesTo><wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
        "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
        "</SOAP-ENV:Header><SOAP-ENV:Body><wsdd:ProbeMatches><wsdd:ProbeMatch>"
        "<wsa:EndpointReference><wsa:Address>urn:uuid:camera-" + number + "</wsa:Address></wsa:EndpointReference><wsdd:Types>" + match.types +
        "</wsdd:Types><wsdd:Scopes>" + match.scopes + "</wsdd:Scopes><wsdd:XAddrs>" + match.xaddrs +
        "</wsdd:XAddrs><wsdd:MetadataVersion>1</wsdd:MetadataVersion></wsdd:ProbeMatch>"
        "</wsdd:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}
