// kelvane-cli render-layout: the plain picture checked pixel by pixel against the stacking
// rule, the picture's size, and the refusals, run as a real process without a display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/cli_run.h"
#include "cli/commands.h"
#include "cli/json_io.h"
#include "model_test_support.h"

namespace kelvane::cli {
namespace {

namespace fs = std::filesystem;

using kelvane::testing::ReadFileBytes;
using Result = testing::CliResult;

// A region of a fixture: left, top, width, height, colour, z-index.
struct Box {
    uint32_t left, top, width, height;
    uint32_t color; // 0x80000000: none
    int32_t zIndex;
};

constexpr uint32_t kNone = 0x80000000u;

// Colour values hold red in the lowest byte.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

class RenderLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kelvane-render-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // A document with this player and these regions, built by the build command.
    std::string MakeDocument(const std::string& name, uint32_t width, uint32_t height,
                             uint32_t color, const std::vector<Box>& boxes) {
        Json regions = Json::array();
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            regions.push_back({{"name", "r" + std::to_string(i)},
                               {"left", b.left},
                               {"top", b.top},
                               {"width", b.width},
                               {"height", b.height},
                               {"color", b.color},
                               {"zIndex", b.zIndex}});
        }
        Json doc = {{"player", {{"width", width}, {"height", height}, {"color", color}}},
                    {"regions", regions}};
        const std::string json = Path(name + ".json"), sms = Path(name + ".sms");
        std::ofstream(json) << doc.dump();
        std::ostringstream out, err;
        EXPECT_EQ(RunCommand({"build", json, sms}, out, err), 0) << err.str();
        return sms;
    }

