// SPDX-License-Identifier: MIT
#include "display/gif_movie.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "display/palette.h"
#include "display/pixels.h"

namespace machine::display {
namespace {

// Black on light grey, set apart from the PC's own screen.
constexpr std::uint8_t kStatusAttribute = 0x70;

// A frame's delay is 16 bits of hundredths.
constexpr int kLongestDelay = 65535;

// Machine time counts microseconds. Adding half a unit rounds to the nearest hundredth: 14999
// gives 1, 15000 gives 2.
std::int64_t centiseconds(MachineTime t) { return (t.count() + 5000) / 10000; }

// giflib calls this for its output; UserData is the string handed to EGifOpen. Returning the full
// size reports that everything was written.
int write_out(GifFileType* gif, const GifByteType* data, int size) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    return size;
}

// Nearest palette entry by squared RGB distance. An exact match ends the search at once, and on a
// tie the lower number stays because the comparison is strict. The largest possible distance, 3 *
// 255 * 255 = 195075, is well below the starting value.
std::uint8_t colour_number(Rgb c) {
    int best = 0;
    int best_distance = 1 << 30;
    for (int i = 0; i < static_cast<int>(kVgaPalette.size()); ++i) {
        const Rgb& p = kVgaPalette[static_cast<std::size_t>(i)];
        const int dr = c.r - p.r, dg = c.g - p.g, db = c.b - p.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance == 0) return static_cast<std::uint8_t>(i);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Runs of one colour are common on a text screen, so the palette is searched only where the colour
// changes from the pixel before. The image must hold at least `rows` rows.
void append_colour_numbers(const Image& image, int rows, std::vector<std::uint8_t>& out) {
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(rows);
    Rgb last{};
    std::uint8_t last_number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Rgb c{image.rgb[i * 3], image.rgb[i * 3 + 1], image.rgb[i * 3 + 2]};
        if (i == 0 || !(c == last)) {
            last = c;
            last_number = colour_number(c);
        }
        out.push_back(last_number);
    }
}

// The status line as a row of cells: ASCII as it is, anything else as '?'.
std::array<std::uint8_t, kColumns> status_characters(const StatusFields& status) {
    std::array<std::uint8_t, kColumns> row;
    row.fill(' ');
    const std::string text = fit_status(status, kColumns);
    std::size_t x = 0;
    for (std::size_t i = 0; i < text.size() && x < row.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Skipping these keeps one character to one cell: a two-byte letter such as C3 A9 gives a
        // single '?', not two.
        if ((byte & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
        row[x++] = byte < 0x80 ? byte : '?';
    }
    return row;
}

// Goes pixel row by pixel row across all the cells, not cell by cell, so the numbers continue the
// screen's rows at the same width, kColumns * font.width.
void append_status_row(const StatusFields& status, const Font& font, std::vector<std::uint8_t>& out) {
    const std::array<std::uint8_t, kColumns> row = status_characters(status);
    const std::uint8_t ink = foreground(kStatusAttribute);
    const std::uint8_t paper = background(kStatusAttribute);
    for (int y = 0; y < font.height; ++y)
        for (std::uint8_t character : row)
            for (int x = 0; x < font.width; ++x) out.push_back(font.pixel(character, x, y) ? ink : paper);
}

// A frame's colour numbers: the screen drawn as a snapshot's picture is
// (drawn again only when it changed), then the status line.
class FrameDrawer {
public:
    // Keeps a reference, so the font must outlive the drawer.
    explicit FrameDrawer(const Font& font) : font_(font) {}

    std::vector<std::uint8_t> draw(const Still& still) {
        // The status line is left out of this comparison since it is drawn anew for each call. A
        // still that differs only there reuses the cached screen.
        if (screen_.empty() || still.cells != drawn_.cells || still.columns != drawn_.columns ||
            still.adapter != drawn_.adapter || still.graphics != drawn_.graphics) {
            screen_.clear();
            append_colour_numbers(render_pixels(still.view(), font_), kRows * font_.height, screen_);
            drawn_ = still;
        }
        // A copy, because screen_ must stay without a status line for the next call.
        std::vector<std::uint8_t> pixels = screen_;
        append_status_row(still.status, font_, pixels);
        return pixels;
    }

private:
    const Font& font_;
    // The still that screen_ was drawn from; the two change together.
    Still drawn_;
    std::vector<std::uint8_t> screen_;
};

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; one pixel when none does.
Box changed(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& now, int width, int height) {
    // The bounds start inside out, so the first differing row sets them all; bottom stays -1 when
    // no row differs.
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* a = before.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::uint8_t* b = now.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (std::equal(a, a + width, b)) continue;
        top = std::min(top, y);
        bottom = y;
        // Scanning from each end stops at the row's first and last difference, so pixels between
        // them need not be looked at.
        for (int x = 0; x < width; ++x)
            if (a[x] != b[x]) {
                left = std::min(left, x);
                break;
            }
        for (int x = width - 1; x >= 0; --x)
            if (a[x] != b[x]) {
                right = std::max(right, x);
                break;
            }
    }
    // An image needs some area even when it only carries a delay, as when gif_movie splits an
    // unchanged picture at the longest delay.
    if (bottom < 0) return {0, 0, 1, 1};
    // Both edges are inclusive, hence the + 1: differences in rows 3 to 5 give a height of 3.
    return {left, top, right - left + 1, bottom - top + 1};
}

// Closes the GIF when a writer is dropped before finish(), on the error paths; the close's own
// result is ignored there.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// Collects one GIF in memory. Call begin() once, then frame() for each picture, then finish()
// once; after a failure, error() tells why.
class GifWriter {
public:
    GifWriter(int width, int height) : width_(width), height_(height) {
        int error = 0;
        gif_.reset(EGifOpen(&bytes_, write_out, &error));
        // A constructor has no result to return, so the reason is kept here and begin() reports
        // the failure.
        if (!gif_) error_ = GifErrorString(error);
    }

    bool begin() {
        if (!gif_) return false;
        // Looping and frame delays are GIF89a extensions. The version goes out with the screen
        // descriptor, so it must be set before that.
        EGifSetGifVersion(gif_.get(), true);
        std::array<GifColorType, 16> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = {kVgaPalette[i].r, kVgaPalette[i].g, kVgaPalette[i].b};
        // giflib copies the map into its own screen descriptor, so this one can be freed on
        // return.
        std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
            GifMakeMapObject(static_cast<int>(colours.size()), colours.data()), GifFreeMapObject);
        if (!map) return failed("no memory for the colour map");
        static const GifByteType kLoop[] = {1, 0, 0};  // sub-block 1: loop for ever
        // The blocks must go out in this order, and the chain stops at the first that fails. The
        // 11 bytes are the application's name and code, followed by the 3-byte loop block.
        return ok(EGifPutScreenDesc(gif_.get(), width_, height_, 4, 0, map.get())) &&
               ok(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE)) &&
               ok(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0")) &&
               ok(EGifPutExtensionBlock(gif_.get(), 3, kLoop)) && ok(EGifPutExtensionTrailer(gif_.get()));
    }

    // `pixels` is the whole picture, `width_` to a row, and `box` the part of it to write; `delay`
    // is in hundredths and must fit 16 bits.
    bool frame(const std::vector<std::uint8_t>& pixels, const Box& box, int delay) {
        GraphicsControlBlock control{};
        // Each frame stays on the canvas and the next paints over it. Writing only the changed box
        // depends on this.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const auto size = static_cast<int>(EGifGCBToExtension(&control, extension));
        if (!ok(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, size, extension)) ||
            !ok(EGifPutImageDesc(gif_.get(), box.left, box.top, box.width, box.height, false, nullptr)))
            return false;
        // EGifPutLine takes a writable buffer, so each row is copied out of the const picture; the
        // buffer is reused between rows and frames.
        line_.resize(static_cast<std::size_t>(box.width));
        for (int y = box.top; y < box.top + box.height; ++y) {
            auto from = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width_ + box.left;
            std::copy(from, from + box.width, line_.begin());
            if (!ok(EGifPutLine(gif_.get(), line_.data(), box.width))) return false;
        }
        return true;
    }

