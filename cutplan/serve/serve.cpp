// cutplan serve: starts the page's server on the loopback (or --host), prints the address to open
// with its token, and runs until Ctrl-C or SIGTERM; then it stops the running programs with one
// SIGTERM each, waits for their plans and exits (a second signal kills them and exits at once).
#include "cutplan/serve/serve.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cutplan/cutplan.h"
#include "cutplan/runner/runner.h"

namespace {

bool loopback(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// The host as it stands in an address: an IPv6 address in brackets.
std::string address_host(const std::string& host) {
    if (host == "localhost" || host == "127.0.0.1") return "127.0.0.1";
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// The machine's addresses, as a Host header writes them (without an IPv6 zone), and its name.
std::vector<std::string> machine_addresses() {
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = "";
        if (a->ifa_addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                      sizeof text);
        else if (a->ifa_addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr,
                      text, sizeof text);
        if (text[0] != '\0') found.push_back(text);
    }
    freeifaddrs(list);
    return found;
}

std::string machine_name() {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// The programs built beside cutplan that the page may choose.
std::vector<std::pair<std::string, std::string>> programs_beside_cutplan() {
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& name : serve_program_names()) {
        const std::string path = program_path(name);
        if (access(path.c_str(), X_OK) == 0) found.emplace_back(name, path);
    }
    return found;
}

int run_serve(const serve_options& o) {
    if (!loopback(o.host))
        std::fprintf(stderr,
                     "cutplan serve: warning: listening on %s, not only on this machine; the "
                     "page has no user accounts: whoever reaches this address with the token "
                     "can run and read every plan\n",
                     o.host.c_str());
    int lock_fd = -1;
    std::string problem;
    if (!open_data_folder(o.data, lock_fd, problem))
        return report_trouble("cutplan serve", 0, problem);
    guard_rules rules;
    if (!make_token(rules.token, problem)) return report_trouble("cutplan serve", 0, problem);
    if (!loopback(o.host)) {
        rules.host = o.host;
        rules.names = reach_names(o.host, machine_addresses(), machine_name());
    }
    const auto programs = programs_beside_cutplan();
    if (programs.empty())
        return report_trouble("cutplan serve", 0,
                              "no solver program beside cutplan (ZELOR, ZELORuzLS, ZELORlp)");

    // Ctrl-C and SIGTERM are only counted, here and in every thread; the programs, each in a
    // process group of its own, get their dispositions back and never see the Ctrl-C. A client
    // that goes away must not end the server through a write to its closed connection.
    catch_stop_signals();
    signal(SIGPIPE, SIG_IGN);

    run_book book(o.data, programs, o.jobs > 0 ? o.jobs : processor_count());
    book.open();

    // The front reads every request's headers against a deadline before a worker sees it, so
    // that slow strangers cannot hold the workers that the owner's requests need.
    http_front front;
    add_routes(front.routes(), book, rules);
    const std::string bind_host = o.host == "localhost" ? "127.0.0.1" : o.host;
    std::string why;
    const int port = front.listen(bind_host, o.port, why);
    if (port <= 0) {
        book.stop_all(true);
        book.finish();
        return report_trouble("cutplan serve", 0,
                              "cannot listen on " + o.host + " port " + std::to_string(o.port) +
                                  ": " + why +
                                  " (in use by another program? --port 0 takes any free port)");
    }
    rules.port = port;
    std::thread listener([&front] { front.run(); });

    std::printf("cutplan serve: open http://%s:%d/#token=%s\n", address_host(o.host).c_str(), port,
                rules.token.c_str());
    std::fprintf(stderr,
                 "cutplan serve: runs are kept in %s; %d program%s at a time; Ctrl-C stops\n",
                 o.data.c_str(), book.jobs(), book.jobs() == 1 ? "" : "s");
    std::fflush(nullptr);

    int seen = 0;
    while (true) {
        const int signals = stop_signals();
        if (signals > seen) {
            if (seen == 0)
                std::fputs(
                    "cutplan serve: stopping: waiting for the running programs' plans "
                    "(Ctrl-C again ends them at once)\n",
                    stderr);
            book.stop_all(signals >= 2);
            seen = signals;
        }
        if (seen > 0 && book.idle()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    front.stop();
    listener.join();
    book.finish();
    close(lock_fd);
    std::fputs("cutplan serve: stopped\n", stderr);
    return 0;
}

}  // namespace

void add_serve_command(CLI::App& app, command_run& run) {
    auto o = std::make_shared<serve_options>();
    CLI::App* sub = app.add_subcommand(
        "serve",
        "Serves a web page on this machine: a cut list typed, pasted or loaded as CSV, run by "
        "the programs, and its plan shown with totals, diagram and cutting list, ready to "
        "print. Prints the address to open, with a token that the page needs. Runs are kept in "
        "the data folder (mode 0700) and listed again after a restart. Ctrl-C stops the "
        "running programs, keeps their plans and ends.");
    sub->add_option("--port", o->port, "the port to listen on; 0 takes any free port")
        ->check(CLI::Range(0, 65535))
        ->type_name("N")
        ->capture_default_str();
    sub->add_option("--host", o->host,
                    "the address to listen on; another than the loopback lets other machines "
                    "reach the page (which has no user accounts)")
        ->type_name("ADDR")
        ->capture_default_str();
    sub->add_option("--data", o->data,
                    "the folder of the runs, made with mode 0700; one that other users can read "
                    "is refused")
        ->type_name("DIR")
        ->capture_default_str();
    sub->add_option("--jobs", o->jobs,
                    "programs run at a time, the others wait in a queue (default: one per "
                    "processor; a run of two programs counts two)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    sub->callback([o, &run] { run = [o] { return run_serve(*o); }; });
}