    // Runs the kelvane-cli binary with an environment that names no display and a platform
    // that does not exist, so that only the program's own choice of platform can work.
    Result Run(const std::vector<std::string>& args) {
        testing::CliProcess p;
        p.env = {"HOME=" + Path("home"), "XDG_CONFIG_HOME=" + Path("cfg"),
                 "QT_QPA_PLATFORM=nonesuch"};
        testing::PassEnvironment(p.env, {"PATH", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
        p.errFile = Path("proc.err");
        return testing::RunCliProcess(args, p);
    }

    fs::path dir_;
};

// The colour a player pixel must have: the top filled region containing it, by the stacking
// rule stated directly (higher z-index above, -1 as 0, later above earlier), or the player's.
QRgb Expected(uint32_t x, uint32_t y, uint32_t playerColor, const std::vector<Box>& boxes) {
    int best = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const bool inside = uint64_t{x} >= b.left && uint64_t{x} < uint64_t{b.left} + b.width &&
                            uint64_t{y} >= b.top && uint64_t{y} < uint64_t{b.top} + b.height;
        if (!inside || b.color == kNone)
            continue;
        const int z = b.zIndex < 0 ? 0 : b.zIndex;
        const int bestZ = best < 0 ? -1 : (boxes[best].zIndex < 0 ? 0 : boxes[best].zIndex);
        if (z >= bestZ)
            best = static_cast<int>(i);
    }
    const uint32_t c = best >= 0 ? boxes[best].color : (playerColor == kNone ? 0 : playerColor);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

struct PlainCase {
    const char* what;
    uint32_t width, height, color;
    std::vector<Box> boxes;
    int scale;
};

TEST_F(RenderLayoutTest, PlainPictureHasEachVisibleRegionsColourInEveryPixel) {
    const uint32_t red = Rgb(200, 0, 0), green = Rgb(0, 180, 0), blue = Rgb(0, 0, 220),
                   grey = Rgb(90, 90, 90), white = Rgb(255, 255, 255);
    const std::vector<PlainCase> cases = {
        {"higher z-index above, whatever the list order",
         8,
         6,
         red,
         {{1, 1, 5, 3, green, 2}, {3, 2, 5, 4, blue, 1}},
         1},
        {"equal z-index: the later region above; -1 stacks as 0",
         8,
         6,
         grey,
         {{0, 0, 5, 5, green, 0}, {2, 1, 5, 5, blue, -1}, {4, 0, 2, 6, white, 0}},
         1},
        {"a region without colour is not filled: what lies below shows",
         7,
         5,
         white,
         {{0, 0, 4, 4, blue, 0}, {2, 1, 5, 3, kNone, 5}},
         1},
        {"a player without colour is black",
         5,
         4,
         kNone,
         {{1, 1, 2, 2, kNone, 0}, {3, 0, 2, 2, green, 0}},
         1},
        {"scale 3: every player pixel is a 3 x 3 block",
         6,
         4,
         blue,
         {{1, 1, 3, 2, red, 1}, {2, 0, 1, 4, green, 0}, {0, 3, 6, 1, white, 0}},
         3},
        {"regions reaching beyond the player are cut at its edge; empty ones paint nothing",
         6,
         5,
         grey,
         {{4, 3, 100, 100, green, 0}, {1, 1, 0, 3, red, 9}, {0, 0, 2, 2, blue, 0}},
         2},
    };
    int n = 0;
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sms =
            MakeDocument("case" + std::to_string(n), c.width, c.height, c.color, c.boxes);
        const std::string png = Path("case" + std::to_string(n++) + ".png");
        const Result r =
            Run({"render-layout", sms, png, "--plain", "--scale", std::to_string(c.scale)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(png), "PNG"));
        ASSERT_EQ(image.width(), int(c.width) * c.scale);
        ASSERT_EQ(image.height(), int(c.height) * c.scale);
        for (int py = 0; py < image.height(); ++py)
            for (int px = 0; px < image.width(); ++px) {
                const QRgb want =
                    Expected(uint32_t(px / c.scale), uint32_t(py / c.scale), c.color, c.boxes);
                ASSERT_EQ(QColor(image.pixel(px, py)).name(), QColor(want).name())
                    << "pixel " << px << "," << py;
            }
    }
}

TEST_F(RenderLayoutTest, ReferencePixelsOfAnOverlap) {
    // The oracle above, checked by hand once: green (z 2) covers blue (z 1) where they meet.
    const std::vector<Box> boxes = {{1, 1, 5, 3, Rgb(0, 180, 0), 2},
                                    {3, 2, 5, 4, Rgb(0, 0, 220), 1}};
    const std::string sms = MakeDocument("ref", 8, 6, Rgb(200, 0, 0), boxes);
    const std::string png = Path("ref.png");
    ASSERT_EQ(Run({"render-layout", sms, png, "--plain"}).code, 0);
    QImage image(QString::fromStdString(png));
    EXPECT_EQ(QColor(image.pixel(0, 0)).name(), "#c80000"); // player
    EXPECT_EQ(QColor(image.pixel(4, 2)).name(), "#00b400"); // both: the higher one
    EXPECT_EQ(QColor(image.pixel(6, 2)).name(), "#0000dc"); // blue alone
    EXPECT_EQ(QColor(image.pixel(7, 5)).name(), "#0000dc");
    EXPECT_EQ(QColor(image.pixel(1, 4)).name(), "#c80000");
}

TEST_F(RenderLayoutTest, DrawnPictureIsThePlayerSizeTimesTheScale) {
    const std::string sms =
        MakeDocument("drawn", 40, 30, Rgb(10, 20, 30),
                     {{0, 0, 40, 10, Rgb(255, 255, 255), 0}, {5, 12, 30, 15, kNone, -1}});
    const std::string png = Path("drawn.png");
    const Result r = Run({"render-layout", sms, png, "--scale=2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(80, 60));
    // Inside the white region, away from its outline and label, the fill is untouched.
    EXPECT_EQ(QColor(image.pixel(70, 15)).name(), "#ffffff");
    // The unfilled region shows the player, with its dashed outline on the edge.
    EXPECT_EQ(QColor(image.pixel(40, 45)).name(), "#0a141e");
    bool outlined = false;
    for (int x = 10; x < 70; ++x)
        outlined = outlined || QColor(image.pixel(x, 53)).name() != "#0a141e";
    EXPECT_TRUE(outlined);
}

TEST_F(RenderLayoutTest, RefusalsAreOneLineExitOneAndNoFile) {
    const std::string ok = MakeDocument("ok", 100, 50, kNone, {});
    const std::string noWidth = MakeDocument("nowidth", 0, 50, kNone, {});
    const std::string noHeight = MakeDocument("noheight", 60, 0, kNone, {});
    const std::string wide = MakeDocument("wide", 16385, 1, kNone, {});
    const std::string edge = MakeDocument("edge", 16384, 2, kNone, {});
    const std::string junk = Path("junk.sms");
    std::ofstream(junk) << "not a document";
    struct Refusal {
        std::vector<std::string> args;
        std::string expectedStart; // the line begins with this
    };
    const std::string out = Path("out.png");
    const std::vector<Refusal> refusals = {
        {{"render-layout", noWidth, out}, noWidth + ": the player has no size"},
        {{"render-layout", noHeight, out}, noHeight + ": the player has no size"},
        {{"render-layout", wide, out}, wide + ": a picture of 16385 x 1 pixels at scale 1"},
        {{"render-layout", edge, out, "--scale", "2"}, edge + ": a picture of 16384 x 2 pixels"},
        {{"render-layout", ok, out, "--scale", "164"}, ok + ": a picture of 100 x 50 pixels"},
        {{"render-layout", ok, out, "--scale", "0"}, "kelvane-cli render-layout: --scale: '0'"},
        {{"render-layout", ok, out, "--scale", "-2"}, "kelvane-cli render-layout: --scale: '-2'"},
        {{"render-layout", ok, out, "--scale", "2x"}, "kelvane-cli render-layout: --scale: '2x'"},
        {{"render-layout", ok, out, "--scale", "99999999999"},
         "kelvane-cli render-layout: --scale: '99999999999'"},
        {{"render-layout", ok, out, "--scale"}, "kelvane-cli render-layout: --scale needs a value"},
        {{"render-layout", ok, out, "--frame"}, "kelvane-cli render-layout: unknown option"},
        {{"render-layout", ok}, "kelvane-cli render-layout: expected IN.sms OUT.png"},
        {{"render-layout", junk, out}, junk + ": cannot read the document"},
        {{"render-layout", Path("missing.sms"), out}, Path("missing.sms") + ": cannot read"},
        {{"render-layout", ok, Path("no/such/folder/out.png")},
         Path("no/such/folder/out.png") + ": cannot write the picture"},
        {{"render-layout", ok, dir_.string()}, dir_.string() + ": cannot write the picture"},
    };
    for (const Refusal& f : refusals) {
        SCOPED_TRACE(f.args.back());
        const Result r = Run(f.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind(f.expectedStart, 0), 0u) << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // The largest side accepted is exactly the limit; a refused run leaves an older picture
    // at the output path as it was.
    EXPECT_EQ(Run({"render-layout", edge, out, "--plain"}).code, 0);
    EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(16384, 2));
    const std::string before = ReadFileBytes(out);
    EXPECT_EQ(Run({"render-layout", noWidth, out}).code, 1);
    EXPECT_EQ(ReadFileBytes(out), before);
}

// The picture never replaces the document it is drawn from, named directly or through a
// link, as the other commands refuse to write over their input.
TEST_F(RenderLayoutTest, InputDocumentIsNeverOverwritten) {
    const std::string sms = MakeDocument("self", 100, 50, kNone, {});
    const std::string before = ReadFileBytes(sms);
    const std::string link = Path("link.png");
    fs::create_symlink(sms, link);
    for (const std::string& out : {sms, link}) {
        SCOPED_TRACE(out);
        const Result r = Run({"render-layout", sms, out});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, out + ": is the input file; it is not overwritten\n");
        EXPECT_EQ(ReadFileBytes(sms), before);
    }
}

} // namespace
} // namespace kelvane::cli
