/*
 * Filters GLib's log output in two independent layers. Handlers discard chosen levels of two
 * domains; what no handler takes goes through GLib's default handler to the process-wide writer,
 * which prints fatal errors alone. Each layer is installed at most once, in either order.
 */
#include "model/library_log.h"

#include <glib.h>

#include <mutex>

namespace kelvane {

namespace {

void Drop(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

GLogWriterOutput FatalOnlyWriter(GLogLevelFlags level, const GLogField* fields, gsize count,
                                 gpointer data) {
    if (level & G_LOG_LEVEL_ERROR)
        return g_log_writer_standard_streams(level, fields, count, data);
    // Claiming the message as handled keeps GLib from falling back to its own output.
    return G_LOG_WRITER_HANDLED;
}

} // namespace

void DropLibgsfNotes() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_handler("libgsf:msole",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                      G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                          &Drop, nullptr);
        // The null domain covers messages logged without one. CRITICAL is left out here, so such a
        // message still reaches the default handler.
        g_log_set_handler(nullptr,
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                      G_LOG_LEVEL_INFO),
                          &Drop, nullptr);
    });
}

void SilenceLibraryDiagnostics() {
    // GLib takes one writer per process; every message not handled otherwise ends there.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(&FatalOnlyWriter, nullptr, nullptr); });
}

} // namespace kelvane
