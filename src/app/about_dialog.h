#pragma once
#include <QDialog>

namespace kelvane {

// "About Kelvane": the logo, the program name and version, the makers' notice and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace kelvane
