#include "dialogs/color_picker_dlg.h"

#include "paint/layout_paint.h"

namespace kelvane {

ColorValue FromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return static_cast<ColorValue>(rgb.red()) | (static_cast<ColorValue>(rgb.green()) << 8) |
           (static_cast<ColorValue>(rgb.blue()) << 16);
}

CColorPickerDlg::CColorPickerDlg(QWidget* parent) : QColorDialog(parent) {
    // Qt's own chooser, so the custom slots below are the ones the user sees.
    setOption(QColorDialog::DontUseNativeDialog, true);
    setOption(QColorDialog::ShowAlphaChannel, false);
}

void CColorPickerDlg::SetColor(ColorValue c) {
    color_ = c == kNoColor ? 0 : c;
}

int CColorPickerDlg::exec() {
    // Custom colours are shared by every colour dialog of the program; each use starts
    // with all slots white, so nothing the user defined survives the last use.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor(0xFF, 0xFF, 0xFF));
    setCurrentColor(ColorValueToQColor(color_));
    return QColorDialog::exec();
}

void CColorPickerDlg::done(int result) {
    if (result == QDialog::Accepted)
        color_ = FromQColor(currentColor());
    QColorDialog::done(result);
}

} // namespace kelvane
