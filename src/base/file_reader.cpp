/*
 * Reads a regular file, or text already in memory, line by line within a total size limit and a
 * line length limit. Opening sets the limits and the source, which must come before any reading.
 * Each request for a line searches the buffer first and refills it in chunks only when no newline
 * is there. Failures in opening and reading go through one helper that records the reason, and a
 * non-empty reason is what later tells a failure from a plain end.
 */
#include "base/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace starwake {

namespace {

constexpr std::size_t CHUNK = 65536;

std::string sizeText(uint64_t bytes) {
    // The lower bound keeps 0 from reading as "0 MiB". Only exact multiples are shortened: 1048576
    // gives "1 MiB", 1572864 stays "1572864 bytes".
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string notRegularReason(unsigned mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is not a regular file but a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "it is not a regular file but a character device";
    if (S_ISBLK(mode)) return "it is not a regular file but a block device";
    if (S_ISSOCK(mode)) return "it is not a regular file but a socket";
    if (S_ISLNK(mode)) return "it is a symbolic link";
    return "it is not a regular file";
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

// Returns false so that callers can fail and return in one statement. The descriptor is closed
// here and set to -1, so the destructor does not close it again.
bool FileReader::fail(const std::string& why) {
    why_ = why;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ended_ = true;
    return false;
}

bool FileReader::open(const std::string& path, uint64_t sizeMax, std::size_t lineMax) {
    sizeMax_ = sizeMax;
    lineMax_ = lineMax;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        missing_ = errno == ENOENT;
        return fail(std::strerror(errno));
    }
    fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    // Set ahead of the two checks so that either early return leaves it true; it is cleared once
    // both pass.
    refused_ = true;
    if (!S_ISREG(st.st_mode)) return fail(notRegularReason(st.st_mode));
    if (static_cast<uint64_t>(st.st_size) > sizeMax) {
        return fail("it is larger than " + sizeText(sizeMax));
    }
    refused_ = false;
    // A regular file never waits; reads simply block as usual from here.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool FileReader::openText(std::string_view text, uint64_t sizeMax, std::size_t lineMax) {
    sizeMax_ = sizeMax;
    lineMax_ = lineMax;
    // Only a view is kept, so the caller's text must outlive the reading.
    memory_ = text;
    fromMemory_ = true;
    if (text.size() > sizeMax) {
        refused_ = true;
        return fail("it is larger than " + sizeText(sizeMax));
    }
    return true;
}

bool FileReader::rewind() {
    if (fromMemory_) {
        // fill() cuts taken_ bytes off the front of the view, so stepping back by as many restores
        // the whole text.
        memory_ = std::string_view(memory_.data() - taken_, memory_.size() + taken_);
    } else if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        return false;
    }
    taken_ = 0;
    buffer_.clear();
    at_ = 0;
    ended_ = false;
    lineNumber_ = 0;
    why_.clear();
    return true;
}

// More bytes into the buffer; false at the end of the file or on a failure
// (why_ set).
bool FileReader::fill() {
    if (ended_) return false;
    // Drops the lines already handed out, so the buffer holds little more than one unfinished line
    // and one chunk.
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    std::size_t got = 0;
    if (fromMemory_) {
        got = memory_.size() < CHUNK ? memory_.size() : CHUNK;
        buffer_.append(memory_.substr(0, got));
        memory_.remove_prefix(got);
    } else {
        const std::size_t old = buffer_.size();
        buffer_.resize(old + CHUNK);
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data() + old, CHUNK);
        } while (n < 0 && errno == EINTR);
        buffer_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0) return fail(std::strerror(errno));
        got = static_cast<std::size_t>(n);
    }
    if (got == 0) {
        ended_ = true;
        return false;
    }
    taken_ += got;
    // A file that grows while it is read is read only to its limit.
    if (taken_ > sizeMax_) return fail("it is larger than " + sizeText(sizeMax_));
    return true;
}

FileReader::Line FileReader::nextLine(std::string* line) {
    std::size_t searched = at_;
    for (;;) {
        const std::size_t newline = buffer_.find('\n', searched);
        // With lineMax_ 4, "abcd" and its newline pass (4 <= 4); "abcde" falls through to the
        // length check below and fails.
        if (newline != std::string::npos && newline - at_ <= lineMax_) {
            line->assign(buffer_, at_, newline - at_);
            at_ = newline + 1;
            ++lineNumber_;
            return Line::whole;
        }
        if (buffer_.size() - at_ > lineMax_) {
            fail("the line is longer than " + std::to_string(lineMax_) + " characters");
            return Line::failed;
        }
        // The unread bytes hold no newline, so the next search starts after them instead of
        // scanning a long line again.
        searched = buffer_.size() - at_;
        if (!fill()) {
            if (!why_.empty()) return Line::failed;
            if (at_ == buffer_.size()) return Line::end;
            line->assign(buffer_, at_, std::string::npos);
            at_ = buffer_.size();
            ++lineNumber_;
            return Line::cut;
        }
        searched += at_;  // fill moved the unread bytes to the front
    }
}

bool FileReader::readAll(std::string* text) {
    text->clear();
    for (;;) {
        std::string line;
        switch (nextLine(&line)) {
            case Line::whole:
                *text += line;
                *text += '\n';
                break;
            // No newline is added here, so the text matches the source byte for byte.
            case Line::cut: *text += line; return true;
            case Line::end: return true;
            case Line::failed: return false;
        }
    }
}

}  // namespace starwake
