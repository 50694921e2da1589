// SPDX-License-Identifier: MIT
// A run filmed: a snapshot at every change of the screen, each with its
// machine time in the manifest, and the whole run as one animated GIF, read
// back with giflib as a viewer reads it.
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/run_pc.h"
#include "host_file.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// One "NNN at SECONDS s: WHY" line of the manifest.
struct Shown {
    int number = 0;
    double seconds = 0;
    std::string why;
};

std::vector<Shown> shown_times(const fs::path& manifest) {
    std::vector<Shown> times;
    std::ifstream in(manifest);
    for (std::string line; std::getline(in, line);) {
        Shown s;
        char why[64] = {};
        if (std::sscanf(line.c_str(), "%d at %lf s: %63[^\n]", &s.number, &s.seconds, why) == 3) {
            s.why = why;
            times.push_back(s);
        }
    }
    return times;
}

struct Rgb8 {
    unsigned char r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// Each frame as a viewer shows it: drawn over the frame before.
struct Movie {
    int width = 0;
    int height = 0;
    bool loops = false;
    std::vector<int> delays;
    std::vector<std::vector<Rgb8>> frames;
};

Movie decode_gif(const fs::path& path) {
    Movie movie;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "giflib cannot open " << path << ": " << GifErrorString(error);
        return movie;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read " << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return movie;
    }
    movie.width = gif->SWidth;
    movie.height = gif->SHeight;
    std::vector<Rgb8> canvas(static_cast<std::size_t>(movie.width * movie.height));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0")
                movie.loops = true;
        }
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        movie.delays.push_back(control.DelayTime);
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType& c = map->Colors[image.RasterBits[y * d.Width + x]];
                canvas[static_cast<std::size_t>((d.Top + y) * movie.width + d.Left + x)] = {c.Red, c.Green, c.Blue};
            }
        movie.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return movie;
}

std::vector<Rgb8> read_png_rgb(const fs::path& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<Rgb8> pixels(PNG_IMAGE_SIZE(image) / 3);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

std::string snapshot_text(const fs::path& dir, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.txt", number);
    return e2e::slurp(dir / name);
}

class Filmed : public ::testing::TestWithParam<const char*> {};

// A clean pass filmed: the waiting screen, the restart's message and the
// grid filling in are each a snapshot, in the order and at the times they
// stood, and the movie shows them from the welcome screen on, shortened.
TEST_P(Filmed, CleanPassKeepsEveryScreenAndItsMovie) {
    const fs::path dir = e2e::work_dir(std::string("film-") + GetParam());
    const fs::path shots = dir / "shots";
    const fs::path gif = dir / "run.gif";
    const e2e::Ran ran = e2e::run("--cpu " + std::string(GetParam()) + " --start " + e2e::quote(e2e::kIn1999) +
                                  " --keys enter,enter,enter --floppy " + (dir / "a").string() + " --screens " +
                                  shots.string() + " --every-change --movie " + gif.string());
    ASSERT_EQ(ran.status, 0) << ran.err;

    const std::vector<Shown> times = shown_times(shots / "centurio-snapshots.lst");
    ASSERT_GE(times.size(), 5u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i - 1].seconds, times[i].seconds) << "line " << i + 1 << " of the manifest";

    // Which snapshot shows what, each once, in the run's order.
    auto first_with = [&](const std::string& text, const std::string& without = "\x01") {
        for (int n = 1;; ++n) {
            const std::string screen = snapshot_text(shots, n);
            if (screen.empty()) return 0;
            if (screen.find(text) != std::string::npos && screen.find(without) == std::string::npos) return n;
        }
    };
    const int welcome = first_with("Press [Enter] to begin");
    const int waiting = first_with("Waiting for system date to pass into year 2000...", "Resetting PC...");
    const int resetting = first_with("Resetting PC...");
    const int grid_testing = first_with("Force BIOS to 29 Feb 2000: Testing...");
    const int grid_whole = first_with("Real Time Clock Leap Year in Year 2000: Pass");
    EXPECT_GT(welcome, 0);
    EXPECT_GT(waiting, welcome);
    EXPECT_GT(resetting, waiting);
    EXPECT_GT(grid_testing, resetting);
    EXPECT_GT(grid_whole, grid_testing);
    // The first part's rows stand before the leap day is waited through.
    EXPECT_THAT(snapshot_text(shots, grid_testing), HasSubstr("BIOS Acceptance of Year 2000: Pass"));

    // The waiting screen stood while the clock ran from 23:59:59.90 past midnight
    // and on through the first part's checks: its time and the next differ by that.
    double waiting_at = 0, resetting_at = 0;
    for (const Shown& s : times) {
        if (s.number == waiting) waiting_at = s.seconds;
        if (s.number == resetting) resetting_at = s.seconds;
    }
    EXPECT_GT(resetting_at - waiting_at, 0.1);

    const Movie movie = decode_gif(gif);
    ASSERT_GT(movie.frames.size(), 2u);
    EXPECT_TRUE(movie.loops);

    // The first frame is the first snapshot's picture, the status line under it.
    int width = 0, height = 0;
    const std::vector<Rgb8> first = read_png_rgb(shots / "001.png", &width, &height);
    ASSERT_EQ(movie.width, width);
    ASSERT_GT(movie.height, height);
    const std::vector<Rgb8>& frame = movie.frames.front();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), frame.begin())) << "the first frame is not 001.png";
    // Every snapshot's picture is a frame of the movie, in the snapshots' order.
    std::size_t from = 0;
    for (int n = 1; n <= grid_whole; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.png", n);
        int w = 0, h = 0;
        const std::vector<Rgb8> picture = read_png_rgb(shots / name, &w, &h);
        while (from < movie.frames.size() && !std::equal(picture.begin(), picture.end(), movie.frames[from].begin()))
            ++from;
        EXPECT_LT(from, movie.frames.size()) << name << " is no frame of the movie after the one before it";
    }
    const std::vector<Rgb8> status_first(frame.begin() + width * height, frame.end());
    const std::vector<Rgb8> status_last(movie.frames.back().begin() + width * height, movie.frames.back().end());
    EXPECT_NE(status_first, status_last) << "the status line under the screen never moved";
    EXPECT_NE(std::find(status_first.begin(), status_first.end(), Rgb8{0, 0, 0}), status_first.end())
        << "no text on the status line";

    // Machine time, each screen's stand shortened to 3 s, one waited on for a
    // key (and the last) shown 2 s at least.
    double expected = 0;
    for (std::size_t i = 0; i + 1 < times.size();) {
        std::size_t next = i + 1;
        bool waited = times[i].why == "key wait";
        while (next < times.size() && times[next].number == times[i].number) waited |= times[next++].why == "key wait";
        if (next == times.size()) break;
        double stood = std::min(times[next].seconds - times[i].seconds, 3.0);
        expected += waited ? std::max(stood, 2.0) : stood;
        i = next;
    }
    int centiseconds = 0;
    for (int d : movie.delays) centiseconds += d;
    // The last screen stands 2 to 3 s more.
    EXPECT_GE(centiseconds / 100.0, expected + 2.0 - 0.05);
    EXPECT_LE(centiseconds / 100.0, expected + 3.0 + 0.05);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Filmed, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

