// A TCP proxy on 127.0.0.1 that delivers what it forwards a fixed time after it arrived, one
// delay towards the server and one back: the latency of a slow network (an office link, a VPN)
// in front of the Firebird server, for the benchmarks and the tests. Bandwidth is not limited:
// a chunk read while an earlier one waits is on its way at the same time, as on a real link.
// Usage: orbisal-delay-proxy <listen port> <target port> <delay us> [<delay us back>]
// (one delay stands for both directions).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

// The chunks read from one side and not yet delivered to the other, each with its time.
struct Line {
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;  // empty: the sender closed
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Chunk> chunks;

    void Put(Chunk chunk) {
        {
            const std::lock_guard lock(mutex);
            chunks.push_back(std::move(chunk));
        }
        ready.notify_one();
    }
    Chunk Take() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !chunks.empty(); });
        Chunk c = std::move(chunks.front());
        chunks.pop_front();
        return c;
    }
};

void Receive(int from, Line& line, Clock::duration delay) {
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n <= 0) break;
        line.Put({Clock::now() + delay, {buffer.begin(), buffer.begin() + n}});
    }
    line.Put({Clock::now() + delay, {}});
}

void Deliver(Line& line, int to) {
    for (;;) {
        const Line::Chunk c = line.Take();
        std::this_thread::sleep_until(c.due);
        if (c.bytes.empty()) break;
        for (std::size_t done = 0; done < c.bytes.size();) {
            const ssize_t w = write(to, c.bytes.data() + done, c.bytes.size() - done);
            if (w <= 0) {
                shutdown(to, SHUT_RDWR);
                return;
            }
            done += static_cast<std::size_t>(w);
        }
    }
    shutdown(to, SHUT_WR);
}

// One direction of a connection: a reader that stamps, a writer that waits for the stamp.
void Pump(int from, int to, Clock::duration delay) {
    Line line;
    std::thread deliver(Deliver, std::ref(line), to);
    Receive(from, line, delay);
    deliver.join();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs(
            "usage: orbisal-delay-proxy <listen port> <target port> <delay us> [<delay us "
            "back>]\n",
            stderr);
        return 2;
    }
    const int listenPort = std::atoi(argv[1]), targetPort = std::atoi(argv[2]);
    const std::chrono::microseconds toServer(std::atoi(argv[3]));
    const std::chrono::microseconds toClient(std::atoi(argv[argc == 5 ? 4 : 3]));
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
            std::thread back(Pump, target, client, toClient);
            Pump(client, target, toServer);
            back.join();
            close(client);
            close(target);
        }).detach();
    }
}
