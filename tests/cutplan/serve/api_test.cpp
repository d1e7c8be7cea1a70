// cutplan serve's API as a program uses it, without a browser: the server started as a user
// starts it, strangers and foreign pages refused, bad orders answered with a message, many
// clients at once, and runs that queue, stop, end with a plan and come back after a restart.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cutplan/serve/serve.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace {

using json = nlohmann::json;

// A server started on a free port of the loopback with the data folder "data", as a user starts
// it; Ctrl-C at the end.
struct server {
    pid_t pid = -1;
    int exit_status = -1;  // when it ended before printing its address
    int port = 0;
    std::string token, out;

    bool start(const std::vector<std::string>& more = {},
               const std::string& cutplan = CUTPLAN_PATH) {
        std::vector<std::string> args{"serve", "--port", "0", "--data", "data"};
        args.insert(args.end(), more.begin(), more.end());
        std::remove("serve.out");  // an earlier server's address is not this one's
        pid = start_process(cutplan, args, "serve.out", "serve.err");
        // "cutplan serve: open http://127.0.0.1:PORT/#token=TOKEN", a whole line.
        const std::string before = "open http://127.0.0.1:", between = "/#token=";
        const auto address = [&](const std::string& text) {
            const size_t at = text.find(before), end = text.find('\n');
            if (at == std::string::npos || end == std::string::npos) return false;
            const size_t mark = text.find(between, at);
            if (mark == std::string::npos || mark > end) return false;
            port = std::atoi(text.c_str() + at + before.size());
            token = text.substr(mark + between.size(), end - mark - between.size());
            return port > 0 && token.size() == 64 &&
                   token.find_first_not_of("0123456789abcdef") == std::string::npos;
        };
        bool found = false;
        const bool printed = wait_until(
            [&] {
                out = read_file("serve.out");
                if ((found = address(out))) return true;
                if (waitpid(pid, &exit_status, WNOHANG) != pid) return false;
                pid = -1;
                return true;
            },
            20);
        return printed && found;
    }
    // Ctrl-C; the exit status.
    int stop() {
        if (pid < 0) return -1;
        kill(pid, SIGINT);
        const int status = wait_process(pid, 60);
        pid = -1;
        return status;
    }
    ~server() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            wait_process(pid, 10);
        }
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        return c;
    }
    httplib::Headers signed_headers() const { return {{"Authorization", "Bearer " + token}}; }
    json get(const std::string& path, int want = 200) const {
        auto r = client().Get(path, signed_headers());
        EXPECT_TRUE(r) << path;
        if (!r) return json();
        EXPECT_EQ(r->status, want) << path << ": " << r->body;
        return json::parse(r->body, nullptr, false);
    }
    json remove(const std::string& path, int want) const {
        auto r = client().Delete(path, signed_headers());
        EXPECT_TRUE(r) << path;
        if (!r) return json();
        EXPECT_EQ(r->status, want) << path << ": " << r->body;
        return json::parse(r->body, nullptr, false);
    }
    json post(const std::string& path, const json& body, int want) const {
        auto r = client().Post(path, signed_headers(), body.dump(), "application/json");
        EXPECT_TRUE(r) << path;
        if (!r) return json();
        EXPECT_EQ(r->status, want) << path << ": " << r->body;
        return json::parse(r->body, nullptr, false);
    }
    // Polls the run until done() holds for it; its last state.
    json wait_run(const std::string& id, const std::function<bool(const json&)>& done,
                  double seconds = 60) const {
        json run;
        wait_until(
            [&] {
                run = get("/api/runs/" + id);
                return done(run);
            },
            seconds);
        return run;
    }
};

json order(const std::vector<std::string>& programs, int budget) {
    return json{{"title", "Hall 3"},
                {"stock", {{{"length", "6000"}, {"quantity", ""}}}},
                {"items",
                 {{{"length", "2150"}, {"quantity", "14"}, {"label", "Door"}},
                  {{"length", "1430"}, {"quantity", "23"}, {"label", "Sill, left"}},
                  {{"length", "615"}, {"quantity", "31"}, {"label", ""}}}},
                {"cut_loss", "3"},
                {"threshold", "100"},
                {"budget", std::to_string(budget)},
                {"programs", programs}};
}

