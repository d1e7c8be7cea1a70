// Appends the cutting plan of the best entity to the result file; main calls it once, at the
// end of the run. The block goes out whole or not at all, under a lock on the file, so that runs
// sharing a file never interleave and a failed write leaves the file as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    // Another program appending to the same file waits here, so that the cut below never takes
    // its block. A file system without locks still gets the block and the cut.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat before {};
    const bool noted = fstat(fd, &before) == 0;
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
    // Half a block would spoil the file for every later reader: the file goes back to what it
    // held, before the lock is let go (closing lets it go).
    if (!ok && noted) {
        while (ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
        }
    }
    if (close(fd) != 0) ok = false;
    return ok;
}

bool write_result() {
    assert(!pop.empty());
    return append_block(result_path(), format_plan(*pop.front()));
}
