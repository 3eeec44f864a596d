// The loopback service of the fuzz targets: one listener for the whole run, which answers each
// request with the reply it was handed, its marks filled in from the request. A failure to listen
// aborts, so that running out of ports cannot pass every input off as a failed request.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace veycall::fuzz {

// Puts with in place of every mark in text.
inline void replaceAll(std::string& text, std::string_view mark, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += with.size()) {
        text.replace(at, mark.size(), with);
    }
}

// text with its small letters made capitals.
inline std::string inCapitals(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

class Listener {
public:
    // Fills the marks of a reply; it is handed the magic of the request being answered.
    using Fill = std::function<void(std::string& reply, const std::string& magic)>;

    explicit Listener(Fill fill) : fill_(std::move(fill)) {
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

    // The reply from now on; the magics of the requests answered so far are forgotten.
    void setReply(std::string_view reply) {
        std::lock_guard lock(mutex_);
        reply_.assign(reply);
        magics_.clear();
    }

    // The magics of the requests answered since the reply was set.
    std::vector<std::string> magics() {
        std::lock_guard lock(mutex_);
        return magics_;
    }

private:
    // One connection at a time: read the request (its body ends with its last string), send the
    // reply, end the sending side, and wait for the client to close.
    void serve() {
        for (;;) {
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::string request;
            char buffer[4096];
            while (!request.ends_with("\"}") && waitReadable(connection)) {
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::size_t magicAt = request.find("\"magic\":\"");
            const std::string magic = magicAt == std::string::npos ? "" : request.substr(magicAt + 9, 32);
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = reply_;
                magics_.push_back(magic);
            }
            fill_(reply, magic);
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

    Fill fill_;
    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
    std::vector<std::string> magics_;
};

}  // namespace veycall::fuzz