// A connection as no well-behaved client makes one: raw bytes, sent as the test likes.
struct raw_connection {
    int fd = -1;
    explicit raw_connection(int port) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            fd = -1;
        }
        const timeval t{10, 0};  // no test waits longer on one call
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    ~raw_connection() {
        if (fd >= 0) close(fd);
    }
    bool send_text(const std::string& text) {
        return send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // What the server sends until it closes the connection (or 10 s pass).
    std::string answer() {
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
        return got;
    }
};

bool ended(const json& run) {
    return run.value("status", "") != "running" && run.value("status", "") != "queued";
}

using ServeApi = FolderTest;

TEST_F(ServeApi, StrangersAndForeignPagesAreRefused) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    struct stat st {};
    ASSERT_EQ(stat("data", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    httplib::Client c = s.client();
    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>cutplan</title>"), std::string::npos);
    EXPECT_EQ(page->body.find(s.token), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);

    const std::string own = "127.0.0.1:" + std::to_string(s.port);
    const std::string bearer = "Bearer " + s.token;
    const struct {
        const char* name;
        std::string path;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"the list without the token", "/api/runs", {}, 403},
        {"the list with a wrong token", "/api/runs", {{"Authorization", "Bearer 00"}}, 403},
        {"the list with the token", "/api/runs", {{"Authorization", bearer}}, 200},
        {"the page under a renamed address",
         "/",
         {{"Host", "attacker.example:" + std::to_string(s.port)}},
         403},
        {"the list under a renamed address",
         "/api/runs",
         {{"Host", "attacker.example"}, {"Authorization", bearer}},
         403},
        {"the list asked by another site's page",
         "/api/runs",
         {{"Origin", "http://attacker.example"}, {"Authorization", bearer}},
         403},
        {"the list asked by our page",
         "/api/runs",
         {{"Origin", "http://" + own}, {"Authorization", bearer}},
         200},
        {"a download without the token", "/api/runs/run-1/files/svg", {}, 403},
        {"an unknown API path with the token", "/api/nothing", {{"Authorization", bearer}}, 404},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = c.Get(k.path, k.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status) << r->body;
    }

    EXPECT_EQ(s.post("/api/runs", json("not an order"), 400)["error"],
              "the order is not a JSON object");
    auto garbled = c.Post("/api/runs", s.signed_headers(), "{\"stock\": [", "application/json");
    ASSERT_TRUE(garbled);
    EXPECT_EQ(garbled->status, 400);
    json bad = order({"ZELORlp"}, 1);
    bad["stock"][0]["length"] = "-6000";
    const json refused = s.post("/api/runs", bad, 400);
    EXPECT_EQ(refused["error"], "Stock, row 1, length: length -6000: a length must be above 0");
    EXPECT_EQ(refused["row"], 1);
    EXPECT_EQ(refused["column"], "length");
    EXPECT_EQ(s.get("/api/runs")["runs"].size(), 0u);  // nothing was made of them

    EXPECT_EQ(s.post("/api/tables", {{"table", "items"}, {"text", "2150\t2\tDoor, left\n"}},
                     200)["rows"][0]["label"],
              "Door, left");
    EXPECT_EQ(s.stop(), 0);
}