// Without --every-change the snapshots stay one per key wait and one at the
// end, each now with its machine time.
TEST(Filmed, KeyWaitSnapshotsListTheirMachineTimes) {
    const fs::path dir = e2e::work_dir("film-keys");
    const e2e::Ran ran = e2e::run("--start " + e2e::quote(e2e::kIn1999) + " --keys enter,enter,enter --floppy " +
                                  (dir / "a").string() + " --screens " + (dir / "shots").string());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::vector<Shown> times = shown_times(dir / "shots" / "centurio-snapshots.lst");
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0].why, "key wait");
    EXPECT_EQ(times[1].why, "key wait");
    EXPECT_EQ(times[2].why, "end");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(times[static_cast<std::size_t>(i)].number, i + 1);
    // The welcome screen waits after the first boot's self test; the grid after the restart's.
    EXPECT_GT(times[0].seconds, 1.0);
    EXPECT_GT(times[1].seconds, times[0].seconds + 6.0);
    EXPECT_GE(times[2].seconds, times[1].seconds);
    fs::remove_all(dir);
}

// A floppy that runs nothing draws nothing: the movie still shows the screen
// the run ended on, and the run's own status stands.
TEST(Filmed, ARunThatDrewNothingStillHasItsMovie) {
    const fs::path dir = e2e::work_dir("film-nothing");
    fs::create_directories(dir / "a");
    std::ofstream(dir / "a" / "AUTOEXEC.BAT") << "@ECHO OFF\r\n";
    const e2e::Ran ran =
        e2e::run("--keys enter --floppy " + (dir / "a").string() + " --movie " + (dir / "run.gif").string() +
                 " --screens " + (dir / "shots").string() + " --every-change");
    EXPECT_EQ(ran.status, 66) << ran.err;
    // All it shows is the BIOS's POST, then the boot lines where it ends.
    EXPECT_EQ(decode_gif(dir / "run.gif").frames.size(), 2u);
    const std::vector<Shown> times = shown_times(dir / "shots" / "centurio-snapshots.lst");
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].why, "change");
    EXPECT_EQ(times[1].why, "end");
    EXPECT_NE(testing_support::slurp(dir / "shots" / "001.txt").find("Memory test"), std::string::npos);
    EXPECT_NE(testing_support::slurp(dir / "shots" / "002.txt").find("Starting from floppy..."), std::string::npos);
    fs::remove_all(dir);
}

// A movie that could not be written is refused before the PC is switched
// on, as a report or trace path is; the options that go with others say so.
TEST(Filmed, MoviePathAndOptionsCheckedBeforeTheRun) {
    const fs::path dir = e2e::work_dir("film-refused");
    fs::create_directories(dir / "folder");
    struct Case {
        std::string args;
        int status;
        const char* says;
        bool on_floppy = true;
    };
    const std::vector<Case> cases = {
        {"--movie " + (dir / "missing" / "run.gif").string(), 73, "cannot write the movie"},
        {"--movie " + (dir / "folder").string(), 73, "cannot write the movie"},
        {"--every-change", 64, "--every-change: only with --screens"},
        {"--matrix --movie " + (dir / "table.gif").string(), 64, "--movie: the table makes no movie", false},
        {"--movie - --report -", 64, "--movie -: standard output already takes the report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(dir / "a");
        const std::string floppy = c.on_floppy ? " --floppy " + (dir / "a").string() : "";
        const e2e::Ran ran = e2e::run("--keys enter,enter,enter" + floppy + " " + c.args);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_THAT(ran.err, HasSubstr(c.says));
        EXPECT_FALSE(fs::exists(dir / "a" / "AUTOEXEC.BAT")) << "the PC ran";
    }
    EXPECT_FALSE(fs::exists(dir / "table.gif"));
    fs::remove_all(dir);
}

}  // namespace
