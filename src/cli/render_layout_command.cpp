/*
 * Draws the region layout of a document into a PNG file, in stages that each end the command by an
 * exception when they fail. The arguments are parsed first, then the drawing module is loaded, the
 * document opened and the picture size checked. The whole PNG is built in memory before the output
 * is touched, so a failure up to that point leaves an existing output file as it was.
 */
#include <charconv>
#include <cstdint>
#include <string>

#include "base/atomic_file.h"
#include "cli/cli_commands.h"
#include "cli/cli_modules.h"
#include "model/layout_geometry.h"

namespace kelvane::cli {

namespace {

struct RenderLayoutOptions {
    std::string input;
    std::string output;
    int scale = 1;
    bool plain = false;
};

constexpr OptionSpec kRenderLayoutOptions[] = {{"--scale", true}, {"--plain"}};

// from_chars stops at the first character that does not fit, so p must have reached the end: "2"
// gives 2, while "2x", "+2", "0" and a number too large for int are refused.
int ParseScale(const std::string& text) {
    int v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (text.empty() || ec != std::errc() || p != e || v < 1)
        throw UsageError("render-layout",
                         "--scale: '" + text + "' is not a whole number from 1 up");
    return v;
}

RenderLayoutOptions ParseRenderLayoutOptions(const CommandContext& ctx) {
    RenderLayoutOptions o;
    const ParsedArguments parsed = ParseArguments(ctx, kRenderLayoutOptions);
    bool scaleGiven = false;
    for (const ParsedArguments::Option& option : parsed.options) {
        const std::string name = option.spec->name;
        if (name == "--scale") {
            // A second --scale is refused even with the same value; a repeated --plain changes
            // nothing.
            if (scaleGiven)
                throw UsageError("render-layout", "--scale is given twice");
            scaleGiven = true;
            o.scale = ParseScale(option.value);
        } else if (name == "--plain") {
            o.plain = true;
        }
    }
    if (parsed.positional.size() != 2)
        throw UsageError("render-layout", "expected IN.sms OUT.png");
    o.input = parsed.positional[0];
    o.output = parsed.positional[1];
    if (o.output.empty())
        throw UsageError("render-layout", "OUT.png needs a file name");
    return o;
}

} // namespace

// --- render-layout ------------------------------------------------------------------------

int RenderLayout(const CommandContext& ctx) {
    const RenderLayoutOptions o = ParseRenderLayoutOptions(ctx);
    if (SameFile(o.input, o.output))
        throw Failure{o.output + ": is the input file; it is not overwritten"};
    // The drawing needs QtGui, which only this command loads; a program without it says so
    // before the document is read.
    const RenderModule& render = LoadRenderModule("render-layout");
    LoadedDocument d(ctx.err, o.input);
    OpenDocument(d, o.input, AbsolutePath(o.input));
    const PlayerAttributes& player = d.doc.Player();
    // ParseScale and the default keep the scale at 1 or more, so the cast to unsigned cannot
    // change it.
    const std::string refusal = LayoutPictureSizeError(player, static_cast<uint64_t>(o.scale));
    if (!refusal.empty())
        throw Failure{o.input + ": " + refusal};

    std::string png;
    switch (render.renderLayoutPng(player, d.doc.Regions(), o.scale, o.plain, png)) {
    case RenderStatus::Done:
        break;
    case RenderStatus::NoGui:
        throw Failure{o.output + ": cannot render: the program runs without its Gui part"};
    // The sizes are multiplied in 64 bits: 640 x 480 at scale 3 is reported as 1920 x 1440.
    case RenderStatus::NoMemory:
        throw Failure{o.output + ": cannot render: not enough memory for a picture of " +
                      std::to_string(uint64_t{player.width} * o.scale) + " x " +
                      std::to_string(uint64_t{player.height} * o.scale) + " pixels"};
    case RenderStatus::EncodeFailed:
    // A status not listed here ends the command too, so png is written only after Done.
    default:
        throw Failure{o.output + ": cannot encode the picture as PNG"};
    }
    std::string why;
    if (!WriteFileAtomically(o.output, png, why))
        throw Failure{o.output + ": cannot write the picture: " + why};
    return 0;
}

} // namespace kelvane::cli