// Strangers who send slowly hold none of the server's workers: fifty of them, more than it has,
// trickling a byte at a time (headers that never end, a huge body announced, a small body for
// another host), and a request with the token is answered all the same.
TEST_F(ServeApi, SlowStrangersCannotFreezeThePage) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    const std::string host = "127.0.0.1:" + std::to_string(s.port);
    const std::string kinds[] = {
        "GET / HTTP/1.1\r\nHost: " + host + "\r\n",
        "POST /api/runs HTTP/1.1\r\nHost: " + host +
            "\r\nContent-Length: 100000000000000000\r\n\r\n",
        "POST /api/runs HTTP/1.1\r\nHost: evil.com\r\nContent-Length: 20\r\n\r\n",
    };
    std::vector<std::unique_ptr<raw_connection>> strangers;
    for (int k = 0; k < 50; ++k) {
        strangers.push_back(std::make_unique<raw_connection>(s.port));
        ASSERT_GE(strangers.back()->fd, 0);
        strangers.back()->send_text(kinds[k % 3]);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int round = 0; round < 30 && !done; ++round) {
            for (auto& c : strangers) c->send_text("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    httplib::Client c("127.0.0.1", s.port);
    c.set_connection_timeout(4, 0);
    c.set_read_timeout(4, 0);  // generous: the answer comes at once
    auto r = c.Get("/api/runs", s.signed_headers());
    done = true;
    trickle.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(s.stop(), 0);
}

// A refusal is sent before the body is read, and the connection closes after a little of it: a
// body announced far too large is never read to its end.
TEST_F(ServeApi, ARefusedBodyIsNotRead) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    raw_connection c(s.port);
    ASSERT_TRUE(c.send_text("POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) +
                            "\r\nContent-Length: 100000000000000000\r\n\r\n"));
    char first[64] = "";
    ASSERT_GT(recv(c.fd, first, sizeof first - 1, 0), 0);
    EXPECT_EQ(std::string(first).rfind("HTTP/1.1 413", 0), 0u) << first;
    // The server stops reading: the sending fails long before 256 MiB have gone.
    const std::string chunk(1 << 20, 'x');
    size_t sent = 0;
    while (sent < (size_t{256} << 20) && c.send_text(chunk)) sent += chunk.size();
    EXPECT_LT(sent, size_t{64} << 20);
    EXPECT_EQ(s.stop(), 0);
}

TEST_F(ServeApi, ManyClientsAtOnceAllAnswered) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&] {
            httplib::Client c = s.client();
            for (int k = 0; k < 25; ++k) {
                auto r = c.Get("/api/runs", s.signed_headers());
                if (r && r->status == 200 && json::parse(r->body, nullptr, false).contains("runs"))
                    ++answered;
            }
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(answered.load(), 200);
    EXPECT_EQ(s.stop(), 0);
}

TEST_F(ServeApi, ARunEndsWithThePlanTheReportGives) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    const json made = s.post("/api/runs", order({"ZELORuzLS", "ZELORlp"}, 1), 201);
    const std::string id = made["id"];
    // The result comes with the simple bounds while the proof goes on in the background.
    const json run = s.wait_run(id, [](const json& r) {
        return ended(r) && (!r["result"].is_object() || r["result"]["bound"] != "proving");
    });
    ASSERT_EQ(run["status"], "done") << run.dump(2);
    EXPECT_EQ(run["result"]["bound"], "proven");
    const json& result = run["result"];
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result["others"].size(), 1u);
    const std::string program = result["program"];

    // The page's figures are those of cutplan report on the stored files.
    const std::string folder_of_run = "data/" + id;
    const run_result rep = run_cutplan({"report", "--json", folder_of_run + "/algoritmi/order.in",
                                        folder_of_run + "/rjesenja/" + program + "_order.out"});
    ASSERT_EQ(rep.status, 0) << rep.err;
    const json cli = json::parse(rep.out);
    for (const char* key : {"valid", "complete", "pieces", "stock_length", "leftover",
                            "bad_leftovers", "lower_bound_pieces", "groups"})
        EXPECT_EQ(result["report"][key], cli[key]) << key;
    EXPECT_EQ(result["cutting_list"].size(), cli["groups"].size());

    httplib::Client c = s.client();
    for (const char* kind : {"task", "result", "csv", "svg", "json"}) {
        SCOPED_TRACE(kind);
        auto r = c.Get("/api/runs/" + id + "/files/" + kind, s.signed_headers());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_FALSE(r->body.empty());
    }
    EXPECT_NE(c.Get("/api/runs/" + id + "/files/svg", s.signed_headers())->body.find("<svg"),
              std::string::npos);
    EXPECT_EQ(s.stop(), 0);
}

