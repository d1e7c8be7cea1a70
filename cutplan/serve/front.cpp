// The front of the page's server: one thread that accepts every connection, reads its request
// line and headers and sends its answers, all without blocking, each connection against a total
// deadline; and a few workers that take a request once its headers are whole and run the HTTP
// library's own handling of it (the checks of who may ask, the routes), reading its body at a
// floor rate. A stranger who sends slowly, or never reads, holds a socket of the front and no
// worker, so that the owner's requests are answered whatever strangers do.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "cutplan/serve/serve.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Milliseconds from now until t, for poll: 0 when it has passed.
int ms_until(clock_type::time_point t, clock_type::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms + 1, 1000000));
}

clock_type::time_point after(clock_type::time_point t, double seconds) {
    return t +
           std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
}

// The HTTP library's server with its handling of one request opened up: the request read from a
// stream (its line, headers and body), checked, routed and answered into the stream.
class library_server : public httplib::Server {
public:
    bool handle(httplib::Stream& strm, bool& close,
                const std::function<void(httplib::Request&)>& setup) {
        return process_request(strm, false, close, setup);
    }
};

// Whether the answer the library just wrote closes its connection (a refusal does): its logger
// sees every answer, on the worker's thread.
thread_local bool answer_closes = false;

enum class stage {
    headers,   // reading the request line and headers
    working,   // a worker has it
    sending,   // the answer goes out
    draining,  // answered and closing: a little of what the client still sends is read
};

struct connection {
    int fd = -1;
    stage at = stage::headers;
    std::string in;   // bytes read and not yet handled: the next request's, as far as they came
    std::string out;  // the answer
    size_t sent = 0;
    size_t drained = 0;
    size_t header_end = 0;         // when working: the length of the request line and headers in in
    bool first_byte = false;       // of the request being read
    bool close_after = false;      // close once the answer is sent
    clock_type::time_point since;  // of the stage; of the first byte while reading headers
};

// The request a worker handles as the library reads it: the bytes the front read first, then the
// body from the socket, at the floor rate; the answer kept for the front to send.
class request_stream : public httplib::Stream {
public:
    request_stream(connection& c, const front_limits& limits, const std::atomic<bool>& ending)
        : c_(c), limits_(limits), ending_(ending), start_(clock_type::now()) {}

    // The bytes of the connection the library read: those the front had read, then the socket's.
    size_t used_of_front() const { return used_; }
    size_t consumed() const { return used_ + from_socket_; }

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override {
        if (used_ < c_.in.size()) {
            const size_t n = std::min(size, c_.in.size() - used_);
            std::memcpy(ptr, c_.in.data() + used_, n);
            used_ += n;
            return static_cast<ssize_t>(n);
        }
        flush();  // a "100 Continue" the client waits for before its body
        // The body's n-th byte is due grace seconds after the headers plus n bytes at the rate.
        const double body = static_cast<double>(consumed() - c_.header_end);
        const clock_type::time_point due =
            after(start_, limits_.grace_seconds + body / limits_.body_rate);
        while (!ending_) {
            const clock_type::time_point now = clock_type::now();
            if (now >= due) return -1;
            pollfd p{c_.fd, POLLIN, 0};
            const int r = poll(&p, 1, std::min(ms_until(due, now), 200));
            if (r < 0 && errno != EINTR) return -1;
            if (r <= 0) continue;
            const ssize_t n = recv(c_.fd, ptr, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n > 0) from_socket_ += static_cast<size_t>(n);
            return n;
        }
        return -1;
    }

