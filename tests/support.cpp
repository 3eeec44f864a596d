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
#include <chrono>
#include <cctype>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace veycall::test {
namespace {

int bindLoopback(bool ipv6, int& port) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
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

void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

TestServer::TestServer(std::string response, bool ipv6, int port, Ending ending, std::string endless)
    : response_(std::move(response)), ending_(ending), endless_(std::move(endless)), port_(port) {
    fd_ = bindLoopback(ipv6, port_);
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
}

TestServer::~TestServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::vector<RecordedRequest> TestServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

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
            const linger abort{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(connection);
    }
}

void TestServer::sendEndlessly(int connection) {
    std::string block;
    while (block.size() < 65536) block += endless_;
    while (!stop_) {
        pollfd writable{connection, POLLOUT, 0};
        if (::poll(&writable, 1, 20) <= 0) continue;
        if (::send(connection, block.data(), block.size(), MSG_NOSIGNAL) <= 0) return;
    }
}

void TestServer::holdUntilPeerGoes(int connection) {
    char buffer[4096];
    while (!stop_) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 20) > 0 && ::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
    }
}

void TestServer::handle(int connection) {
    std::string data;
    char buffer[65536];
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
        request.headers[lower(line.substr(0, colon))] = line.substr(value);
    }
    const auto length = request.headers.find("content-length");
    const std::size_t bodyLength = length == request.headers.end() ? 0 : std::stoul(length->second);
    while (data.size() < headerEnd + 4 + bodyLength) {
        if (!readMore()) break;
    }
    request.body = data.substr(headerEnd + 4, bodyLength);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    writeAll(connection, response_);
}

std::string httpResponse(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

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

std::string rawPost(int port, const std::string& path, const std::string& body) {
    return rawExchange(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body);
}

int freePort() {
    int port = 0;
    const int fd = bindLoopback(false, port);
    if (fd < 0) throw std::runtime_error("cannot bind a loopback port");
    ::close(fd);
    return port;
}

namespace {

// In the child, before exec: standard output as asked, the limits, and no other descriptor.
void prepareChild(const RunOptions& options, int out, int err, int broken) {
    switch (options.stdoutTo) {
        case StdoutTo::captured: ::dup2(out, 1); break;
        case StdoutTo::devFull: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
        case StdoutTo::closedPipe: ::dup2(broken, 1); break;
    }
    ::dup2(err, 2);
    ::close_range(3, ~0U, 0);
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

// Reads both pipes until they close, or until deadline, when the child is killed.
void collect(RunResult& result, pid_t pid, int out, int err, std::chrono::steady_clock::time_point deadline,
             std::size_t keepTail) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !result.killed) {
            ::kill(pid, SIGKILL);
            result.killed = true;
        }
        if (::poll(fds, 2, result.killed ? 1000 : static_cast<int>(left.count()) + 1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                if (i == 0 && keepTail > 0 && result.out.size() > 2 * keepTail) {
                    result.out.erase(0, result.out.size() - keepTail);
                }
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
}

}  // namespace

RunResult runVeycall(const std::vector<std::string>& args, const RunOptions& options) {
    int out[2];
    int err[2];
    int broken[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(broken, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    ::close(broken[0]);
    std::vector<char*> argv;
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
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.timeLimit));
    collect(result, pid, out[0], err[0], started + limit, options.keepTail);
    if (options.keepTail > 0 && result.out.size() > options.keepTail) {
        result.out.erase(0, result.out.size() - options.keepTail);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
    if (result.killed) ADD_FAILURE() << "the run outlived its limit of " << options.timeLimit << " s and was killed";
    return result;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool underSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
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
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string magicOf(const std::string& body) {
    const std::string prefix = "{\"magic\":\"";
    if (body.rfind(prefix, 0) != 0 || body.size() < prefix.size() + 33) return {};
    return body.substr(prefix.size(), 32);
}

}  // namespace veycall::test