// A run renamed is named so wherever it shows, its diagram too; a run is deleted once it has
// ended, and its number is not given again, by this server or the next.
TEST_F(ServeApi, RunsAreRenamedAndDeleted) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    const std::string a = s.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"];
    s.wait_run(a, ended);
    EXPECT_EQ(
        s.post("/api/runs/" + a + "/rename", {{"title", " Alu windows\u0007 "}}, 200)["title"],
        "Alu windows");
    const json renamed = s.get("/api/runs/" + a);
    EXPECT_EQ(renamed["title"], "Alu windows");
    EXPECT_EQ(renamed["result"]["report"]["title"], "Alu windows");
    auto svg = s.client().Get("/api/runs/" + a + "/files/svg", s.signed_headers());
    ASSERT_TRUE(svg);
    EXPECT_NE(svg->body.find("Alu windows"), std::string::npos);
    s.post("/api/runs/" + a + "/rename", {{"name", "x"}}, 400);

    const std::string b = s.post("/api/runs", order({"ZELORuzLS"}, 60), 201)["id"];
    s.wait_run(b, [](const json& r) { return r["status"] == "running"; });
    EXPECT_EQ(s.remove("/api/runs/" + b, 409)["error"],
              b + " is running: stop it before deleting it");
    s.post("/api/runs/" + b + "/stop", json::object(), 200);
    s.wait_run(b, ended);
    s.remove("/api/runs/" + b, 200);
    s.get("/api/runs/" + b, 404);
    s.remove("/api/runs/" + b, 404);
    EXPECT_FALSE(std::filesystem::exists("data/" + b));
    EXPECT_EQ(s.get("/api/runs")["runs"].size(), 1u);
    const auto number = [](const std::string& id) { return std::stoll(id.substr(4)); };
    const std::string c = s.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"];
    EXPECT_EQ(number(c), number(b) + 1);
    s.wait_run(c, ended);
    s.remove("/api/runs/" + c, 200);
    EXPECT_EQ(s.stop(), 0);

    server again;
    ASSERT_TRUE(again.start()) << read_file("serve.err");
    EXPECT_EQ(again.get("/api/runs/" + a)["title"], "Alu windows");
    EXPECT_EQ(number(again.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"]), number(c) + 1);
    EXPECT_EQ(again.stop(), 0);
}

// ZELORlp plans this order at both proven bounds at once: the run ends then, ZELORuzLS stopped
// long before its 20 s, and says so under its own key, not as a stop.
TEST_F(ServeApi, APlanAtBothBoundsEndsTheRunEarly) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    json posts = order({"ZELORuzLS", "ZELORlp"}, 20);
    posts["items"] = {{{"length", "1500"}, {"quantity", "40"}, {"label", "Post"}}};
    const auto start = std::chrono::steady_clock::now();
    const std::string id = s.post("/api/runs", posts, 201)["id"];
    const json run = s.wait_run(id, ended, 30);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 15.0);
    EXPECT_EQ(run["status"], "done");
    EXPECT_EQ(run["ended_early"], true);
    const json& result = run["result"];
    ASSERT_TRUE(result.is_object()) << run.dump(2);
    EXPECT_EQ(result["final"], true);
    EXPECT_EQ(result["program"], "ZELORlp");
    EXPECT_EQ(result["report"]["ended_early"], true);
    EXPECT_EQ(result["report"]["stopped"], false);
    EXPECT_EQ(result["report"]["at_proven_bounds"], true);
    EXPECT_EQ(run["programs"][0]["stopped_early"], true);
    EXPECT_EQ(run["programs"][0]["message"].get<std::string>().rfind(
                  "stopped once another plan was proven optimal", 0),
              0u)
        << run["programs"][0].dump();
    EXPECT_EQ(s.stop(), 0);
}

// With stored offcuts offered, the run ends at the proven bound on cost: ZELORlp plans the 850 on
// a new bar and the four 190s two by two in two 397s, the least cost; ZELORuzLS is stopped.
TEST_F(ServeApi, APlanAtTheBoundOnCostEndsARunWithOffcutsEarly) {
    std::filesystem::create_directory("data");
    chmod("data", 0700);
    write_file("data/offcuts.csv", "material,length,count,origin,unit\nalu,397,3,week1,mm\n");
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    json week2 = order({"ZELORuzLS", "ZELORlp"}, 20);
    week2["material"] = "alu";
    week2["stock"] = {{{"length", "1000"}, {"quantity", ""}}};
    week2["items"] = {{{"length", "190"}, {"quantity", "4"}, {"label", ""}},
                      {{"length", "850"}, {"quantity", "1"}, {"label", ""}}};
    const std::string id = s.post("/api/runs", week2, 201)["id"];
    const json run = s.wait_run(id, ended, 30);
    EXPECT_EQ(run["status"], "done");
    EXPECT_EQ(run["ended_early"], true) << run.dump(2);
    const json& result = run["result"];
    ASSERT_TRUE(result.is_object()) << run.dump(2);
    EXPECT_EQ(result["program"], "ZELORlp");
    EXPECT_EQ(result["offcuts"]["line"],
              "new bars: 1 (1000 mm), offcuts used: 2 (794 mm), scrap: 28 mm, new offcuts: 1");
    EXPECT_EQ(run["programs"][0]["stopped_early"], true);
    EXPECT_EQ(s.stop(), 0);
}

