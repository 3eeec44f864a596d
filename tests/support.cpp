#include "support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "fuzz/finding_status.hpp"
#include "service_client.hpp"

namespace veycall::test {

// Returns a listening socket that the caller must close, or -1. With port 0 the kernel picks a
// free one, and getsockname writes the real number back into port; on failure port keeps its
// value.
int bindLoopback(bool ipv6, int& port) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // sockaddr_storage has room for either address family. length carries the size of the one in
    // use, which bind needs exactly.
    sockaddr_storage storage{};
    socklen_t length;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        address->sin6_port = htons(static_cast<unsigned short>(port));
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address->sin_port = htons(static_cast<unsigned short>(port));
        length = sizeof *address;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return fd;
}

namespace {

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into an
// error return, where SIGPIPE would end the whole test process; the rest of the data is then
// dropped silently.
void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The Content-Length of a request head, 0 without one.
std::size_t contentLength(const std::string& head) {
    std::string folded = head;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    // Lowering case keeps every offset, so a position in folded is valid in head. The search text
    // is 17 characters long, and its leading line break stops a name such as X-Content-Length from
    // matching. strtoul skips the blanks before the number and stops at the line end.
    const std::size_t at = folded.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

TestServer::TestServer(std::string response, ServerOptions options)
    : response_(std::move(response)),
      ending_(options.ending),
      endless_(std::move(options.endless)),
      endlessFor_(options.endlessFor),
      port_(options.port) {
    // Binding comes before the thread starts, so port_ is final once the constructor returns, and
    // a client that connects early waits in the listen queue. If binding fails, no thread is
    // started.
    fd_ = bindLoopback(options.ipv6, port_);
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
}

// The thread is joined before the socket is closed, so serve never polls a closed descriptor. A
// request still being read can delay this by up to the 5 seconds that handle waits for data.
TestServer::~TestServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

// Hands out a copy made under the lock, since the server thread may be adding a request at the
// same moment.
std::vector<RecordedRequest> TestServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Connections are served one after another. The 20 ms poll exists so that stop_ is noticed even
// when nobody connects.
void TestServer::serve() {
    while (!stop_) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handle(connection);
        if (!endless_.empty()) sendEndlessly(connection);
        if (ending_ == Ending::hold) holdUntilPeerGoes(connection);
        if (ending_ == Ending::reset) {
            // Lingering with a zero timeout makes close drop the connection with a reset instead
            // of the normal orderly end.
            const linger abort{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(connection);
    }
}

void TestServer::sendEndlessly(int connection) {
    const bool timed = endlessFor_.count() > 0;
    const auto until = std::chrono::steady_clock::now() + endlessFor_;
    std::string block;
    while (block.size() < 65536) block += endless_;
    // The block goes out whole, however the sends split it, so that a framing that the text
    // repeats (chunks, say) stays intact.
    std::size_t at = 0;
    while (!stop_ && (!timed || std::chrono::steady_clock::now() < until)) {
        pollfd writable{connection, POLLOUT, 0};
        if (::poll(&writable, 1, 20) <= 0) continue;
        const ssize_t sent = ::send(connection, block.data() + at, block.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (sent <= 0) return;
        at = (at + static_cast<std::size_t>(sent)) % block.size();
    }
}

// Keeps the connection open without sending more. Bytes that still arrive are thrown away; an end
// of stream or an error from recv ends the wait.
void TestServer::holdUntilPeerGoes(int connection) {
    char buffer[4096];
    while (!stop_) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 20) > 0 && ::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
    }
}

// Reads one request, records it, then answers. A head that never completes is neither recorded nor
// answered, but a body shorter than announced is recorded as far as it came and still gets its
// answer.
void TestServer::handle(int connection) {
    std::string data;
    char buffer[65536];
    // False means 5 seconds of silence, the peer's end, or an error; the callers treat these
    // alike.
    auto readMore = [&] {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) return false;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore()) return;
    }
    RecordedRequest request;
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < headerEnd) {
        // The search always succeeds, because the blank line at headerEnd begins with the line
        // break that ends the last header. For "GET / HTTP/1.1", "A: b" and the blank line,
        // headerEnd is 20: the lines end at 14 and 20, lineStart becomes 22 and the loop stops.
        const std::size_t lineEnd = data.find("\r\n", lineStart);
        const std::string line = data.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            request.requestLine = line;
            first = false;
            continue;
        }
        request.headerLines.push_back(line);
        const std::size_t colon = line.find(':');
        std::size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ') ++value;
        // Names are stored in lower case so that lookups need one spelling. A repeated header
        // overwrites the earlier value here, while headerLines keeps both lines as sent.
        request.headers[lower(line.substr(0, colon))] = line.substr(value);
    }
    const auto length = request.headers.find("content-length");
    const std::size_t bodyLength = length == request.headers.end() ? 0 : std::stoul(length->second);
    while (data.size() < headerEnd + 4 + bodyLength) {
        if (!readMore()) break;
    }
    request.body = data.substr(headerEnd + 4, bodyLength);
    std::string response = response_;
    // The placeholder is replaced by the magic this request carried, in upper case, so the answer
    // contains the same digest in other letters. A body without a magic leaves an empty text in
    // its place.
    if (const std::size_t at = response.find(kEchoMagic); at != std::string::npos) {
        std::string magic = magicOf(request.body);
        std::transform(magic.begin(), magic.end(), magic.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        response.replace(at, kEchoMagic.size(), magic);
    }
    // The date is filled in per answer, not when the server is built, so it is current however
    // long the test has run.
    if (const std::size_t at = response.find(kDateOfAnswer); at != std::string::npos) {
        response.replace(at, kDateOfAnswer.size(), dateNow());
    }
    {
        // Recording happens before the answer is sent. A test whose client has received the answer
        // can therefore rely on finding the request in requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    writeAll(connection, response);
}

std::string httpResponse(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The port option goes in front of the other arguments, so it comes before the command word.
std::vector<std::string> withPort(const TestServer& server, std::vector<std::string> args) {
    args.insert(args.begin(), {"-p", std::to_string(server.port())});
    return args;
}

std::string helpText() {
    const RunResult result = runVeycall({"-h"});
    EXPECT_EQ(result.status, 0);
    return result.out;
}

std::string refusedReport(int port) {
    return "send http request failed, POST http://127.0.0.1:" + std::to_string(port) +
           "/veyipkSvr/list: connect: Connection refused\n";
}

// fields is pasted in as it stands: it must be empty or consist of header lines that each end with
// their own line break.
std::string refusal(const std::string& fields, const std::string& body) {
    return "HTTP/1.1 403 Forbidden\r\n" + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Needs at least one answer, because serve falls back on the last one and computes its index as
// the size minus one.
ScriptedServer::ScriptedServer(std::vector<Answer> answers, ScriptOptions options)
    : answers_(std::move(answers)), options_(options), port_(options.port) {
    fd_ = bindLoopback(false, port_);
    thread_ = std::thread([this] { serve(); });
}

// serve blocks in accept without a timeout, so the listening socket is shut down first to wake it.
// Setting stop_ before that makes the woken thread leave, and the descriptor is closed only after
// the join.
ScriptedServer::~ScriptedServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
}

void ScriptedServer::serve() {
    for (;;) {
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection < 0 || stop_) return;
        // The request: its head, then as much body as its length says.
        std::string request;
        char buffer[65536];
        // Reading goes on while the blank line is missing or while the body is shorter than its
        // Content-Length. The end of the head is found anew after each read, as it may arrive
        // split in two.
        for (std::size_t end; (end = request.find("\r\n\r\n")) == std::string::npos ||
                              request.size() < end + 4 + contentLength(request.substr(0, end));) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::this_thread::sleep_for(options_.delay);
        // Connections take the answers in order and later ones repeat the last: with two answers
        // the indexes run 0, 1, 1, 1.
        const std::size_t next = std::min<std::size_t>(connections_++, answers_.size() - 1);
        const std::size_t bodyAt = request.find("\r\n\r\n");
        const std::string answer = answers_[next](bodyAt == std::string::npos ? "" : request.substr(bodyAt + 4));
        // The first dripFrom bytes leave at once and the rest at one byte per second. An answer of
        // 10 bytes with dripFrom 7 takes about 3 more seconds.
        const std::size_t whole = std::min(options_.dripFrom, answer.size());
        ::send(connection, answer.data(), whole, MSG_NOSIGNAL);
        for (std::size_t at = whole; at < answer.size() && !stop_; ++at) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::send(connection, answer.data() + at, 1, MSG_NOSIGNAL);
        }
        ::shutdown(connection, SHUT_WR);
        // Waits for the client to close first. Closing while request bytes lie unread could send a
        // reset, and the client might lose the end of the answer.
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }
}

