// The one way a file from outside is read: option files, the keys file,
// config.tel, the host's settings and bindings, and demos. Only a regular
// file is read (a device such as /dev/zero never ends, a pipe would wait for
// a writer, a directory holds no text), never more than a limit fit for its
// kind, and line by line, so that no file is ever held whole unless the
// caller asks for a small one whole. The same reader takes text held in
// memory, so that tests and fuzzers go through exactly what a file does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace starwake {

class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens path without waiting (a pipe would wait for a writer) and keeps
    // it only when it is a regular file of at most sizeMax bytes. False with
    // why() saying what it is ("it is a directory", "it is a named pipe
    // (FIFO)", "it is larger than N bytes", or the system's reason);
    // missing() tells a file that is not there from one that cannot be read.
    bool open(const std::string& path, uint64_t sizeMax, std::size_t lineMax);
    // Reads text held in memory as if it were such a file.
    bool openText(std::string_view text, uint64_t sizeMax, std::size_t lineMax);

    enum class Line {
        whole,  // a line ended by a newline
        cut,    // the last line, ended by the end of the file and not by a newline
        end,    // nothing more
        failed  // a read error, a line longer than lineMax, a file grown past sizeMax
    };
    // The next line without its newline (a carriage return before it is
    // kept: a format may or may not take one).
    Line nextLine(std::string* line);
    // The whole rest as one text (the limit keeps it small); false on a
    // failure, as nextLine.
    bool readAll(std::string* text);
    // Back to the start of the same file (a renamed or replaced file is
    // still the one opened).
    bool rewind();

    bool missing() const { return missing_; }
    // The file is there but is no file to read: not a regular file, or too
    // large (as opposed to one that could not be opened at all).
    bool refused() const { return refused_; }
    const std::string& why() const { return why_; }
    // The lines handed out so far (a failed line is the one after them).
    int lineNumber() const { return lineNumber_; }

private:
    bool fill();
    bool fail(const std::string& why);

    int fd_ = -1;
    std::string_view memory_;
    bool fromMemory_ = false;
    uint64_t sizeMax_ = 0;
    std::size_t lineMax_ = 0;
    uint64_t taken_ = 0;  // bytes read from the start
    std::string buffer_;
    std::size_t at_ = 0;  // of buffer_
    bool ended_ = false;
    bool missing_ = false;
    bool refused_ = false;
    int lineNumber_ = 0;
    std::string why_;
};

// "it is a directory", "it is a named pipe (FIFO)", ... for a file mode that
// is not a regular file.
std::string notRegularReason(unsigned mode);

}  // namespace starwake
