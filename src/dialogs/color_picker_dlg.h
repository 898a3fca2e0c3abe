#pragma once
#include <QColor>
#include <QColorDialog>

#include "model/region.h"

namespace kelvane {

// A QColor as a colour value (red in the lowest byte); paint/layout_paint.h has the way back.
ColorValue FromQColor(const QColor& c);

// The colour chooser: full RGB choice, opens on the preselected colour with all 16 custom
// colour slots white. Custom colours the user defines last only while it is open; it reads
// and writes no settings.
class CColorPickerDlg : public QColorDialog {
    Q_OBJECT
  public:
    explicit CColorPickerDlg(QWidget* parent);

    void SetColor(ColorValue c);
    // The preselected colour until OK, then the chosen one.
    ColorValue Color() const { return color_; }

    int exec() override;
    void done(int result) override;

  private:
    ColorValue color_ = 0;
};

} // namespace kelvane
