// Appends the cutting plan of the best entity to the result file; main calls it once, at the
// end of the run. The block goes out in one append so that runs sharing a file never interleave.
#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>

#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"

std::string result_path() {
    return std::string(rjesenja_folder) + al_name + "_" + task_name + ".out";
}

void append_number(std::string& out, int x, char after) {
    char buf[16];
    char* const end = std::to_chars(buf, buf + sizeof buf - 1, x).ptr;
    *end = after;
    out.append(buf, end + 1);
}

std::string format_plan(const entity& en) {
    std::string block = "##########";
    decode(en.stock, en.items, cut_loss, [&](const piece& p) {
        if (p.skipped()) return true;
        block += '\n';
        append_number(block, en.stock[p.pos], '\t');
        for (int k = p.first; k < p.end; ++k) append_number(block, en.items[k], '+');
        return true;
    });
    block += "\n";
    return block;
}

bool append_block(const std::string& path, const std::string& block) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < block.size();) {
        const ssize_t n = write(fd, block.data() + done, block.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;  // a full disk, a broken device: the plan did not reach the file
        }
    }
    if (close(fd) != 0) ok = false;
    return ok;
}

bool write_result() {
    assert(!pop.empty());
    return append_block(result_path(), format_plan(*pop.front()));
}
