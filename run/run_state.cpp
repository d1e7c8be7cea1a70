// The run names and the reset of every process-wide variable of the program, which tests call
// before each case so that no case sees another's task, population or parameters.
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"

const char* task_name = "";
const char* const al_name = with_local_search ? "ZELORuzLS" : "ZELOR";
const char* const algoritmi_folder = "algoritmi/";
const char* const rjesenja_folder = "rjesenja/";

void reset_state() {
    task_name = "";
    interrupted = 0;
    reset_config();
    length_clocks = 0;
    cut_loss = 0;
    gd_cut = 0;
    n_item = 0;
    n_stock = 0;
    n_inf_stock = 0;
    e = entity{};
    pop.clear();
    inf_stock.clear();
    inf_ids = unlimited_ids{};
    short_plan_items = SHORT_PLAN_ITEMS;
}
