// Benchmark floor: the least a client can do for one command. Sends a fixed signed-looking POST
// to 127.0.0.1 on the given port with plain sockets and copies the reply to standard output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: raw_post PORT PATH\n");
        return 2;
    }
    unsigned short port = 0;
    const std::string_view portText = argv[1];
    if (std::from_chars(portText.data(), portText.data() + portText.size(), port).ec != std::errc()) return 2;
    const std::string body = "{\"magic\":\"00000000000000000000000000000000\"}";
    const std::string request = std::string("POST ") + argv[2] + " HTTP/1.1\r\nHost: 127.0.0.1:" + argv[1] +
                                "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 1;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) std::fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
    close(fd);
    return 0;
}
