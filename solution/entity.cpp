// The process-wide solution state: the template, the population and the unlimited-stock table,
// all empty until the task file is read and the population is built.
#include "instance/instance.h"
#include "solution/solution.h"

entity e;
std::vector<std::unique_ptr<entity>> pop;
std::map<int, std::pair<int, int>> inf_stock;

int unplaced_items(const entity& en) {
    const int placed = decode(en.stock, en.items, cut_loss, [](const piece&) { return true; });
    return static_cast<int>(en.items.size()) - placed;
}
