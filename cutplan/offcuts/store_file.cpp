// The store's file: read whole, changed only under an exclusive lock and written under a
// temporary name renamed over it, so that a reader sees the old store or the new one, never half
// of one, and a damaged file is refused and left as it is.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cutplan/offcuts/offcuts.h"
#include "cutplan/output/output.h"

bool load_offcut_store(const std::string& path, offcut_store& store, file_error& err) {
    store.rows.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return true;  // no offcut kept yet
    std::string text;
    errno = 0;
    if (!read_whole_file(path, text)) {
        err = {0, std::string("cannot be read") + (errno ? ": " + std::string(std::strerror(errno))
                                                         : "")};
        return false;
    }
    if (!read_offcut_store(text, store, err)) {
        err.what += " (the store is left as it is: mend or remove the file)";
        return false;
    }
    return true;
}

bool update_offcut_store(const std::string& path,
                         const std::function<bool(offcut_store&, std::string&)>& change,
                         std::string& reason) {
    const std::string lock_path = path + ".lock";
    const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = lock_path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        reason = lock_path + ": cannot be locked: " + std::strerror(errno);
        close(fd);
        return false;
    }
    offcut_store store;
    file_error err;
    bool ok = load_offcut_store(path, store, err);
    if (!ok) {
        reason = path + (err.line > 0 ? ":" + std::to_string(err.line) : "") + ": " + err.what;
    } else {
        ok = change(store, reason);
        std::string why;
        if (ok && !write_file_atomically(path, offcut_store_text(store), why)) {
            reason = path + ": cannot be written: " + why;
            ok = false;
        }
    }
    flock(fd, LOCK_UN);
    close(fd);
    return ok;
}
