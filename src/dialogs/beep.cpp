/*
 * Beeps go through one replaceable function pointer that is never null, so Beep() calls it without
 * a check.
 */
#include "dialogs/beep.h"

#include <QApplication>

namespace kelvane {

namespace {
void StandardBeep() {
    QApplication::beep();
}
BeepFunction g_beep = &StandardBeep;
} // namespace

void Beep() {
    g_beep();
}

BeepFunction SetBeepFunction(BeepFunction f) {
    BeepFunction previous = g_beep;
    g_beep = f ? f : &StandardBeep;
    return previous;
}

} // namespace kelvane
