#pragma once
#include <QColor>
#include <QColorDialog>

#include "model/region.h"

namespace kelvane {

// A colour value (red in the lowest byte) as a QColor and back. kNoColor converts as black.
QColor ToQColor(ColorValue c);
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
