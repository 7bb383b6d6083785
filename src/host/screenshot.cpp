/*
 * Writes and reads 8-bit paletted PNG pictures through libpng, and claims unused numbered file
 * names for new ones. The public functions own the buffers and convert between the game's 6-bit
 * palette and PNG's 8-bit colours, while the inner helpers hold the setjmp calls. When libpng
 * fails, the error callback stores its message in one static buffer and jumps back to the helper,
 * which frees libpng's structures and returns false. Reading and writing share that buffer, so the
 * caller copies the text out before another failure replaces it.
 */
#include "host/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>


namespace starwake::host {

namespace {

// libpng reports errors by calling back; the message is kept here and the
// writer jumps back out of libpng.
char pngErrorText[256];

// libpng requires that an error handler never return. The text is copied before the jump, cut to
// 255 characters if longer, since the message may lie in a buffer of the libpng call being
// abandoned.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    std::snprintf(pngErrorText, sizeof pngErrorText, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; with a null handler libpng would print them on standard error.
void pngWarning(png_structp, png_const_charp) {}

// The VGA DAC's 6-bit channels widened to 8 bits: 63 becomes 255, 0 stays 0.
uint8_t widen(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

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
    // A null info is tested first, so setjmp runs only when both structures exist. Neither pointer
    // changes after it, so both still hold good values when an error jumps back here.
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
    // Rows are packed without padding: row y starts at y * width.
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The bytes of a PNG file being read, handed to libpng piece by piece.
struct pngsource {
    const uint8_t* data;
    std::size_t size;
    // Never exceeds size, which keeps the subtraction in readFromSource from wrapping.
    std::size_t at;
};

void readFromSource(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<pngsource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when enough bytes remain.
    if (count > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

constexpr int PAGE_WIDTH = 320;
constexpr int PAGE_HEIGHT = 240;

// As writeImage: no object with a destructor lives where setjmp returns.
bool readImage(pngsource* source, uint8_t* pixels, png_color* colours, int* colourCount) {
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
    // Limits what libpng allocates for a single chunk to 1,048,576 bytes.
    png_set_chunk_malloc_max(png, 1 << 20);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    png_colorp palette = nullptr;
    int count = 0;
    // The user limits stop only larger pictures. A smaller one must be refused here, because the
    // loop below fills exactly 240 rows of 320 bytes.
    if (width != PAGE_WIDTH || height != PAGE_HEIGHT) png_error(png, "not a page of 320 x 240");
    // With this format a row is one byte per pixel and comes in a single pass, which the row loop
    // relies on.
    if (colourType != PNG_COLOR_TYPE_PALETTE || depth != 8 || interlace != PNG_INTERLACE_NONE) {
        png_error(png, "not an 8-bit paletted picture");
    }
    if (png_get_PLTE(png, info, &palette, &count) == 0) png_error(png, "no palette");
    *colourCount = count;
    // The palette belongs to libpng and goes when the read structure is destroyed, hence the copy.
    std::memcpy(colours, palette, static_cast<std::size_t>(count) * sizeof(png_color));
    for (int y = 0; y < PAGE_HEIGHT; ++y) {
        png_read_row(png, pixels + static_cast<std::size_t>(y) * PAGE_WIDTH, nullptr);
    }
    // Reads on to the end of the file, so a picture cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

// Decodes into a page of its own first, so the caller's pixels and palette stay untouched on
// failure. Palette entries the file lacks come out as black.
bool readPalettedPng(const uint8_t* data, std::size_t size, uint8_t* pixels,
                     uint8_t* palette6bit, std::string* error) {
    std::vector<uint8_t> page(static_cast<std::size_t>(PAGE_WIDTH) * PAGE_HEIGHT);
    png_color colours[256] = {};
    int count = 0;
    pngsource source{data, size, 0};
    if (!readImage(&source, page.data(), colours, &count)) {
        if (error != nullptr) *error = pngErrorText;
        return false;
    }
    std::memcpy(pixels, page.data(), page.size());
    // The writer widened 6-bit channels into 8 bits; the top six bits are
    // the game's value again.
    for (int i = 0; i < 256; ++i) {
        // A 6-bit 33 was widened to 134 (132 from the shift up, 2 from its top bits), and 134 >> 2
        // is 33 again.
        palette6bit[3 * i] = static_cast<uint8_t>(colours[i].red >> 2);
        palette6bit[3 * i + 1] = static_cast<uint8_t>(colours[i].green >> 2);
        palette6bit[3 * i + 2] = static_cast<uint8_t>(colours[i].blue >> 2);
    }
    return true;
}

bool writePalettedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                      const uint8_t* palette6bit, std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error != nullptr) *error = "empty image";
        return false;
    }
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].red = widen(palette6bit[3 * i]);
        colours[i].green = widen(palette6bit[3 * i + 1]);
        colours[i].blue = widen(palette6bit[3 * i + 2]);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error != nullptr) *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeImage(file, pixels, width, height, colours);
    std::string why = ok ? std::string() : std::string(pngErrorText);
    // Output is buffered, so a full disk may show only at the flush. An earlier libpng message is
    // kept as the reason.
    if (std::fflush(file) != 0 || std::ferror(file) != 0) {
        if (ok) why = std::strerror(errno);
        ok = false;
    }
    // fclose stands first in the condition so that the file is closed even after a failure.
    if (std::fclose(file) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok && error != nullptr) *error = path + ": " + why;
    return ok;
}

// The returned path names an empty file that already exists, ready for writePalettedPng to open
// and fill. An empty directory means the current one; an empty result means failure.
std::string claimScreenshotName(const std::string& directory, std::string* error) {
    // Numbered names, skipping every one that exists; the file is created
    // exclusively so that no earlier picture is ever overwritten.
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "starwake-%04d.png", n);
        const std::string path = directory.empty() ? std::string(name) : directory + "/" + name;
        // O_EXCL makes the test and the creation one step, so two processes cannot claim the same
        // number.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; a missing directory, for example, would fail
        // the same way every time.
        if (errno != EEXIST) {
            if (error != nullptr) *error = path + ": " + std::strerror(errno);
            return std::string();
        }
    }
    if (error != nullptr) *error = "every name from starwake-0001.png to starwake-9999.png is taken";
    return std::string();
}

}  // namespace starwake::host
