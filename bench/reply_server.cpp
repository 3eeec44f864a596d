// Benchmark peer: answers every request on 127.0.0.1:PORT with the bytes of FILE as a 200 reply
// with Content-Length, one connection at a time, until it has served COUNT requests (or forever
// when COUNT is 0). Prints the port it listens on, then serves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The number has to fill text: for "80x" from_chars stops at the x, so the result is false
// although value already holds 80.
bool parseNumber(std::string_view text, long& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Takes the whole request off the socket before the reply goes out, since closing a connection
// with unread input can reset it and lose the reply. The search for the blank line covers all data
// gathered so far, because its four bytes may be split between two reads. A peer that closes early
// just ends the reading.
void readRequest(int fd) {
    std::string data;
    char buffer[65536];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    long length = 0;
    const std::size_t at = data.find("Content-Length: ");
    // A match beyond headerEnd belongs to the body and does not count as a header.
    if (at != std::string::npos && at < headerEnd) {
        const std::size_t start = at + 16;
        parseNumber(std::string_view(data).substr(start, data.find("\r\n", start) - start), length);
    }
    // With headerEnd at 96 and a length of 44, reading goes on until 144 bytes are in; the 4 is
    // the blank line's own bytes.
    while (data.size() < headerEnd + 4 + static_cast<std::size_t>(length)) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

// One send may take only part of data, so the rest is offered again. MSG_NOSIGNAL turns a closed
// peer into a false result instead of a signal that ends the process.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    long count = 0;
    if (argc != 4 || !parseNumber(argv[1], port) || !parseNumber(argv[3], count)) {
        std::fprintf(stderr, "usage: reply_server PORT|0 FILE COUNT\n");
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::string body{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname overwrites address with what was really bound, so PORT 0 yields the port the
    // system picked.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("reply_server");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    // Output to a pipe is buffered; without the flush a script waiting for the port would not see
    // it while accept blocks.
    std::fflush(stdout);
    for (long served = 0; count == 0 || served < count; ++served) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        readRequest(connection);
        writeAll(connection, reply);
        close(connection);
    }
    close(listener);
    return 0;
}
