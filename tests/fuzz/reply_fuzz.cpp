// What a service sends back: each input is the whole reply to one request, served on loopback.
// The exchange ends in a reply within its limits or in one printable failure line, and no
// exception gets out. One listener serves the whole run; a failure to connect to it aborts, so
// that running out of ports cannot pass every input off as a failed request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "exchange.hpp"

namespace {

constexpr std::size_t kLimit = 1024;  // the reply cap and the head limit of this target

class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    int port() const { return port_; }

    void setReply(std::string_view reply) {
        std::lock_guard lock(mutex_);
        reply_.assign(reply);
    }

private:
    // One connection at a time: read the request, send the reply, end the sending side, and wait
    // for the client to close.
    void serve() {
        for (;;) {
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::string request;
            char buffer[4096];
            while (!request.ends_with("\r\n\r\n{}") && waitReadable(connection)) {
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = reply_;
            }
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(connection, SHUT_WR);
            while (waitReadable(connection) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(connection);
        }
    }

    static bool waitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 10000) > 0;
    }

    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
};

bool printable(std::string_view line) {
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
    }
    return !line.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Listener listener;
    listener.setReply(std::string_view(reinterpret_cast<const char*>(data), size));
    const veycall::ServiceAddress where{"127.0.0.1", listener.port()};
    veycall::ExchangeLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    limits.maxReplyBytes = kLimit;
    limits.maxHeadBytes = kLimit;
    veycall::Reply reply;
    try {
        reply = veycall::request(where, "/veyipkSvr/list", "{}", limits);
    } catch (...) {
        std::abort();
    }
    if (reply.ok()) {
        if (!reply.failure.empty() || reply.body.size() > kLimit) std::abort();
    } else {
        if (!printable(reply.failure) || !reply.body.empty()) std::abort();
        if (reply.failure.find(": connect: ") != std::string::npos || reply.timedOut) std::abort();
    }
    return 0;
}
