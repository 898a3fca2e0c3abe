#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

#include "base/atomic_file.h"
#include "cli/cli_commands.h"
#include "model/compound_file.h"
#include "paint/layout_paint.h"

namespace kelvane::cli {

namespace {

struct RenderLayoutOptions {
    std::string input;
    std::string output;
    int scale = 1;
    bool plain = false;
};

constexpr OptionSpec kRenderLayoutOptions[] = {{"--scale", true}, {"--plain"}};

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

// Qt's own notes (fonts, platform) stay off standard error while the command runs, so that
// a failure is still the one line the command prints.
void QuietQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The Gui application that drawing text needs, on the offscreen platform whatever the
// environment names, so that rendering works without a display. An application the caller
// already runs is used as it is.
class OffscreenGui {
  public:
    OffscreenGui() : previous_(qInstallMessageHandler(QuietQtMessages)) {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    ~OffscreenGui() {
        app_.reset();
        qInstallMessageHandler(previous_);
    }
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;
    bool Usable() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

  private:
    static inline char name_[] = "kelvane-cli";
    static inline char platformOption_[] = "-platform";
    static inline char platform_[] = "offscreen";
    static inline char* argv_[] = {name_, platformOption_, platform_, nullptr};
    static inline int argc_ = 3;
    QtMessageHandler previous_;
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace

// --- render-layout ------------------------------------------------------------------------

int RenderLayout(const CommandContext& ctx) {
    const RenderLayoutOptions o = ParseRenderLayoutOptions(ctx);
    if (SameFile(o.input, o.output))
        throw Failure{o.output + ": is the input file; it is not overwritten"};
    LoadedDocument d(ctx.err, o.input);
    OpenDocument(d, o.input, AbsolutePath(o.input));
    const PlayerAttributes& player = d.doc.Player();
    const std::string refusal = LayoutPictureSizeError(player, static_cast<uint64_t>(o.scale));
    if (!refusal.empty())
        throw Failure{o.input + ": " + refusal};

    OffscreenGui gui;
    if (!gui.Usable())
        throw Failure{o.output + ": cannot render: the program runs without its Gui part"};
    const QImage image = RenderLayoutImage(player, d.doc.Regions(), o.scale, o.plain);
    if (image.isNull())
        throw Failure{o.output + ": cannot render: not enough memory for a picture of " +
                      std::to_string(uint64_t{player.width} * o.scale) + " x " +
                      std::to_string(uint64_t{player.height} * o.scale) + " pixels"};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Failure{o.output + ": cannot encode the picture as PNG"};
    std::string why;
    if (!WriteFileAtomically(o.output, std::string_view(bytes.constData(), bytes.size()), why))
        throw Failure{o.output + ": cannot write the picture: " + why};
    return 0;
}

} // namespace kelvane::cli