// An order whose stock runs short: ZELORlp's plan is shown while ZELORuzLS still searches; the
// result names the pieces not cut and the stock to add, the list marks the run incomplete, and
// the downloads carry the pieces not cut.
TEST_F(ServeApi, AnOrderThatRunsShortSaysWhatIsMissing) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    json rails = order({"ZELORuzLS", "ZELORlp"}, 3);
    rails["stock"] = {{{"length", "3000"}, {"quantity", "2"}}};
    rails["items"] = {{{"length", "1000"}, {"quantity", "5"}, {"label", "Rail"}},
                      {{"length", "1000"}, {"quantity", "3"}, {"label", "Post"}}};
    rails["cut_loss"] = "0";
    const std::string id = s.post("/api/runs", rails, 201)["id"];
    const json first = s.wait_run(id, [](const json& r) { return r["result"].is_object(); });
    EXPECT_EQ(first["status"], "running");
    EXPECT_EQ(first["result"]["final"], false);
    EXPECT_EQ(first["result"]["program"], "ZELORlp");
    const json run = s.wait_run(id, ended);
    EXPECT_EQ(run["result"]["final"], true);
    const json& report = run["result"]["report"];
    EXPECT_EQ(report["uncut"], json::parse(R"([{"length": 1000, "count": 2, "label": "Post"}])"));
    EXPECT_EQ(report["stock_to_add"], json::parse(R"([{"length": 3000, "count": 1}])"));
    EXPECT_EQ(s.get("/api/runs")["runs"][0]["plan"], "incomplete");
    auto csv = s.client().Get("/api/runs/" + id + "/files/csv", s.signed_headers());
    ASSERT_TRUE(csv);
    EXPECT_NE(csv->body.find("not cut,2,,1000,2,,,1000 (Post)"), std::string::npos) << csv->body;
    EXPECT_EQ(s.stop(), 0);
}

// Whether a process of the data folder still runs: a program started by the server works in it.
bool program_left_in(const std::string& folder) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        const auto cwd = std::filesystem::read_symlink(e.path() / "cwd", ec);
        if (!ec && cwd.string().rfind(folder, 0) == 0) return true;
    }
    return false;
}