    ssize_t write(const char* ptr, size_t size) override {
        c_.out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address_of(getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address_of(getsockname, ip, port);
    }
    socket_t socket() const override { return c_.fd; }

private:
    void address_of(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ip.clear();
        port = 0;
        if (get(c_.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        char text[INET6_ADDRSTRLEN] = "";
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    // Sends what the answer holds so far, for a short while at most; the rest goes with it.
    void flush() {
        const clock_type::time_point until = after(clock_type::now(), 1);
        while (c_.sent < c_.out.size() && !ending_) {
            const ssize_t n = send(c_.fd, c_.out.data() + c_.sent, c_.out.size() - c_.sent,
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                c_.sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
            const clock_type::time_point now = clock_type::now();
            if (now >= until) return;
            pollfd p{c_.fd, POLLOUT, 0};
            poll(&p, 1, ms_until(until, now));
        }
    }

    connection& c_;
    const front_limits& limits_;
    const std::atomic<bool>& ending_;
    clock_type::time_point start_;
    size_t used_ = 0;         // of the bytes the front had read (c_.in)
    size_t from_socket_ = 0;  // read from the socket since
};

// The end of a request's line and headers in the bytes read so far, as the library reads them: the
// first line that is a bare CR LF ends them. 0 while they go on.
size_t header_end_of(const std::string& in, size_t from) {
    const size_t at = in.find("\n\r\n", from >= 2 ? from - 2 : 0);
    return at == std::string::npos ? 0 : at + 3;
}

// A short answer of the front itself, which closes the connection.
std::string plain_answer(int status, const char* reason, const std::string& what) {
    const std::string body = "{\"error\": \"" + what + "\"}\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) +
           "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
}

}  // namespace

struct http_front::impl {
    front_limits limits;
    library_server library;
    int listen_fd = -1;
    int wake[2] = {-1, -1};  // a byte in wakes the front's poll
    std::atomic<bool> ending{false};

    // Connections: those of the front's thread, and those the workers hand over.
    std::list<std::unique_ptr<connection>> open;  // the front's thread only
    size_t working = 0;                           // the front's thread only
    std::mutex m;
    std::condition_variable work_wake;
    std::deque<std::unique_ptr<connection>> to_work, handled;  // under m
    std::vector<std::thread> workers;

    void poke() {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &b, 1);
    }

    void close_connection(connection& c) {
        if (c.fd >= 0) close(c.fd);
        c.fd = -1;
    }

    // The request's headers are whole: a worker takes it.
    void hand_over(std::unique_ptr<connection> c, size_t end) {
        c->at = stage::working;
        c->header_end = end;
        ++working;
        std::lock_guard<std::mutex> lock(m);
        to_work.push_back(std::move(c));
        work_wake.notify_one();
    }

    void answer_and_close(connection& c, std::string answer, clock_type::time_point now) {
        c.out = std::move(answer);
        c.sent = 0;
        c.close_after = true;
        c.at = stage::sending;
        c.since = now;
    }

    // After an answer: the connection waits for its next request, whose first bytes may be here.
    // False when it is done with.
    bool next_request(std::unique_ptr<connection>& c, clock_type::time_point now) {
        c->out.clear();
        c->sent = 0;
        c->at = stage::headers;
        c->since = now;
        c->first_byte = !c->in.empty();
        const size_t end = header_end_of(c->in, 0);
        if (end == 0) return true;
        hand_over(std::move(c), end);
        return false;
    }

    void worker() {
        while (true) {
            std::unique_ptr<connection> c;
            {
                std::unique_lock<std::mutex> lock(m);
                work_wake.wait(lock, [&] { return ending || !to_work.empty(); });
                if (to_work.empty()) return;
                c = std::move(to_work.front());
                to_work.pop_front();
            }
            handle(*c);
            {
                std::lock_guard<std::mutex> lock(m);
                handled.push_back(std::move(c));
            }
            poke();
        }
    }

    // One request, as the library handles it; what follows it on the connection is decided by
    // what was used of its bytes. The connection stays open only when the request and its whole
    // body were read, no more and no less, and the answer does not close it.
    void handle(connection& c) {
        request_stream strm(c, limits, ending);
        bool close = false, seen = false, sized = true;
        size_t length = 0;
        const auto setup = [&](httplib::Request& req) {
            seen = true;
            if (req.has_header("Transfer-Encoding")) sized = false;
            if (!req.has_header("Content-Length")) return;
            const std::string v = req.get_header_value("Content-Length");
            sized = sized && req.get_header_value_count("Content-Length") == 1 && !v.empty() &&
                    v.size() <= 18 && v.find_first_not_of("0123456789") == std::string::npos;
            if (sized) length = std::stoull(v);
        };
        answer_closes = false;
        const bool ok = library.handle(strm, close, setup);
        const bool whole = seen && sized && strm.consumed() == c.header_end + length;
        c.close_after = !ok || close || !whole || answer_closes || ending;
        c.in.erase(0, strm.used_of_front());
    }

    // Accepts what waits; at the limit of open connections the oldest still sending its headers
    // gives way, so that strangers cannot keep the owner out by opening many.
    void accept_new(clock_type::time_point now) {
        while (true) {
            const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (open.size() + working >= limits.connections) {
                auto oldest = open.end();
                for (auto it = open.begin(); it != open.end(); ++it)
                    if ((*it)->at == stage::headers &&
                        (oldest == open.end() || (*it)->since < (*oldest)->since))
                        oldest = it;
                if (oldest == open.end()) {
                    close(fd);
                    continue;
                }
                close_connection(**oldest);
                open.erase(oldest);
            }
            auto c = std::make_unique<connection>();
            c->fd = fd;
            c->since = now;
            open.push_back(std::move(c));
        }
    }

    // What the connection's stage waits for, and until when.
    short events_of(const connection& c) const { return c.at == stage::sending ? POLLOUT : POLLIN; }
    clock_type::time_point deadline_of(const connection& c) const {
        switch (c.at) {
            case stage::headers:
                return after(c.since, c.first_byte ? limits.header_seconds : limits.idle_seconds);
            case stage::sending:
                return after(c.since, limits.grace_seconds + c.sent / limits.body_rate);
            default:
                return after(c.since, limits.drain_seconds);
        }
    }

    // Moves a connection on as its socket allows; false when it is done with.
    bool step(std::unique_ptr<connection>& c, short revents, clock_type::time_point now) {
        connection& k = *c;
        if (k.at == stage::headers && (revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[16384];
            const ssize_t n = recv(k.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
            if (n > 0) {
                if (!k.first_byte) {
                    k.first_byte = true;
                    k.since = now;
                }
                const size_t before = k.in.size();
                k.in.append(buf, static_cast<size_t>(n));
                const size_t end = header_end_of(k.in, before);
                if (end > 0 && end <= limits.header_bytes) {
                    hand_over(std::move(c), end);
                    return false;
                }
                if (k.in.size() > limits.header_bytes)
                    answer_and_close(
                        k,
                        plain_answer(431, "Request Header Fields Too Large",
                                     "the request's headers are larger than " +
                                         std::to_string(limits.header_bytes >> 10) + " KiB"),
                        now);
            }
        }
        if (k.at == stage::sending && (revents & (POLLOUT | POLLHUP | POLLERR))) {
            while (k.sent < k.out.size()) {
                const ssize_t n = send(k.fd, k.out.data() + k.sent, k.out.size() - k.sent,
                                       MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    k.sent += static_cast<size_t>(n);
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
                return false;
            }
            if (k.sent == k.out.size()) {
                if (!k.close_after) return next_request(c, now);
                // What the client still sends is read a little, so that it hears the answer
                // before the connection is reset.
                shutdown(k.fd, SHUT_WR);
                k.at = stage::draining;
                k.since = now;
                return true;
            }
        }
        if (k.at == stage::draining && (revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[16384];
            const ssize_t n = recv(k.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
            if (n > 0) k.drained += static_cast<size_t>(n);
            if (k.drained > limits.drain_bytes) return false;
        }
        if (now < deadline_of(k)) return true;
        // Past its deadline: a request still coming hears why, the rest just ends.
        if (k.at == stage::headers && k.first_byte) {
            const std::string late =
                plain_answer(408, "Request Timeout",
                             "the request's headers did not come within " +
                                 std::to_string(static_cast<int>(limits.header_seconds)) + " s");
            [[maybe_unused]] const ssize_t n =
                send(k.fd, late.data(), late.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        return false;
    }

    void run() {
        std::vector<pollfd> fds;
        while (!ending) {
            clock_type::time_point now = clock_type::now();
            // The connections the workers are done with come back.
            std::deque<std::unique_ptr<connection>> back;
            {
                std::lock_guard<std::mutex> lock(m);
                back.swap(handled);
            }
            for (auto& c : back) {
                --working;
                c->at = stage::sending;
                c->since = now;
                open.push_back(std::move(c));
            }
            fds.assign({{wake[0], POLLIN, 0}, {listen_fd, POLLIN, 0}});
            clock_type::time_point first = after(now, 1);
            for (auto& c : open) {
                fds.push_back({c->fd, events_of(*c), 0});
                first = std::min(first, deadline_of(*c));
            }
            const int r = poll(fds.data(), fds.size(), ms_until(first, now));
            if (r < 0 && errno != EINTR) break;
            now = clock_type::now();
            if (fds[0].revents & POLLIN) {
                char buf[256];
                while (::read(wake[0], buf, sizeof buf) > 0) {
                }
            }
            // In the order they were polled; a connection erased takes its place in fds along.
            size_t at = 2;
            for (auto it = open.begin(); it != open.end(); ++at) {
                if (step(*it, fds[at].revents, now)) {
                    ++it;
                    continue;
                }
                if (*it) close_connection(**it);  // else a worker has it
                it = open.erase(it);
            }
            if (fds[1].revents & POLLIN) accept_new(now);
        }
    }
};

http_front::http_front(front_limits limits) : d_(new impl) {
    d_->limits = limits;
    if (pipe2(d_->wake, O_NONBLOCK | O_CLOEXEC) != 0) d_->wake[0] = d_->wake[1] = -1;
    // What the library tells a client of keeping its connection is what the front does.
    d_->library.set_keep_alive_timeout(static_cast<time_t>(limits.idle_seconds));
    d_->library.set_logger([](const httplib::Request&, const httplib::Response& res) {
        answer_closes = res.get_header_value("Connection") == "close";
    });
}

http_front::~http_front() {
    stop();
    for (auto& c : d_->open) d_->close_connection(*c);
    for (int fd : {d_->listen_fd, d_->wake[0], d_->wake[1]})
        if (fd >= 0) close(fd);
}

httplib::Server& http_front::routes() {
    return d_->library;
}

int http_front::listen(const std::string& host, int port, std::string& reason) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int e = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (e != 0) {
        reason = gai_strerror(e);
        return -1;
    }
    reason = "no address";
    for (addrinfo* a = found; a != nullptr && d_->listen_fd < 0; a = a->ai_next) {
        const int fd =
            socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
            d_->listen_fd = fd;
        } else {
            reason = std::strerror(errno);
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (d_->listen_fd < 0) return -1;
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    getsockname(d_->listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

void http_front::run() {
    for (size_t k = 0; k < d_->limits.workers; ++k)
        d_->workers.emplace_back([this] { d_->worker(); });
    d_->run();
    {
        std::lock_guard<std::mutex> lock(d_->m);
        d_->ending = true;
        d_->work_wake.notify_all();
    }
    for (std::thread& t : d_->workers) t.join();
    d_->workers.clear();
    for (auto* q : {&d_->to_work, &d_->handled})
        for (auto& c : *q) d_->close_connection(*c);
    d_->to_work.clear();
    d_->handled.clear();
}

void http_front::stop() {
    {
        std::lock_guard<std::mutex> lock(d_->m);
        d_->ending = true;
        d_->work_wake.notify_all();
    }
    d_->poke();
}
