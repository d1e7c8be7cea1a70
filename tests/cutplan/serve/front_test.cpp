// The server's front on its own, with short limits: headers that trickle past their deadline, a
// body below the floor rate, and requests kept alive on one connection, one after the other or
// sent together.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cutplan/serve/serve.h"

namespace {

using namespace std::chrono_literals;

// A front on a free port of the loopback, with a route that answers "hi" and one that counts a
// body's bytes.
struct front_on_loopback {
    http_front front;
    std::thread thread;
    int port = -1;

    explicit front_on_loopback(front_limits limits) : front(limits) {
        front.routes().Get("/hi", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi", "text/plain");
        });
        front.routes().Post("/count", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.body.size()), "text/plain");
        });
        std::string reason;
        port = front.listen("127.0.0.1", 0, reason);
        thread = std::thread([this] { front.run(); });
    }
    ~front_on_loopback() {
        front.stop();
        thread.join();
    }

    int connect_to() const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const timeval t{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        return fd;
    }
};

void send_text(int fd, const std::string& text) {
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// What comes until the connection closes, and whether it closed (rather than went quiet).
std::string until_closed(int fd, bool& closed) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    closed = n == 0 || (n < 0 && errno == ECONNRESET);
    return got;
}

front_limits short_limits() {
    front_limits l;
    l.header_seconds = 0.5;
    l.idle_seconds = 0.5;
    l.grace_seconds = 0.3;
    l.body_rate = 1000;
    l.drain_seconds = 0.2;
    return l;
}

TEST(Front, SlowSendersAreCutOffAtTheirDeadline) {
    front_on_loopback f(short_limits());
    const struct {
        const char* name;
        std::string start, trickle;  // sent at once, then a byte every 50 ms
        const char* answer;          // how the answer begins
    } cases[] = {
        {"headers that never end", "GET /hi HTTP/1.1\r\nHost: x\r\n", "X", "HTTP/1.1 408"},
        {"nothing at all", "", "", ""},
        {"a body below the floor rate",
         "POST /count HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = f.connect_to();
        send_text(fd, c.start);
        const auto start = std::chrono::steady_clock::now();
        std::atomic<bool> over{false};
        std::thread trickle([&] {
            for (int k = 0; k < 60 && !c.trickle.empty() && !over; ++k) {
                send_text(fd, c.trickle);
                std::this_thread::sleep_for(50ms);
            }
        });
        bool closed = false;
        const std::string got = until_closed(fd, closed);
        const auto took = std::chrono::steady_clock::now() - start;
        over = true;
        trickle.join();
        close(fd);
        EXPECT_TRUE(closed);
        EXPECT_EQ(got.rfind(c.answer, 0), 0u) << got;
        EXPECT_LT(took, 2500ms);  // the trickle alone would go on for 3 s
    }
}

TEST(Front, RequestsFollowOneAnotherOnAConnection) {
    front_on_loopback f(short_limits());
    const int fd = f.connect_to();
    const std::string hi = "GET /hi HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string count = "POST /count HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde";
    // One after the other, then three sent together, the last closing the connection.
    send_text(fd, hi);
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(buf, static_cast<size_t>(n)).find("\r\n\r\nhi"), std::string::npos);
    send_text(fd, count + hi + "GET /hi HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    bool closed = false;
    const std::string got = until_closed(fd, closed);
    close(fd);
    EXPECT_TRUE(closed);
    EXPECT_NE(got.find("\r\n\r\n5HTTP/1.1 200"), std::string::npos) << got;
    size_t answers = 0;
    for (size_t at = got.find("HTTP/1.1 200"); at != std::string::npos;
         at = got.find("HTTP/1.1 200", at + 1))
        ++answers;
    EXPECT_EQ(answers, 3u) << got;
}

}  // namespace