TEST_F(ServeApi, QueueStopAndRestart) {
    server s;
    ASSERT_TRUE(s.start({"--jobs", "1"})) << read_file("serve.err");
    const std::string a = s.post("/api/runs", order({"ZELORuzLS"}, 60), 201)["id"];
    const std::string b = s.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"];
    const std::string c = s.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"];
    // The search has begun once it has used some processor time.
    s.wait_run(a, [](const json& r) { return r["programs"][0]["cpu_seconds"] > 0.3; });
    json waiting = s.get("/api/runs/" + b);
    EXPECT_EQ(waiting["status"], "queued");
    EXPECT_EQ(waiting["programs"][0]["queue_position"], 1);
    EXPECT_EQ(s.get("/api/runs/" + c)["programs"][0]["queue_position"], 2);
    s.post("/api/runs/" + b + "/cancel", {{"program", "ZELORlp"}}, 200);
    EXPECT_EQ(s.get("/api/runs/" + b)["programs"][0]["status"], "cancelled");
    s.post("/api/runs/" + b + "/cancel", {{"program", "ZELORlp"}}, 409);

    s.post("/api/runs/" + a + "/stop", json::object(), 200);
    const json stopped = s.wait_run(a, ended);
    EXPECT_EQ(stopped["status"], "stopped");
    EXPECT_EQ(stopped["programs"][0]["status"], "stopped");
    EXPECT_EQ(stopped["programs"][0]["message"], "stopped: it wrote the plan found so far");
    EXPECT_TRUE(stopped["result"].is_object());
    EXPECT_EQ(s.wait_run(c, ended)["status"], "done");  // its turn came

    // A run going when the server dies: its program dies too, and it comes back interrupted.
    const std::string d = s.post("/api/runs", order({"ZELORuzLS"}, 60), 201)["id"];
    s.wait_run(d, [](const json& r) { return r["status"] == "running"; });
    kill(s.pid, SIGKILL);
    wait_process(s.pid, 10);
    s.pid = -1;
    EXPECT_TRUE(wait_until([&] { return !program_left_in(folder + "/data/" + d); }, 10));

    server again;
    ASSERT_TRUE(again.start({"--jobs", "1"})) << read_file("serve.err");
    const json runs = again.get("/api/runs")["runs"];
    ASSERT_EQ(runs.size(), 4u);
    std::map<std::string, std::string> status;
    for (const json& r : runs) status[r["id"]] = r["status"];
    EXPECT_EQ(status[a], "stopped");
    EXPECT_EQ(status[b], "stopped");
    EXPECT_EQ(status[c], "done");
    EXPECT_EQ(status[d], "interrupted");
    EXPECT_TRUE(again.get("/api/runs/" + a)["result"].is_object());

    // Ctrl-C on the server with a program running waits for its plan.
    const std::string f = again.post("/api/runs", order({"ZELORuzLS"}, 60), 201)["id"];
    again.wait_run(f, [](const json& r) { return r["programs"][0]["cpu_seconds"] > 0.3; });
    EXPECT_EQ(again.stop(), 0);
    run_state kept;
    std::string problem;
    ASSERT_TRUE(parse_state(read_file("data/" + f + "/state.json"), kept, problem)) << problem;
    EXPECT_EQ(kept.programs[0].status, program_status::stopped);
    EXPECT_NE(read_file("data/" + f + "/rjesenja/ZELORuzLS_order.out"), "");
}

// Stand-ins for the programs, beside a copy of cutplan (which runs the programs beside it): one
// that dies of a SIGTERM as a program still reading its task does, one that takes long to write
// its plan after a SIGTERM, and one that writes its plan at once.
TEST_F(ServeApi, StopBeforeTheSearchAndAtOnce) {
    std::filesystem::create_directory("bin");
    std::filesystem::copy_file(CUTPLAN_PATH, "bin/cutplan");
    const auto stand_in = [](const std::string& name, const std::string& body) {
        write_file("bin/" + name, "#!/bin/sh\nout=rjesenja/" + name + "_$1.out\n" + body);
        chmod(("bin/" + name).c_str(), 0755);
    };
    stand_in("ZELOR", "touch ../ready_ZELOR\nwhile :; do :; done\n");
    stand_in("ZELORuzLS",
             "trap 'while :; do :; done' TERM\ntouch ../ready_ZELORuzLS\nwhile :; do :; done\n");
    stand_in("ZELORlp", "printf '##########\\n6000\\t2150+\\n' >>$out\n");
    server s;
    ASSERT_TRUE(s.start({}, folder + "/bin/cutplan")) << read_file("serve.err");
    const std::string id = s.post("/api/runs", order({"ZELOR", "ZELORuzLS"}, 60), 201)["id"];
    ASSERT_TRUE(wait_until(
        [&] { return file_exists("data/ready_ZELOR") && file_exists("data/ready_ZELORuzLS"); },
        30));
    s.post("/api/runs/" + id + "/stop", json::object(), 200);
    const json once =
        s.wait_run(id, [](const json& r) { return r["programs"][0]["status"] == "stopped"; });
    EXPECT_EQ(once["programs"][0]["message"], "stopped before its search began: it has no plan");
    EXPECT_EQ(once["programs"][1]["status"], "running");  // still writing its plan
    EXPECT_EQ(once["stops"], 1);
    s.post("/api/runs/" + id + "/stop", json::object(), 200);
    const json twice = s.wait_run(id, ended);
    EXPECT_EQ(twice["status"], "stopped");
    EXPECT_EQ(twice["programs"][1]["message"], "ended at once by a second stop, without a plan");
    EXPECT_TRUE(twice["result"].is_null());
    EXPECT_EQ(s.get("/api/runs/" + id + "/files/svg", 404)["error"], id + " has no plan");
    EXPECT_EQ(s.stop(), 0);
}

