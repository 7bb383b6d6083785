// The one reader of outside files on arbitrary bytes, with small limits: the
// lines it hands out join back into the text, the last one is cut exactly
// when the text does not end with a line end, and a line or a text over its
// limit is refused, never read past.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/file_reader.h"

using namespace starwake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the limits.
    const std::size_t lineMax = 1 + data[0] % 64;
    const uint64_t sizeMax = 1 + data[1] * 16u;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    FileReader in;
    if (!in.openText(text, sizeMax, lineMax)) {
        if (text.size() <= sizeMax || !in.refused()) std::abort();
        return 0;
    }
    std::string joined;
    std::string line;
    bool cut = false;
    for (;;) {
        const FileReader::Line got = in.nextLine(&line);
        if (got == FileReader::Line::end) break;
        if (got == FileReader::Line::failed) {
            // Only a line too long can fail here (the size was checked).
            const std::size_t next = text.find('\n', joined.size());
            const std::size_t length =
                (next == std::string::npos ? text.size() : next) - joined.size();
            if (length <= lineMax) std::abort();
            return 0;
        }
        if (cut || line.size() > lineMax || line.find('\n') != std::string::npos) std::abort();
        joined += line;
        if (got == FileReader::Line::whole) joined += '\n';
        cut = got == FileReader::Line::cut;
    }
    if (joined != text || cut != (!text.empty() && text.back() != '\n')) std::abort();
    // Read again from the start, whole: the same text.
    std::string again;
    if (!in.rewind() || !in.readAll(&again) || again != text) std::abort();
    return 0;
}
