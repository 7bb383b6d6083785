// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/window/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/system/file_writer.h"

namespace starwake::host {

namespace {

// libpng reports errors by calling back; the message is kept here and the
// writer jumps back out of libpng.
char pngErrorText[256];
// Stays 0 when libpng gave up for a reason of its own; writeTemporary then reports pngErrorText
// instead.
int pngErrno = 0;  // the cause of a failed write inside libpng

// libpng requires that an error handler never returns. The jump lands at the setjmp in writeImage
// or readImage, which frees the libpng structures and returns false. errno is saved first, before
// another call can change it.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    pngErrno = errno;
    std::snprintf(pngErrorText, sizeof pngErrorText, "%s", message);
    png_longjmp(png, 1);
}

// Given to libpng so that its default handler does not print warnings on standard error.
void pngWarning(png_structp, png_const_charp) {}

// Everything libpng touches lives outside the function that calls setjmp, so
// that the jump back skips no destructors.
bool writeImage(std::FILE* file, const uint8_t* pixels, int width, int height,
                const png_color* colours) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) {
        std::snprintf(pngErrorText, sizeof pngErrorText, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Both failures share one way out: info is null when its allocation failed, and setjmp returns
    // nonzero when pngError jumps back. The test must precede any libpng call that can fail, since
    // those jump here. png and info are not changed after setjmp, so their values still hold after
    // a jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are packed one byte per pixel with no padding: at width 320, row 2 starts at byte
        // 640.
        png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The bytes of a PNG file being read, handed to libpng piece by piece.
struct PngSource {
    const uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// Keeps at no greater than size, so the subtraction cannot wrap, whereas at + count could. With
// size 100 and at 96, a request for 8 bytes finds 4 left and ends in png_error, which does not
// return, so nothing is copied.
void readFromSource(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

constexpr int PAGE_WIDTH = 320;
constexpr int PAGE_HEIGHT = 240;

// As writeImage: no object with a destructor lives where setjmp returns.
bool readImage(PngSource* source, uint8_t* pixels, png_color* colours, int* colourCount) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) {
        std::snprintf(pngErrorText, sizeof pngErrorText, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, source, readFromSource);
    // Only a page is ever read: refuse anything larger before decoding it.
    png_set_user_limits(png, PAGE_WIDTH, PAGE_HEIGHT);
    // Caps what libpng may allocate for one chunk at 1 MiB, so a small file cannot ask for a huge
    // buffer.
    png_set_chunk_malloc_max(png, 1 << 20);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    png_colorp palette = nullptr;
    int count = 0;
    // The user limits stop only larger pictures; a smaller one gets this far and would leave part
    // of the page unfilled.
    if (width != PAGE_WIDTH || height != PAGE_HEIGHT) png_error(png, "not a page of 320 x 240");
    // With these three settled, each row is exactly PAGE_WIDTH bytes, one palette index per pixel,
    // and the rows arrive in order in a single pass. Otherwise the row loop below would need
    // transformations or several passes.
    if (colourType != PNG_COLOR_TYPE_PALETTE || depth != 8 || interlace != PNG_INTERLACE_NONE) {
        png_error(png, "not an 8-bit paletted picture");
    }
    if (png_get_PLTE(png, info, &palette, &count) == 0) png_error(png, "no palette");
    *colourCount = count;
    // The palette belongs to info and goes when the read structure is destroyed, so it is copied
    // out here. A count below 256 leaves the caller's remaining entries as they were.
    std::memcpy(colours, palette, static_cast<std::size_t>(count) * sizeof(png_color));
    for (int y = 0; y < PAGE_HEIGHT; ++y) {
        png_read_row(png, pixels + static_cast<std::size_t>(y) * PAGE_WIDTH, nullptr);
    }
    // Reads on to the end of the file, so damage after the last row still makes the read fail.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::string describe(const std::string& path, const std::string& why) { return path + ": " + why; }

// Writes the picture into a new temporary file in directory; on failure
// nothing is left behind.
bool writeTemporary(const std::string& directory, const uint8_t* pixels, int width, int height,
                    const uint8_t* palette, std::string* temporary, std::string* error) {
    if (width <= 0 || height <= 0) {
        *error = "empty image";
        return false;
    }
    png_color colours[256];
    // The palette is 256 packed triples of red, green and blue: colour 5 lies at bytes 15 to 17.
    for (int i = 0; i < 256; ++i) {
        colours[i].red = palette[3 * i];
        colours[i].green = palette[3 * i + 1];
        colours[i].blue = palette[3 * i + 2];
    }
    const int fd = createTemporary(directory, temporary, error);
    if (fd < 0) return false;
    // From here the stream owns fd and fclose closes it; only when fdopen fails must fd be closed
    // directly.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        *error = describe(*temporary, std::strerror(errno));
        ::close(fd);
        ::unlink(temporary->c_str());
        return false;
    }
    // Both are cleared so that a nonzero pngErrno after a failure comes from this write and not
    // from an earlier call.
    errno = 0;
    pngErrno = 0;
    bool ok = writeImage(file, pixels, width, height, colours);
    // The system's reason, such as a full disk, is preferred because it says more than libpng's
    // own message for a failed write.
    std::string why = ok         ? std::string()
                      : pngErrno ? std::string(std::strerror(pngErrno))
                                 : std::string(pngErrorText);
    // Buffered bytes may reach the disk only now, so a picture libpng finished can still fail
    // here. The first failure's reason is kept: why changes only while ok is true.
    if (std::fflush(file) != 0 || std::ferror(file) != 0) {
        if (ok) why = std::strerror(errno);
        ok = false;
    }
    // fclose stands first in the condition so that the stream is closed even after an earlier
    // failure.
    if (std::fclose(file) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        *error = why;
        ::unlink(temporary->c_str());
    }
    return ok;
}

}  // namespace

// Decodes into a page of its own and copies out only on success, so a file that fails halfway
// leaves the caller's pixels and palette untouched. pixels must hold 320 x 240 bytes and palette
// 768.
bool readPalettedPng(const uint8_t* data, std::size_t size, uint8_t* pixels, uint8_t* palette,
                     std::string* error) {
    std::vector<uint8_t> page(static_cast<std::size_t>(PAGE_WIDTH) * PAGE_HEIGHT);
    // Zeroed so that a file with fewer than 256 colours gives black for the rest.
    png_color colours[256] = {};
    int count = 0;
    PngSource source{data, size, 0};
    if (!readImage(&source, page.data(), colours, &count)) {
        if (error != nullptr) *error = pngErrorText;
        return false;
    }
    std::memcpy(pixels, page.data(), page.size());
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = colours[i].red;
        palette[3 * i + 1] = colours[i].green;
        palette[3 * i + 2] = colours[i].blue;
    }
    return true;
}

// The picture is written in full to a temporary file in the target's own directory, then renamed
// over path. The rename stays within one file system and replaces the old file in one step, so a
// failed write leaves the old picture whole. An empty why means no objection so far.
bool writePalettedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                      const uint8_t* palette, std::string* error) {
    std::string why = replaceRefusal(path);
    std::string temporary;
    if (why.empty() &&
        writeTemporary(directoryOf(path), pixels, width, height, palette, &temporary, &why)) {
        // Looked at again just before the rename: what is not a regular file
        // is never replaced.
        why = replaceRefusal(path);
        if (why.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) {
            why = std::strerror(errno);
        }
        if (why.empty()) return true;
        ::unlink(temporary.c_str());
    }
    if (error != nullptr) *error = describe(path, why);
    return false;
}