// Runs whose files were damaged while no server ran: each listed as damaged with the reader's
// reason, none shown as done without a plan, and nothing outside the data folder read.
TEST_F(ServeApi, ADamagedDataFolderIsShownNotTrusted) {
    server s;
    ASSERT_TRUE(s.start()) << read_file("serve.err");
    const std::string id = s.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"];
    ASSERT_EQ(s.wait_run(id, ended)["status"], "done");
    ASSERT_EQ(s.stop(), 0);

    namespace fs = std::filesystem;
    const auto copy_run = [&](const std::string& to) {
        fs::copy("data/" + id, "data/" + to, fs::copy_options::recursive);
    };
    copy_run("run-2");  // its task file removed
    fs::remove("data/run-2/algoritmi/order.in");
    copy_run("run-3");  // its result file cut off in the middle of a line
    const std::string result = read_file("data/run-3/rjesenja/ZELORlp_order.out");
    write_file("data/run-3/rjesenja/ZELORlp_order.out", result.substr(0, result.size() - 2));
    copy_run("run-4");  // its state names a task outside the data folder
    write_file("secret.in", read_file("data/" + id + "/algoritmi/order.in"));
    std::string state = read_file("data/run-4/state.json");
    state.replace(state.find("\"order\""), 7, "\"../../secret\"");
    write_file("data/run-4/state.json", state);
    copy_run("run-5");  // its state file gone
    fs::remove("data/run-5/state.json");

    server again;
    ASSERT_TRUE(again.start()) << read_file("serve.err");
    std::map<std::string, json> listed;
    const json all = again.get("/api/runs");
    for (const json& r : all["runs"]) listed[r["id"]] = r;
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[id]["status"], "done");
    const struct {
        const char* id;
        const char* problem;
    } damaged[] = {
        {"run-2", "run-2/algoritmi/order.in: cannot be read"},
        {"run-3", "run-3/rjesenja/ZELORlp_order.out:"},
        {"run-4", "not a plain task name"},
        {"run-5", "state.json is missing"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.id);
        EXPECT_EQ(listed[d.id]["status"], "damaged");
        EXPECT_NE(listed[d.id].value("problem", "").find(d.problem), std::string::npos)
            << listed[d.id].dump();
        const json run = again.get(std::string("/api/runs/") + d.id);
        EXPECT_EQ(run["status"], "damaged");
        EXPECT_TRUE(run["result"].is_null());
        EXPECT_NE(run["messages"][0].get<std::string>().find(d.problem), std::string::npos);
        EXPECT_EQ(again.get(std::string("/api/runs/") + d.id + "/files/task", 409)["error"]
                      .get<std::string>()
                      .find(d.id),
                  0u);
    }
    const json refused = again.get("/api/runs/run-4/order", 409);
    EXPECT_NE(refused["error"].get<std::string>().find("not a plain task name"), std::string::npos);
    EXPECT_FALSE(refused.contains("stock"));
    EXPECT_EQ(again.stop(), 0);
}

