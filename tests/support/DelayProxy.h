#pragma once
// A loopback TCP proxy that holds every chunk it forwards for half a round trip in each
// direction, as a slow link between a client and its database server does, and counts the
// round trips: each time the client speaks again after the server has answered. Its links can
// be cut as a firewall cuts an idle one: what either side sends is dropped, and neither is told.
// For the benchmarks and the tests (Linux).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavtest {

class DelayProxy {
public:
    DelayProxy(std::string targetHost, int targetPort, std::chrono::milliseconds roundTrip)
        : host_(std::move(targetHost)), port_(targetPort), half_(roundTrip / 2) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("the proxy cannot listen on loopback");
        listenPort_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~DelayProxy() {
        stop_ = true;
        acceptor_.join();
        ::close(listener_);
        for (auto& l : links_) l->Stop();
        links_.clear();
    }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int Port() const { return listenPort_; }
    long RoundTrips() const { return roundTrips_.load(); }
    long Connections() const { return connections_.load(); }
    void ResetCounts() {
        roundTrips_ = 0;
        connections_ = 0;
    }
    // The links made so far carry nothing from now on; later ones do.
    void Cut() {
        const std::lock_guard<std::mutex> hold(linksM_);
        for (auto& l : links_) l->cut = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    // One direction: a reader that stamps what arrives, a writer that sends it when due.
    struct Pipe {
        std::mutex m;
        std::condition_variable cv;
        std::deque<Chunk> queue;
        bool closed = false;
    };
    struct Link {
        int client, server;
        Pipe up, down;  // client to server, server to client
        std::atomic<bool> serverSpokeLast{true};
        std::atomic<bool> cut{false};
        std::vector<std::thread> threads;
        void Stop() {
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
            for (Pipe* p : {&up, &down}) {
                const std::lock_guard<std::mutex> hold(p->m);
                p->closed = true;
                p->cv.notify_all();
            }
            for (auto& t : threads) t.join();
            ::close(client);
            ::close(server);
        }
    };

    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) continue;
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port_));
            ::inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(c);
                ::close(s);
                continue;
            }
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ++connections_;
            auto link = std::make_unique<Link>();
            link->client = c;
            link->server = s;
            Link* l = link.get();
            l->threads.emplace_back([this, l] { Read(l->client, l->up, l, true); });
            l->threads.emplace_back([this, l] { Write(l->server, l->up); });
            l->threads.emplace_back([this, l] { Read(l->server, l->down, l, false); });
            l->threads.emplace_back([this, l] { Write(l->client, l->down); });
            const std::lock_guard<std::mutex> hold(linksM_);
            links_.push_back(std::move(link));
        }
    }

    void Read(int from, Pipe& pipe, Link* l, bool fromClient) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            if (l->cut) continue;
            if (fromClient && l->serverSpokeLast.exchange(false)) ++roundTrips_;
            if (!fromClient) l->serverSpokeLast = true;
            const std::lock_guard<std::mutex> hold(pipe.m);
            pipe.queue.push_back({Clock::now() + half_, std::string(buffer, static_cast<std::size_t>(n))});
            pipe.cv.notify_all();
        }
        const std::lock_guard<std::mutex> hold(pipe.m);
        pipe.closed = true;
        pipe.cv.notify_all();
    }

    void Write(int to, Pipe& pipe) {
        std::unique_lock<std::mutex> hold(pipe.m);
        for (;;) {
            pipe.cv.wait(hold, [&] { return pipe.closed || !pipe.queue.empty(); });
            if (pipe.queue.empty()) break;
            Chunk c = std::move(pipe.queue.front());
            pipe.queue.pop_front();
            hold.unlock();
            std::this_thread::sleep_until(c.due);
            std::size_t sent = 0;
            while (sent < c.bytes.size()) {
                const ssize_t n = ::send(to, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            hold.lock();
        }
        ::shutdown(to, SHUT_WR);
    }

    std::string host_;
    int port_;
    std::chrono::milliseconds half_;
    int listener_ = -1;
    int listenPort_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long> roundTrips_{0};
    std::atomic<long> connections_{0};
    std::thread acceptor_;
    std::mutex linksM_;
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace tavtest