    // Closing writes the end of the GIF, so the bytes are complete only after it. release() gives
    // up ownership first, or GifCloser would close the same file again. No frame may follow.
    std::optional<std::string> finish() {
        int error = 0;
        const int done = EGifCloseFile(gif_.release(), &error);
        if (done != GIF_OK) {
            error_ = GifErrorString(error);
            return std::nullopt;
        }
        return std::move(bytes_);
    }

    const std::string& error() const { return error_; }

private:
    // Passes success through; otherwise records giflib's reason and yields false, so calls can be
    // chained with &&.
    bool ok(int result) { return result == GIF_OK || failed(GifErrorString(gif_->Error)); }
    bool failed(const char* why) {
        error_ = why != nullptr ? why : "giflib failed";
        return false;
    }

    int width_;
    int height_;
    std::string bytes_;  // before gif_: giflib writes into it until the close
    std::unique_ptr<GifFileType, GifCloser> gif_;
    std::vector<GifPixelType> line_;
    std::string error_;
};

}  // namespace

const Font* movie_font(std::string* why) {
    // Declared before the font because load_psf writes into it while the font is initialised. A
    // failure is remembered as well: later calls do not retry, but still get the reason.
    static std::string error;
    static const std::optional<Font> font = load_psf(kDefaultFontPath, &error);
    if (!font && why != nullptr) *why = error;
    return font ? &*font : nullptr;
}