// The bounds are proven one run at a time in the background, each as soon as its run is posted.
// Four runs whose bounds take long to prove (stock lengths 1..700 and items 1..700, one piece
// each), then a small one, all planned at once by a stand-in: the small run's result is there
// while its bound waits, marked, for every reader at once; a Stop ends a proof (the last of the
// four is still to come or under way), and the small run's bound is then proven and kept in its
// folder.
TEST_F(ServeApi, BoundsAreProvenInTheBackground) {
    std::filesystem::create_directory("bin");
    std::filesystem::copy_file(CUTPLAN_PATH, "bin/cutplan");
    write_file("bin/ZELORlp", "#!/bin/sh\nprintf '##########\\n' >>rjesenja/ZELORlp_$1.out\n");
    chmod("bin/ZELORlp", 0755);
    server s;
    ASSERT_TRUE(s.start({}, folder + "/bin/cutplan")) << read_file("serve.err");
    json slow = order({"ZELORlp"}, 1);
    slow["stock"] = slow["items"] = json::array();
    for (int n = 1; n <= 700; ++n) {
        slow["stock"].push_back({{"length", std::to_string(n)}, {"quantity", "1"}});
        slow["items"].push_back({{"length", std::to_string(n)}, {"quantity", "1"}, {"label", ""}});
    }
    std::vector<std::string> slow_runs;
    for (int k = 0; k < 4; ++k) slow_runs.push_back(s.post("/api/runs", slow, 201)["id"]);
    const std::string id = s.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"];

    const json done = s.wait_run(id, ended);
    ASSERT_TRUE(done["result"].is_object()) << done.dump(2);
    EXPECT_EQ(done["result"]["bound"], "proving");
    EXPECT_EQ(done["result"]["report"]["lower_bound_method"]["stock_length"], "simple");
    std::atomic<int> proving{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t)
        readers.emplace_back([&] {
            const json r = s.get("/api/runs/" + id);
            if (r["result"].is_object() && r["result"]["bound"] == "proving") ++proving;
        });
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(proving.load(), 6);

    for (const std::string& a : slow_runs) s.post("/api/runs/" + a + "/stop", json::object(), 200);
    const json proven = s.wait_run(
        id, [](const json& r) { return r["result"]["bound"] != "proving"; }, 60);
    EXPECT_EQ(proven["result"]["bound"], "proven");
    EXPECT_EQ(proven["result"]["report"]["lower_bound_method"]["pieces"], "lp");
    EXPECT_EQ(s.get("/api/runs/" + slow_runs.back())["result"]["bound"], "stopped");
    EXPECT_NE(read_file("data/" + id + "/bounds.csv").find("fnv1a64:"), std::string::npos);
    // Ended early: weaker, and not kept.
    EXPECT_EQ(read_file("data/" + slow_runs.back() + "/bounds.csv").find("fnv1a64:"),
              std::string::npos);
    EXPECT_EQ(s.stop(), 0);
}

// A program that cannot write its result, as on a full disk, in a run whose state file cannot be
// written either: the page says how the program ended, with its message, and the state file says
// so too once it can be written.
TEST_F(ServeApi, ARunEndsTruthfullyWhenItsFilesCannotBeWritten) {
    std::filesystem::create_directory("bin");
    std::filesystem::copy_file(CUTPLAN_PATH, "bin/cutplan");
    const std::string message = "Could not write result to rjesenja/ZELORlp_order.out. Exiting ...";
    write_file(
        "bin/ZELORlp",
        "#!/bin/sh\nuntil mkdir -p state.json/x 2>/dev/null; do rm -f state.json; done\necho '" +
            message + "' >&2\n");
    chmod("bin/ZELORlp", 0755);
    server s;
    ASSERT_TRUE(s.start({}, folder + "/bin/cutplan")) << read_file("serve.err");
    const std::string id = s.post("/api/runs", order({"ZELORlp"}, 1), 201)["id"];
    const json run = s.wait_run(id, ended);
    EXPECT_EQ(run["status"], "failed");
    EXPECT_EQ(run["programs"][0]["status"], "failed");
    EXPECT_EQ(run["programs"][0]["message"], message);
    EXPECT_NE(run["messages"][0].get<std::string>().find("This run's state file cannot be written"),
              std::string::npos)
        << run.dump(2);
    std::filesystem::remove_all("data/" + id + "/state.json");
    EXPECT_EQ(s.stop(), 0);
    run_state kept;
    std::string problem;
    ASSERT_TRUE(parse_state(read_file("data/" + id + "/state.json"), kept, problem)) << problem;
    EXPECT_EQ(kept.programs[0].status, program_status::failed);
    EXPECT_EQ(kept.programs[0].message, message);
}

TEST_F(ServeApi, ADataFolderOthersCanReadIsRefused) {
    std::filesystem::create_directory("data");
    chmod("data", 0750);
    server s;
    EXPECT_FALSE(s.start());
    EXPECT_TRUE(WIFEXITED(s.exit_status) && WEXITSTATUS(s.exit_status) == 2);
    EXPECT_NE(read_file("serve.err").find("mode 0750); make it private with: chmod 700 data"),
              std::string::npos)
        << read_file("serve.err");
}

}  // namespace
