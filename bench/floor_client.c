/* The floor for one command: connects to 127.0.0.1:PORT, writes one fixed POST with a fixed
 * magic, and copies the reply, headers and all, to standard output. No parsing, no signing,
 * no buffering beyond one read; linked statically. Nothing that does the job can be much faster. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_client PORT PATH\n");
        return 2;
    }
    static const char body[] = "{\"magic\":\"00000000000000000000000000000000\"}";
    char request[1024];
    const int length = snprintf(request, sizeof request,
                                "POST %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n"
                                "Content-Type: application/json; charset=UTF-8\r\n"
                                "Content-Length: %zu\r\n\r\n%s",
                                argv[2], argv[1], sizeof body - 1, body);
    if (length < 0 || (size_t)length >= sizeof request) return 2;

    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[1]));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        perror("connect");
        return 1;
    }
    if (write(fd, request, (size_t)length) != length) return 1;
    static char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        if (write(1, buffer, (size_t)n) != n) return 1;
    }
    close(fd);
    return 0;
}
