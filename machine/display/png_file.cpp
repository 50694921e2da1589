// SPDX-License-Identifier: MIT
#include "display/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace machine::display {
namespace {

// Writes an image as a PNG through libpng. The file belongs to a unique_ptr with this closer,
// while libpng's structs are freed by hand on each way out.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool write_png(const std::string& path, const Image& image, std::string* error) {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
    if (!out) {
        *error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // Also right when png itself is null: libpng then has nothing to free.
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory for " + path;
        return false;
    }
    // libpng reports its errors by longjmp; nothing with a destructor is
    // created between here and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot write " + path;
        return false;
    }
    png_init_io(png, out.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, &image.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last bytes may still sit in the stdio buffer. Flushing here reveals a full disk, since
    // the closer ignores what fclose returns.
    if (std::fflush(out.get()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace machine::display
