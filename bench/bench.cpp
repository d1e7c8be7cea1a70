// Processor-time benchmarks of the search steps on synthetic tasks of 100 to 100,000 item pieces
// cut from one or four stock lengths: one evaluation, one mutation pass, one whole generation, the
// local-search pass (ZELORuzLS only), and the peak memory of a run of the program itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "local_search/local_search.h"
#include "run/run.h"
#include "solution/solution.h"

namespace {

// ---- synthetic tasks ----

const std::vector<std::vector<int64_t>> task_sizes = {{100, 1000, 10000, 100000}, {1, 4}};

// Twelve item lengths between 455 and 2905, all shorter than the shortest stock length.
constexpr int item_lengths[] = {2150, 1870, 1430, 960, 615, 2480, 1120, 730, 1655, 2905, 455, 1290};

std::string task_file_name(int n, int k) {
    return "items" + std::to_string(n) + "_lengths" + std::to_string(k);
}

// n item pieces over the twelve lengths, in file order. With one stock length it is 12000 from
// unlimited supply, cut loss 2; with four, 6000 and 7500 from finite supply (n/20 pieces each) and
// 9000 and 12000 from unlimited supply, cut loss 3. An unlimited length longer than every item
// gives one piece per item, so every order decodes to a complete plan. Threshold 50, budget 0.
std::string task_text(int n, int k) {
    const int finite = std::max(1, n / 20);
    std::string t = k == 1 ? "0 2 50\n12000 -1\n"
                           : "0 3 50\n6000 " + std::to_string(finite) + "\n7500 " +
                                 std::to_string(finite) + "\n9000 -1\n12000 -1\n";
    t += "-----\n";
    const int lines = static_cast<int>(std::size(item_lengths));
    for (int l = 0; l < lines; ++l) {
        const int count = n / lines + (l < n % lines ? 1 : 0);
        t += std::to_string(item_lengths[l]) + " " + std::to_string(count) + "\n";
    }
    return t;
}

// Three pieces on one length: a run on it shows the memory every run takes, whatever the task.
const char* const tiny_task = "tiny";
const char* const tiny_text = "0 2 50\n12000 -1\n-----\n1000 3\n";

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// ---- the task and population under measurement ----

std::string loaded_name;  // the task in e and inf_stock; kept while the benchmarks use the same

bool load_task(benchmark::State& state) {
    const std::string name =
        task_file_name(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (name == loaded_name) return true;
    reset_state();  // the built-in parameters of the program, as with an empty configuration
    loaded_name.clear();
    static std::string current;
    current = name;
    task_name = current.c_str();
    if (load_input().status != read_status::ok) {
        state.SkipWithError("the task file could not be read");
        return false;
    }
    loaded_name = name;
    return true;
}

// A population as the search has it after its first generation: every parent evaluated and
// the population sorted, so a generation from here does what every later one does.
void build_population() {
    pop.clear();
    std::srand(1);
    init_pop_1();
    muta_pop_1();
#if WITH_LOCAL_SEARCH
    ls_pop_1();
#endif
    sel_pop_1();
}

std::vector<entity> snapshot() {
    std::vector<entity> saved;
    saved.reserve(pop.size());
    for (const auto& en : pop) saved.push_back(*en);
    return saved;
}

// Copies into the existing storage, as mutation does, so the restore allocates nothing.
void restore(const std::vector<entity>& saved) {
    for (size_t p = 0; p < pop.size(); ++p) *pop[p] = saved[p];
}

long long sequence_length() {
    return static_cast<long long>(n_stock) + n_item;
}

// Processor time per unit of work, in seconds (printed with an SI prefix: "5n" is 5 ns).
benchmark::Counter time_per(double units) {
    return benchmark::Counter(
        units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- benchmarks ----

// One evaluation of a shuffled entity: decoding both orders and summing the waste. Its record is
// dropped every time, so that each evaluation decodes in full, as a new entity's does.
void BM_Evaluate(benchmark::State& state) {
    if (!load_task(state)) return;
    build_population();
    entity en = *pop.front();
    for (auto _ : state) {
        en.rec.drop();
        fitness_1(en);
        benchmark::DoNotOptimize(en.fitness);
    }
    state.counters["n_stock"] = n_stock;
    state.counters["per_item"] = time_per(n_item);
}

// One mutation pass: every child slot copied from its parent and changed by three-point swaps.
// Each pass rebuilds the children from the same parents, so every pass does the same work.
void BM_Mutate(benchmark::State& state) {
    if (!load_task(state)) return;
    build_population();
    for (auto _ : state) muta_pop_1();
    state.counters["per_elem"] = time_per(static_cast<double>(s_pop) * n_kids * sequence_length());
}

// One whole generation: mutation, the local search in ZELORuzLS (its built-in period is 1, so it
// runs in every generation), evaluation of the children and the sort. Every iteration starts
// from the same population and the same random stream, so all do the same work.
void BM_Generation(benchmark::State& state) {
    if (!load_task(state)) return;
    build_population();
    const std::vector<entity> saved = snapshot();
    for (auto _ : state) {
        state.PauseTiming();
        restore(saved);
        std::srand(2);
        state.ResumeTiming();
        muta_pop_1();
#if WITH_LOCAL_SEARCH
        ls_pop_1();
#endif
        sel_pop_1();
    }
    state.counters["per_elem"] =
        time_per(static_cast<double>(population_size()) * sequence_length());
}

#if WITH_LOCAL_SEARCH
// One local-search pass over the whole population, every entity marked, from the same orders and
// random stream each time. treated counts the entities the pass visited (it stops at the first
// one without a bad leftover); per_entity is the time of one treatment.
void BM_LocalSearch(benchmark::State& state) {
    if (!load_task(state)) return;
    build_population();
    const std::vector<entity> saved = snapshot();
    for (auto _ : state) {
        state.PauseTiming();
        restore(saved);
        for (const auto& en : pop) en->ls_pending = true;
        std::srand(2);
        state.ResumeTiming();
        ls_pop_1();
    }
    const auto treated = std::count_if(
        pop.begin(), pop.end(), [](const std::unique_ptr<entity>& en) { return !en->ls_pending; });
    state.counters["treated"] = static_cast<double>(treated);
    state.counters["per_entity"] = time_per(static_cast<double>(treated));
    state.counters["per_entity_item"] = time_per(static_cast<double>(treated) * n_item);
}
#endif

// ---- peak memory of a run ----

// On Linux a child's peak also counts the pages it shared with its parent until it execs the
// program, so a run started by the benchmark process, with populations in memory, could report
// the benchmark's size instead of its own. The runs are therefore started by a small helper
// forked at start-up, before any task is loaded, which reports each child's peak and time.
FILE* to_helper = nullptr;
FILE* from_helper = nullptr;
pid_t helper = -1;

struct child_run {
    long peak_kib = 0;         // the child's ru_maxrss
    double cpu_seconds = 0.0;  // the child's user and system time
    int ok = 0;                // exited with status 0
};

child_run run_program(const char* task) {
    child_run r;
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        execl(PROGRAM_PATH, PROGRAM_PATH, task, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.peak_kib = usage.ru_maxrss;
    r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

bool start_helper() {
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0) return false;
    if (pipe2(up, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);
    helper = fork();
    if (helper < 0) return false;
    if (helper == 0) {
        close(down[1]);
        close(up[0]);
        FILE* in = fdopen(down[0], "r");
        FILE* out = fdopen(up[1], "w");
        char task[256];
        while (std::fscanf(in, "%255s", task) == 1) {
            const child_run r = run_program(task);
            std::fprintf(out, "%ld %.9f %d\n", r.peak_kib, r.cpu_seconds, r.ok);
            std::fflush(out);
        }
        _exit(0);
    }
    close(down[0]);
    close(up[1]);
    to_helper = fdopen(down[1], "w");
    from_helper = fdopen(up[0], "r");
    return to_helper && from_helper;
}

void stop_helper() {
    if (helper <= 0) return;
    std::fclose(to_helper);  // the helper ends at the end of its input
    std::fclose(from_helper);
    waitpid(helper, nullptr, 0);
}

child_run run_via_helper(const std::string& task) {
    child_run r;
    if (!to_helper) return r;
    std::fprintf(to_helper, "%s\n", task.c_str());
    std::fflush(to_helper);
    if (std::fscanf(from_helper, "%ld %lf %d", &r.peak_kib, &r.cpu_seconds, &r.ok) != 3) r.ok = 0;
    return r;
}

// A whole run of the program with budget 0: it reads the task, builds the template and the
// population, runs no generation and writes the first parent. The time shown is the child's
// processor time. peak is its maximum resident size; base that of a run on a three-piece task;
// seqs the sequences of the population and the template; rest = peak - base - seqs.
void BM_PeakMemory(benchmark::State& state) {
    if (!load_task(state)) return;
    static const child_run tiny = run_via_helper(tiny_task);
    for (auto _ : state) {
        const child_run r = run_via_helper(loaded_name);
        if (!r.ok || !tiny.ok) {
            state.SkipWithError("the program did not run to its end");
            return;
        }
        state.SetIterationTime(r.cpu_seconds);
        const double kib = 1024.0;
        const double seqs = static_cast<double>(population_size() + 1) * sequence_length() *
                            static_cast<double>(sizeof(int));
        const double peak = static_cast<double>(r.peak_kib) * kib;
        const double base = static_cast<double>(tiny.peak_kib) * kib;
        using benchmark::Counter;
        state.counters["peak"] = Counter(peak, Counter::kDefaults, Counter::kIs1024);
        state.counters["base"] = Counter(base, Counter::kDefaults, Counter::kIs1024);
        state.counters["seqs"] = Counter(seqs, Counter::kDefaults, Counter::kIs1024);
        state.counters["rest"] = Counter(peak - base - seqs, Counter::kDefaults, Counter::kIs1024);
    }
}

// Every benchmark runs on every task: 100 to 100,000 item pieces, one or four stock lengths.
void over_tasks(benchmark::internal::Benchmark* b) {
    b->ArgsProduct(task_sizes)->ArgNames({"items", "lengths"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Evaluate)->Apply(over_tasks);
BENCHMARK(BM_Mutate)->Apply(over_tasks);
BENCHMARK(BM_Generation)->Apply(over_tasks);
#if WITH_LOCAL_SEARCH
BENCHMARK(BM_LocalSearch)->Apply(over_tasks);
#endif
BENCHMARK(BM_PeakMemory)->Apply(over_tasks)->Iterations(1)->UseManualTime();

// Works in a fresh temporary folder holding algoritmi/ (the task files and an empty
// configuration, so the program keeps its built-in parameters) and rjesenja/.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "zelor-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::fputs("cannot create a temporary folder\n", stderr);
        return 1;
    }
    const fs::path previous = fs::current_path();
    fs::create_directory(fs::path(folder) / "algoritmi");
    fs::create_directory(fs::path(folder) / "rjesenja");
    fs::current_path(folder);
    for (const int64_t n : task_sizes[0])
        for (const int64_t k : task_sizes[1])
            write_text(
                "algoritmi/" + task_file_name(static_cast<int>(n), static_cast<int>(k)) + ".in",
                task_text(static_cast<int>(n), static_cast<int>(k)));
    write_text(std::string("algoritmi/") + tiny_task + ".in", tiny_text);
    write_text(std::string("algoritmi/") + al_name + ".conf", "");

    int status = 0;
    if (!start_helper()) {
        std::fputs("cannot start the helper that runs the program\n", stderr);
        status = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
        benchmark::Shutdown();
    }
    stop_helper();
    fs::current_path(previous);
    fs::remove_all(folder);
    return status;
}
