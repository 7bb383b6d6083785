/*
 * Builds a new file under a temporary name and renames it over the target, so a reader of the path
 * finds either the old contents or the new file. FileWriter collects bytes in memory with add,
 * moves them to the descriptor with flush, and renames in putInPlace or finish. The first failure
 * sticks: until the next begin, flush fails and add drops its bytes. openLogFile works
 * differently, opening and emptying the target itself.
 */
#include "host/system/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_reader.h"

namespace starwake::host {

// lstat looks at a link itself, not at what it points to. A failed lstat counts as no refusal, so
// a missing directory is reported by the open or rename that follows.
std::string replaceRefusal(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link (not followed, not replaced)";
    return notRegularReason(st.st_mode);
}

// "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".". The temporary has to share
// the target's directory because rename cannot cross file systems.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int createTemporary(const std::string& directory, std::string* path, std::string* why) {
    // Shared by every call, so that names made by one process differ even within the same clock
    // reading.
    static unsigned counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[80];
        std::snprintf(name, sizeof name, ".starwake-%ld-%u-%lx.tmp", static_cast<long>(::getpid()),
                      ++counter,
                      static_cast<unsigned long>(now.tv_nsec) * 2654435761ul +
                          static_cast<unsigned long>(attempt));
        const std::string candidate = directory + "/" + name;
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        // Only a name already taken is worth another try; a missing directory or a denied
        // permission would fail the same way each time.
        if (errno != EEXIST) {
            *why = std::strerror(errno);
            return -1;
        }
    }
    *why = "no temporary file could be created";
    return -1;
}

bool checkReplaceable(const std::string& path, std::string* why) {
    std::string refusal = replaceRefusal(path);
    if (refusal.empty()) {
        std::string temporary;
        const int fd = createTemporary(directoryOf(path), &temporary, &refusal);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return true;
        }
    }
    *why = refusal;
    return false;
}

// Keeps the first cause, as later failures usually follow from it. It returns false so that
// callers can fail and return in one expression.
bool FileWriter::fail(const std::string& why) {
    if (!failed_) why_ = why;
    failed_ = true;
    buffer_.clear();
    return false;
}

bool FileWriter::begin(const std::string& path) {
    // A writer used again first drops its unfinished temporary.
    abandon();
    path_ = path;
    failed_ = false;
    inPlace_ = false;
    written_ = 0;
    why_.clear();
    const std::string refusal = replaceRefusal(path);
    if (!refusal.empty()) return fail(refusal);
    std::string why;
    fd_ = createTemporary(directoryOf(path), &temporary_, &why);
    if (fd_ < 0) return fail(why);
    return true;
}

void FileWriter::add(std::string_view bytes) {
    if (fd_ >= 0 && !failed_) buffer_.append(bytes);
}

bool FileWriter::flush() {
    if (failed_ || fd_ < 0) return false;
    std::size_t at = 0;
    while (at < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
        if (n < 0 && errno == EINTR) continue;
        // A short write is tried again for the rest, which then says why it
        // cannot go on (a full disk, the file size limit).
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is given as the cause.
            const int cause = n < 0 ? errno : ENOSPC;
            buffer_.erase(0, at);
            return fail(std::strerror(cause));
        }
        at += static_cast<std::size_t>(n);
        written_ += static_cast<unsigned long long>(n);
    }
    buffer_.clear();
    return true;
}

bool FileWriter::putInPlace() {
    if (!flush()) return false;
    // The descriptor follows the file through the rename, so later flushes still reach it and no
    // second rename is needed.
    if (inPlace_) return true;
    const std::string refusal = replaceRefusal(path_);
    if (!refusal.empty()) return fail(refusal);
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(std::strerror(errno));
    inPlace_ = true;
    return true;
}

bool FileWriter::finish() {
    if (fd_ < 0) return false;
    // Syncing comes before a first rename, so the name does not point at contents still unwritten.
    // EINVAL means the file cannot be synced and is accepted.
    bool ok = flush() && (::fsync(fd_) == 0 || errno == EINVAL || fail(std::strerror(errno)));
    if (ok) ok = putInPlace();
    if (::close(fd_) != 0 && ok) ok = fail(std::strerror(errno));
    fd_ = -1;
    // After the rename the temporary name is no longer this writer's, so even a failed close
    // leaves the file in place.
    if (!inPlace_) ::unlink(temporary_.c_str());
    return ok;
}

void FileWriter::abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!inPlace_) ::unlink(temporary_.c_str());
    buffer_.clear();
}

std::FILE* openLogFile(const std::string& path, std::string* why) {
    const std::string refusal = replaceRefusal(path);
    if (!refusal.empty()) {
        *why = refusal;
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting on a pipe that appeared since the check. O_TRUNC is
    // left out because the file is emptied only once fstat has shown it to be regular.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        *why = errno == ELOOP ? "it is a symbolic link (not followed, not replaced)"
                              : std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = notRegularReason(st.st_mode);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

bool writeWholeFile(const std::string& path, std::string_view text, std::string* why) {
    FileWriter writer;
    if (writer.begin(path)) {
        writer.add(text);
        if (writer.finish()) return true;
    }
    *why = writer.why();
    return false;
}

}  // namespace starwake::host