// Returns the path written, or an empty string on failure. The temporary file is made once and
// only the name is retried, so a taken number costs no second encoding.
std::string writeNumberedScreenshot(const std::string& directory, const uint8_t* pixels, int width,
                                    int height, const uint8_t* palette, std::string* error) {
    const std::string dir = directory.empty() ? std::string(".") : directory;
    std::string temporary, why;
    if (!writeTemporary(dir, pixels, width, height, palette, &temporary, &why)) {
        if (error != nullptr) {
            *error = describe(directory.empty() ? "the current directory" : directory, why);
        }
        return std::string();
    }
    // The whole picture is moved to the first free number; a name that
    // exists, whatever it is, is never replaced.
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "starwake-%04d.png", n);
        // With directory "shots" and n 7 this gives shots/starwake-0007.png; with no directory,
        // the bare name.
        std::string path = directory.empty() ? std::string(name) : directory + "/" + name;
        int result =
            ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        // After a failed link, errno is the link's own, so the EEXIST test below serves both ways
        // of claiming a name. A link that succeeds leaves two names for the file, and the
        // temporary one is removed.
        if (result != 0 && errno == EINVAL) {
            // A file system without exclusive renames: a hard link is just
            // as exclusive.
            result = ::link(temporary.c_str(), path.c_str());
            if (result == 0) ::unlink(temporary.c_str());
        }
        if (result == 0) return path;
        // Only a taken name is worth trying the next number for; other errors, such as a directory
        // without write permission, end the search.
        if (errno != EEXIST) {
            if (error != nullptr) *error = describe(path, std::strerror(errno));
            ::unlink(temporary.c_str());
            return std::string();
        }
    }
    ::unlink(temporary.c_str());
    if (error != nullptr)
        *error = "every name from starwake-0001.png to starwake-9999.png is taken";
    return std::string();
}

// Lets a caller learn of an unusable path before there is a picture to write. The reason goes
// through a local string because error may be null.
bool checkScreenshotTarget(const std::string& path, std::string* error) {
    std::string why;
    if (checkReplaceable(path, &why)) return true;
    if (error != nullptr) *error = why;
    return false;
}

}  // namespace starwake::host
