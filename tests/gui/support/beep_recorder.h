#pragma once
#include "dialogs/beep.h"

namespace kelvane::test {

// Replaces the dialogs' beep with a counter while it lives.
class BeepRecorder {
  public:
    BeepRecorder();
    ~BeepRecorder();
    BeepRecorder(const BeepRecorder&) = delete;
    BeepRecorder& operator=(const BeepRecorder&) = delete;

    int Count() const;
    void Reset();

  private:
    BeepFunction previous_;
};

} // namespace kelvane::test
