// A TCP proxy on 127.0.0.1 that holds every chunk it forwards for a while, each way: a slow
// network (an office link, a VPN) in front of the Firebird server, for the benchmarks.
// Usage: orbisal-delay-proxy <listen port> <target port> <delay in microseconds>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Copies from one socket to the other, holding each chunk for the delay.
void Pump(int from, int to, std::chrono::microseconds delay) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) break;
        std::this_thread::sleep_for(delay);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w <= 0) return;
            done += w;
        }
    }
    shutdown(to, SHUT_WR);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: orbisal-delay-proxy <listen port> <target port> <delay us>\n", stderr);
        return 2;
    }
    const int listenPort = std::atoi(argv[1]), targetPort = std::atoi(argv[2]);
    const std::chrono::microseconds delay(std::atoi(argv[3]));
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(listenPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(server, 64) != 0) {
        std::perror("orbisal-delay-proxy");
        return 1;
    }
    for (;;) {
        const int client = accept(server, nullptr, nullptr);
        if (client < 0) continue;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int target = Connect(targetPort);
        if (target < 0) {
            close(client);
            continue;
        }
        std::thread([=] {
            std::thread back(Pump, target, client, delay);
            Pump(client, target, delay);
            back.join();
            close(client);
            close(target);
        }).detach();
    }
}