// Splits the stills into stretches, each a screen and the status-only stills after it, and fits
// each stretch's length to the cap and the hold. With stills at 0 s and 10 s, neither waited on,
// and the end at 11 s, the first is cut from 10 s to 3 s and the last raised from 1 s to 2 s:
// delays 300 and 200.
std::vector<int> movie_delays(std::span<const Still> stills, MachineTime end) {
    const std::size_t n = stills.size();
    std::vector<MachineTime> begins(n, MachineTime::zero());
    std::vector<bool> shown(n, false);
    std::vector<MachineTime> stretch_ends(n, MachineTime::zero());
    MachineTime movie{0};
    for (std::size_t i = 0; i < n;) {
        std::size_t next = i + 1;
        while (next < n && stills[next].status_only) ++next;
        const MachineTime until = next < n ? stills[next].at : end;
        // A time that runs backwards counts as zero before the cap is applied.
        MachineTime length = std::min(std::max(until - stills[i].at, MachineTime::zero()), kMovieCap);
        // Applied after the cap, which it cannot break because kMovieHold is the shorter of the
        // two.
        if (stills[i].waited || next == n) length = std::max(length, kMovieHold);
        for (std::size_t k = i; k < next; ++k) {
            const MachineTime offset = stills[k].at - stills[i].at;
            // Status stills beyond the shortened length are dropped: in a 10 s stretch capped to 3
            // s, one at 3.5 s is not shown. The first of a stretch is kept whatever its length.
            shown[k] = k == i || offset < length;
            begins[k] = movie + offset;
            stretch_ends[k] = movie + length;
        }
        movie += length;
        i = next;
    }
    std::vector<int> delays(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        if (!shown[k]) continue;
        std::size_t after = k + 1;
        while (after < n && !shown[after]) ++after;
        // A still stands until the next shown one begins, but not past its own stretch.
        const MachineTime stop = after < n && begins[after] < stretch_ends[k] ? begins[after] : stretch_ends[k];
        // Both ends are rounded, not the difference, so errors do not add up over a long movie.
        // Bounds at 0, 14 and 28 ms become 0, 1 and 3, giving delays 1 and 2; rounding each 14 ms
        // alone would lose a hundredth.
        delays[k] = static_cast<int>(centiseconds(stop) - centiseconds(begins[k]));
    }
    // Viewers show a frame of less than 2 hundredths for a tenth: a status
    // line's last moment that short goes to the frame before it.
    for (std::size_t k = 1, shown_before = 0; k < n; ++k) {
        // Moving the hundredth keeps the total: delays 5 and 1 become 6 and 0, and the zero makes
        // gif_movie skip the still.
        if (delays[k] == 1 && stills[k].status_only && delays[shown_before] > 0) {
            delays[shown_before] += 1;
            delays[k] = 0;
        }
        if (delays[k] > 0) shown_before = k;
    }
    return delays;
}

// Takes the delays from movie_delays, draws each still that has one, and holds it back as pending
// until a different picture arrives, since a frame's delay is written before its pixels. `error`
// must not be null.
std::optional<std::string> gif_movie(std::span<const Still> stills, MachineTime end, const Font& font,
                                     std::string* error) {
    const std::vector<int> delays = movie_delays(stills, end);
    const int width = kColumns * font.width;
    // One text row more than the screen, for the status line: 26 * 16 = 416 pixels with an 8x16
    // font.
    const int height = (kRows + 1) * font.height;
    GifWriter gif(width, height);
    if (!gif.begin()) {
        *error = gif.error();
        return std::nullopt;
    }
    // A frame is written once the next differs from it: a status line that
    // moved on only where the width leaves it out adds to the frame's time.
    FrameDrawer drawer(font);
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> pending;
    int pending_delay = 0;
    auto write_pending = [&] {
        // The first frame must fill the whole canvas; later ones need only what differs from the
        // frame last written.
        const Box box = before.empty() ? Box{0, 0, width, height} : changed(before, pending, width, height);
        if (!gif.frame(pending, box, pending_delay)) return false;
        before = std::move(pending);
        // An empty vector means that nothing is pending, so the moved-from one is cleared
        // explicitly.
        pending.clear();
        return true;
    };
    for (std::size_t i = 0; i < stills.size(); ++i) {
        if (delays[i] <= 0) continue;
        std::vector<std::uint8_t> now = drawer.draw(stills[i]);
        // Equal pictures share one frame while the sum fits the 16-bit delay. Past that the
        // picture is written again, as a one-pixel frame.
        if (!pending.empty() && now == pending && pending_delay + delays[i] <= kLongestDelay) {
            pending_delay += delays[i];
            continue;
        }
        if (!pending.empty() && !write_pending()) {
            *error = gif.error();
            return std::nullopt;
        }
        pending = std::move(now);
        pending_delay = delays[i];
    }
    if (pending.empty()) {
        *error = "the screen never changed: no picture to make a movie of";
        return std::nullopt;
    }
    // The loop writes a frame only when another follows, so the last is still waiting here.
    if (!write_pending()) {
        *error = gif.error();
        return std::nullopt;
    }
    std::optional<std::string> bytes = gif.finish();
    if (!bytes) *error = gif.error();
    return bytes;
}

}  // namespace machine::display
