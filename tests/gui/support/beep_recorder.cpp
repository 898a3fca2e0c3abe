/*
 * Counts beeps in a variable shared by all recorders, since the hook is a plain function without
 * an object; destruction restores the previous hook.
 */
#include "support/beep_recorder.h"

namespace kelvane::test {

namespace {
int g_beeps = 0;
void CountBeep() {
    ++g_beeps;
}
} // namespace

BeepRecorder::BeepRecorder() : previous_(SetBeepFunction(&CountBeep)) {
    g_beeps = 0;
}
BeepRecorder::~BeepRecorder() {
    SetBeepFunction(previous_);
}
int BeepRecorder::Count() const {
    return g_beeps;
}
void BeepRecorder::Reset() {
    g_beeps = 0;
}

} // namespace kelvane::test