ScriptedServer::Answer fixed(std::string text) {
    return [text = std::move(text)](const std::string&) { return text; };
}

// Searches both streams without regard to case for the signing texts, and for the magic of either
// service in each second from from to to, both included. The range must cover the whole run, or a
// leaked magic could go unnoticed.
void expectNoSecrets(const RunResult& result, long long from, long long to) {
    for (const std::string& stream : {result.out, result.err}) {
        const std::string folded = lower(stream);
        EXPECT_EQ(folded.find(lower(std::string(build::kVeyipkSignKey))), std::string::npos);
        EXPECT_EQ(folded.find(lower(std::string(build::kUpgradeSignKey))), std::string::npos);
        for (long long second = from; second <= to; ++second) {
            for (Target target : {Target::veyipk, Target::upgrade}) {
                EXPECT_EQ(folded.find(calcSign(target, second)), std::string::npos);
            }
        }
    }
}

int statusOfFinding(const std::string& finding) { return fuzz::statusOfFinding(finding); }

nlohmann::json expectDocument(const RunResult& result, long long from, long long to) {
    using nlohmann::json;
    EXPECT_TRUE(result.out.ends_with("}\n")) << result.out.substr(0, 400);
    // One line: its one line break ends it, and no carriage return stands in it.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out.substr(0, 400);
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << result.out.substr(0, 400);
    // The parser below would take a NUL byte for the end of its input, and pass what follows.
    EXPECT_EQ(result.out.find('\0'), std::string::npos) << result.out.substr(0, 400);
    json document = json::parse(result.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << result.out.substr(0, 400);
    if (document.is_discarded()) return document;
    for (const std::string& line : linesOf(result.err)) EXPECT_TRUE(line.starts_with("* ")) << line;
    const bool doctor = document.contains("services");
    json services = doctor ? document["services"] : json::array({document});
    bool healthy = true;
    for (const json& service : services) {
        const int mapped = statusOfFinding(service.value("finding", ""));
        EXPECT_EQ(service["exit_status"], mapped) << service.dump();
        healthy = healthy && service["finding"] == "healthy";
    }
    if (doctor) {
        EXPECT_EQ(document["healthy"], healthy);
    } else {
        EXPECT_EQ(document["exit_status"], result.status);
        EXPECT_FALSE(document.contains("healthy"));
    }
    json outside = document;
    outside.erase("body");
    expectNoSecrets({.out = outside.dump(-1, ' ', false, json::error_handler_t::replace), .err = result.err}, from, to);
    return document;
}

// Sends the bytes unchanged, so malformed requests can be tried, and reads until the server closes
// the connection. There is no time limit: a server that keeps the connection open keeps this call
// waiting.
std::string rawExchange(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    writeAll(fd, bytes);
    std::string response;
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) response.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return response;
}

