// SPDX-License-Identifier: GPL-2.0-or-later
// The one way the game writes a file it is asked for (settings, demos,
// screenshots, the MIDI log, the sound capture): never through a symbolic
// link and never over anything that is not a regular file. The bytes go into
// a new file made exclusively beside the target (a link or a file planted
// under that name is never written through), which then takes the target's
// place by a rename. A failed write is reported with its cause and leaves
// the old file as it was.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace starwake::host {

// The exit status when a file that was asked for (a --screenshot, the
// demo being recorded) could not be written (the cause is on standard
// error); every other end of a game keeps its own status.
constexpr int FILE_NOT_WRITTEN_STATUS = 3;

// Why path may not be replaced: "" when it does not exist or is a regular
// file; "it is a symbolic link (not followed, not replaced)", "it is a
// directory", "it is not a regular file but a named pipe (FIFO)", ...
std::string replaceRefusal(const std::string& path);

// The directory a path's file lives in, for a new file beside it.
std::string directoryOf(const std::string& path);

// Creates a new file in directory that cannot have existed before (created
// exclusively, named .starwake-*.tmp). Returns the descriptor and sets
// *path, or -1 with why set.
int createTemporary(const std::string& directory, std::string* path, std::string* why);

// Takes away the temporary files (.starwake-*.tmp) in directory that a
// program which died while writing them left behind (a recording killed
// in its first second): files of this user's whose maker is gone and which
// nobody holds open. Every FileWriter does it as it begins.
void removeStaleTemporaries(const std::string& directory);

// Whether a file could be written to path later: path is a regular file or
// nothing, and a new file can be made beside it. Sets why to the cause.
bool checkReplaceable(const std::string& path, std::string* why);

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter() { abandon(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Starts a new file that is to take path's place; false with why() when
    // path may not be replaced or nothing can be made beside it.
    bool begin(const std::string& path);
    // Bytes for the file; they reach it at the next flush.
    void add(std::string_view bytes);
    std::size_t pending() const { return buffer_.size(); }
    // Writes what was added; false (now and at every later call) once a
    // write failed or fell short, why() giving the cause.
    bool flush();
    // Flushes, then puts the file in path's place (once; later bytes go on
    // into it there). Looked at again just before: what is not a regular
    // file is never replaced.
    bool putInPlace();
    // Flushes, puts the file in place, makes it durable and closes it.
    bool finish();
    // Stops: a file not yet in place is removed; one in place stays as far
    // as it was written.
    void abandon();

    bool failed() const { return failed_; }
    bool inPlace() const { return inPlace_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }
    // The bytes written so far.
    unsigned long long written() const { return written_; }

private:
    bool fail(const std::string& why);

    int fd_ = -1;
    std::string path_;
    std::string temporary_;
    std::string buffer_;
    bool inPlace_ = false;
    bool failed_ = false;
    unsigned long long written_ = 0;
    std::string why_;
};

// A log written as the game goes (the MIDI log, the sound capture), opened
// for writing in place: never through a link, never a device, a pipe or a
// directory; a regular file there is emptied. nullptr with why set.
std::FILE* openLogFile(const std::string& path, std::string* why);

// The whole text into path, through a FileWriter; false with the cause.
bool writeWholeFile(const std::string& path, std::string_view text, std::string* why);

}  // namespace starwake::host
