#pragma once

namespace kelvane {

// The standard beep the dialogs sound when they refuse a value. Tests replace it to observe
// the beeps.
using BeepFunction = void (*)();

// Sounds the beep (QApplication::beep() unless replaced).
void Beep();
// Replaces the beep and returns the one before; nullptr restores QApplication::beep().
BeepFunction SetBeepFunction(BeepFunction f);

} // namespace kelvane