// The Connection: close header asks the server to end the connection after its answer, which
// rawExchange needs in order to return.
std::string rawPost(int port, const std::string& path, const std::string& body) {
    return rawExchange(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body);
}

// Gives the date form HTTP headers use, in UTC; second 0 becomes "Thu, 01 Jan 1970 00:00:00 GMT".
std::string httpDateOf(long long unixSecond) {
    const std::time_t when = static_cast<std::time_t>(unixSecond);
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// offset shifts the time in seconds, negative for the past. The result of form must fit in 63
// characters, as strftime leaves the buffer unspecified when it does not.
std::string dateNow(long long offset, const char* form) {
    const std::time_t when = std::time(nullptr) + offset;
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, form, &parts);
    return text;
}

// The socket is closed again before returning, so connecting to the port is refused as long as
// nothing else binds it. The number is not reserved.
int freePort() {
    int port = 0;
    const int fd = bindLoopback(false, port);
    if (fd < 0) throw std::runtime_error("cannot bind a loopback port");
    ::close(fd);
    return port;
}

namespace {

std::string makeTemporaryDirectory();

// In the child, before exec: standard output as asked, the limits, and no other descriptor.
void prepareChild(const RunOptions& options, int out, int err, int broken) {
    // dup2 gives descriptors 1 and 2 without the close-on-exec flag, so they survive execv. This
    // must come before close_range below, which closes the originals from 3 up.
    switch (options.stdoutTo) {
        case StdoutTo::captured:
        case StdoutTo::fullPipe: ::dup2(out, 1); break;
        case StdoutTo::devFull: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
        case StdoutTo::devNull: ::dup2(::open("/dev/null", O_WRONLY), 1); break;
        // The reading end of this pipe was closed before the fork, so the program's first write
        // meets a pipe without a reader.
        case StdoutTo::closedPipe: ::dup2(broken, 1); break;
    }
    ::dup2(err, 2);
    ::close_range(3, ~0U, 0);
    // A blocked signal stays blocked across execv, so the program starts with SIGALRM held back.
    if (options.blockAlarm) {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::sigprocmask(SIG_BLOCK, &alarm, nullptr);
    }
    if (options.nonBlocking) {
        for (int fd : {1, 2}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // The limits come last, after the files above have been opened, and both the soft and the hard
    // value are set so that the program cannot raise them again without privileges.
    if (options.maxFiles > 0) {
        const rlimit files{static_cast<rlim_t>(options.maxFiles), static_cast<rlim_t>(options.maxFiles)};
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (options.addressSpaceKiB > 0) {
        const rlim_t bytes = static_cast<rlim_t>(options.addressSpaceKiB) * 1024;
        const rlimit space{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &space);
    }
}

// Fills the pipe whose writing end is fd until it takes no more, or until room bytes are left
// free in its last page; returns how many bytes that took.
std::size_t fillPipe(int fd, std::size_t room = 0) {
    // Non-blocking mode makes the write that no longer fits return instead of hanging. The old
    // flags are restored at the end because the child shares this open pipe and would inherit the
    // mode.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'f');
    const auto capacity = static_cast<std::size_t>(::fcntl(fd, F_GETPIPE_SZ));
    std::size_t filled = 0;
    // With a capacity of 65536 and room 100, fifteen blocks make 61440 and the next write is cut
    // to 3996. The size then becomes 0, write returns 0 and the loop ends with 65436 filled.
    for (ssize_t n; (n = ::write(fd, block.data(), std::min(block.size(), capacity - room - filled))) > 0;) {
        filled += static_cast<std::size_t>(n);
    }
    ::fcntl(fd, F_SETFL, flags);
    return filled;
}

// One pipe from the child: where its bytes go, and whether it is read while the child runs.
struct Sink {
    int fd;
    std::string* text;
    bool readWhileRunning;
    // Zero keeps the whole output; otherwise about this many of the last bytes are kept.
    std::size_t keepTail = 0;
    std::vector<std::string>* messages = nullptr;  // each read, for a socket that keeps message bounds
};

// Takes what fd has now; false at its end.
bool readSome(Sink& sink) {
    char buffer[65536];
    const ssize_t n = ::read(sink.fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    sink.text->append(buffer, static_cast<std::size_t>(n));
    if (sink.messages != nullptr) sink.messages->emplace_back(buffer, static_cast<std::size_t>(n));
    // Trimming waits until the text is twice the wanted size, so that long output is not shifted
    // on every read. With keepTail 1000 the text is cut to 1000 once it passes 2000; runVeycall
    // makes the final cut.
    if (sink.keepTail > 0 && sink.text->size() > 2 * sink.keepTail) {
        sink.text->erase(0, sink.text->size() - sink.keepTail);
    }
    return true;
}

// Reads the pipes that are read while the child runs (from readFrom on) until the child exits,
// or until deadline, when it is killed; then takes what is left in every pipe.
void collect(RunResult& result, pid_t pid, Sink (&sinks)[2], std::chrono::steady_clock::time_point readFrom,
             std::chrono::steady_clock::time_point deadline, int& status, rusage& usage) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
        // killed is set so that the signal is sent once. The loop then goes on until wait4 has
        // collected the child, which also fills in status and usage.
        if (Clock::now() >= deadline && !result.killed) {
            ::kill(pid, SIGKILL);
            result.killed = true;
        }
        const bool reading = Clock::now() >= readFrom;
        pollfd fds[2];
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative descriptor. With both sinks set to -1 the call is simply a 10
            // ms pause between checks on the child.
            fds[i] = {reading && sinks[i].readWhileRunning ? sinks[i].fd : -1, POLLIN, 0};
        }
        if (::poll(fds, 2, 10) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // At the end of a stream the sink is switched off, because poll would report it as
            // ready again and again.
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !readSome(sinks[i])) sinks[i].readWhileRunning = false;
        }
    }
    for (Sink& sink : sinks) {
        while (readSome(sink)) {
        }
        ::close(sink.fd);
    }
}

}  // namespace

