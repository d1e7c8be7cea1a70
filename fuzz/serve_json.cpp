// Fuzz target of the JSON that cutplan serve reads: any bytes are read as a run's state file
// (parse_state, as the server reads DIR/run-N/state.json at start) and as the page's order
// (read_page_order, as POST /api/runs reads its body; check_page_order, as POST /api/check reads
// it while the order is typed). Checks that an accepted state names a plain task and known
// programs, each once, and reads back the same from the text the server would write; that a
// refused one names no task; that an accepted order becomes a task the solvers' reader takes,
// with known programs named once, while a refused one says why; and that the check names a
// problem exactly when the order is refused.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cutplan/serve/serve.h"
#include "fuzz/support/fuzz_support.h"
#include "instance/instance.h"

namespace {

bool known(const std::string& program) {
    const std::vector<std::string>& names = serve_program_names();
    return std::find(names.begin(), names.end(), program) != names.end();
}

void check_programs(const std::vector<std::string>& programs, const char* reader) {
    FUZZ_CHECK(!programs.empty() && programs.size() <= serve_program_names().size(),
               std::string(reader) + ": " + std::to_string(programs.size()) + " programs");
    for (size_t k = 0; k < programs.size(); ++k) {
        FUZZ_CHECK(known(programs[k]), std::string(reader) + ": program " + programs[k]);
        for (size_t j = 0; j < k; ++j)
            FUZZ_CHECK(programs[j] != programs[k],
                       std::string(reader) + ": program named twice " + programs[k]);
    }
}

void check_state(const std::string& text) {
    run_state r;
    std::string problem;
    if (!parse_state(text, r, problem)) {
        FUZZ_CHECK(!problem.empty(), "a state refused without a problem");
        FUZZ_CHECK(r.task.empty() || plain_task_name(r.task),
                   "a refused state keeps the task " + r.task);
        return;
    }
    FUZZ_CHECK(plain_task_name(r.task), "a state accepted with the task " + r.task);
    std::vector<std::string> programs;
    for (const program_state& p : r.programs) programs.push_back(p.program);
    check_programs(programs, "state");
    // What the server writes of it reads back the same.
    const std::string written = state_text(r);
    run_state back;
    FUZZ_CHECK(parse_state(written, back, problem), "the state written is refused: " + problem);
    FUZZ_CHECK(state_text(back) == written, "the state written reads back otherwise: " + written);
}

void check_order(const std::string& text) {
    page_order order;
    page_problem problem;
    const bool accepted = read_page_order(text, serve_program_names(), order, problem);
    // The check while the order is typed names a problem exactly when the order is refused.
    const std::vector<page_problem> named = check_page_order(text, serve_program_names());
    FUZZ_CHECK(named.empty() == accepted,
               std::to_string(named.size()) + " problems named of an order " +
                   (accepted ? "accepted" : "refused: " + problem_text(problem)));
    if (!accepted) {
        FUZZ_CHECK(!problem.what.empty() && !problem_text(problem).empty(),
                   "an order refused without a reason");
        FUZZ_CHECK(problem.row >= 0 && static_cast<size_t>(problem.row) <= page_max_rows,
                   "an order refused at row " + std::to_string(problem.row));
        return;
    }
    check_programs(order.programs, "order");
    FUZZ_CHECK(order.task.name == "order" && plain_task_name(order.task.name),
               "the order's task is named " + order.task.name);
    FUZZ_CHECK(order.title.size() <= 200, "a title of " + std::to_string(order.title.size()));
    for (const char c : order.title)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127, "a control byte in the title");
    task_file t;
    const read_result r =
        read_task_file(input_file(reinterpret_cast<const uint8_t*>(order.task.text.data()),
                                  order.task.text.size()),
                       t);
    FUZZ_CHECK(r.status == read_status::ok,
               "the solvers refuse the order's task: " + r.problem + "\n" + order.task.text);
    FUZZ_CHECK(t.seconds == order.settings.seconds && t.cut_loss == order.cut_loss &&
                   t.gd_cut == order.threshold,
               "the order's task has another header: " + order.task.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_state(text);
    check_order(text);
    return 0;
}
