// kelvane-cli-render.so: the layout drawn and encoded as PNG for render-layout. It holds what
// needs QtGui, so that the program itself does not load it.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <new>

#include "cli/cli_modules.h"
#include "paint/layout_paint.h"

namespace kelvane::cli {

namespace {

// Qt's own notes (fonts, platform) stay off standard error while the picture is drawn, so
// that a failure is still the one line the command prints.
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

RenderStatus RenderLayoutPng(const PlayerAttributes& player, const RegionList& regions, int scale,
                             bool plain, std::string& png) noexcept {
    try {
        OffscreenGui gui;
        if (!gui.Usable())
            return RenderStatus::NoGui;
        const QImage image = RenderLayoutImage(player, regions, scale, plain);
        if (image.isNull())
            return RenderStatus::NoMemory;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return RenderStatus::EncodeFailed;
        png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        return RenderStatus::Done;
    } catch (const std::bad_alloc&) {
        return RenderStatus::NoMemory;
    } catch (...) {
        return RenderStatus::EncodeFailed;
    }
}

const RenderModule kTable = {
    {kModuleInterfaceVersion, sizeof(RenderModule), kModuleTypesKey, kModuleProgramVersion},
    RenderLayoutPng,
};

} // namespace

} // namespace kelvane::cli

extern "C" __attribute__((visibility("default"))) const kelvane::cli::RenderModule*
kelvane_cli_render_module() {
    return &kelvane::cli::kTable;
}