RunResult runVeycall(const std::vector<std::string>& args, const RunOptions& options) {
    int out[2];
    int err[2];
    int broken[2];
    const auto pair = [&](int(&ends)[2]) {
        // A socket pair's first end is the reading one here, as a pipe's is.
        return options.packets ? ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends)
                               : ::pipe2(ends, O_CLOEXEC);
    };
    if (pair(out) != 0 || pair(err) != 0 || ::pipe2(broken, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    ::close(broken[0]);
    const std::size_t prefilled = options.stdoutTo == StdoutTo::fullPipe ? fillPipe(out[1]) : 0;
    const std::size_t errPrefilled = options.stderrFull ? fillPipe(err[1], options.stderrRoom) : 0;
    std::vector<char*> argv;
    const std::string peakFile = options.peakFromSmallParent ? makeTemporaryDirectory() + "/peak" : "";
    std::vector<std::string> timed = {"/usr/bin/time", "-q", "-f", "%M", "-o", peakFile};
    if (options.peakFromSmallParent) {
        for (std::string& word : timed) argv.push_back(word.data());
    }
    std::string program = VEYCALL_EXE;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepareChild(options, out[1], err[1], broken[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(broken[1]);

    RunResult result;
    const auto seconds = [](double value) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(value));
    };
    Sink sinks[2] = {{out[0], &result.out, options.stdoutTo != StdoutTo::fullPipe, options.keepTail},
                     {err[0], &result.err, !options.stderrUnread && !options.stderrFull}};
    if (options.packets) {
        sinks[0].messages = &result.outWrites;
        sinks[1].messages = &result.errWrites;
    }
    int status = 0;
    rusage usage{};
    collect(result, pid, sinks, started + seconds(options.readAfter), started + seconds(options.timeLimit), status,
            usage);
    result.out.erase(0, std::min(prefilled, result.out.size()));
    result.err.erase(0, std::min(errPrefilled, result.err.size()));
    if (options.keepTail > 0 && result.out.size() > options.keepTail) {
        result.out.erase(0, result.out.size() - options.keepTail);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
    if (options.peakFromSmallParent) {
        std::ifstream figure(peakFile);
        if (!(figure >> result.peakKiB)) ADD_FAILURE() << "/usr/bin/time gave no peak";
        std::filesystem::remove_all(std::filesystem::path(peakFile).parent_path());
    }
    if (result.killed) ADD_FAILURE() << "the run outlived its limit of " << options.timeLimit << " s and was killed";
    return result;
}

namespace {

std::string makeTemporaryDirectory() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real name.
    std::string path = (std::filesystem::temp_directory_path() / "veycall-stub-XXXXXX").string();
    if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return path;
}

}  // namespace

Stub::Stub(const std::vector<std::string>& extraArgs) : logDir_(makeTemporaryDirectory()) {
    std::vector<std::string> args{VEYCALL_STUB, "--veyipk-port", "0", "--upgrade-port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        const int log = ::open(logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The two "NAME HOST:PORT" lines come once both services listen.
    FILE* lines = ::fdopen(out[0], "r");
    char line[256];
    for (int i = 0; i < 2 && std::fgets(line, sizeof line, lines) != nullptr; ++i) {
        std::string text(line);
        const std::string port = text.substr(text.rfind(':') + 1, text.size() - text.rfind(':') - 2);
        (text.rfind("veyipk ", 0) == 0 ? veyipkPort : upgradePort) = port;
        printed += text;
    }
    std::fclose(lines);
}

Stub::~Stub() {
    stop();
    std::filesystem::remove_all(logDir_);
}

// May be called repeatedly: the first call sends SIGTERM and waits, later ones return the stored
// status. The destructor relies on this when a test has already stopped the stub.
int Stub::stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
}

std::string Stub::log() const {
    std::ifstream in(logPath());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final line break does not produce an empty last line, while blank lines in between are kept;
// an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool underSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    // GCC defines this macro, while Clang answers through __has_feature. That test is nested
    // because a compiler without __has_feature could not parse it in the same condition.
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

}  // namespace veycall::test

#include <md5.h>

#include <chrono>

namespace veycall::test {

// Tries each second from from to to, both included, because the exact second the program signed is
// not known. An empty range matches nothing.
bool magicMatches(const std::string& magic, std::string_view key, long long from, long long to) {
    for (long long second = from; second <= to; ++second) {
        const std::string text = std::string(key) + std::to_string(second);
        char hex[MD5_DIGEST_STRING_LENGTH];
        MD5Data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), hex);
        if (magic == hex) return true;
    }
    return false;
}

long long unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string magicOf(const std::string& body) {
    const std::string prefix = "{\"magic\":\"";
    // The magic must be the first member, written without blanks. The 33 stands for 32 digest
    // characters and at least one more for the closing quote; the characters themselves are not
    // checked.
    if (body.rfind(prefix, 0) != 0 || body.size() < prefix.size() + 33) return {};
    return body.substr(prefix.size(), 32);
}

}  // namespace veycall::test
