// Programs run as processes that the tests signal: started as a shell starts a job, watched
// through /proc until they catch a signal, and reaped within a time limit.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/support.h"

pid_t start_process(const std::string& path, const std::vector<std::string>& args,
                    const std::string& out, const std::string& err) {
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // A test runner may have been started with SIGINT ignored (a background job of a script) or
    // SIGHUP ignored (nohup), and an ignored signal would stay ignored in the program.
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
}

bool signal_in(pid_t pid, const std::string& field, int sig) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(field.size() + 1), nullptr, 16);
        return (mask >> (sig - 1)) & 1;
    }
    return false;
}

bool wait_until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int wait_process(pid_t pid, double seconds) {
    int status = 0;
    const bool ended = wait_until(
        [&] {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r < 0 && errno != EINTR) status = -1;  // not a child of this test
            return r == pid || (r < 0 && errno != EINTR);
        },
        seconds);
    if (ended) return status;
    kill(-pid, SIGKILL);  // the whole job: a program and the processes it started
    waitpid(pid, &status, 0);
    return -1;
}

std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = read_file("/proc/" + name + "/stat");
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == pid) children.push_back(std::stoi(name));
    }
    closedir(proc);
    return children;
}
