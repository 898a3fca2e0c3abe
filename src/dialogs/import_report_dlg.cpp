/*
 * Shows the import report as a heading and a block of plain text, and reads both back from the
 * widgets, which are their only storage.
 */
#include "dialogs/import_report_dlg.h"

#include <QPushButton>

#include "ui_import_report_dlg.h"

namespace kelvane {

CImportReportDlg::CImportReportDlg(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ImportReportDlg>()) {
    ui_->setupUi(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    if (QPushButton* ok = ui_->buttonBox->button(QDialogButtonBox::Ok)) {
        ok->setText(QStringLiteral("OK"));
        ok->setDefault(true);
    }
}

CImportReportDlg::~CImportReportDlg() = default;

void CImportReportDlg::SetReport(const QString& scriptName, const QStringList& lines) {
    ui_->headingLabel->setText(
        QStringLiteral("The script \"%1\" is now a new presentation. What it held that the "
                       "presentation cannot keep:")
            .arg(scriptName));
    ui_->reportText->setPlainText(lines.join(QLatin1Char('\n')));
}

QString CImportReportDlg::Heading() const {
    return ui_->headingLabel->text();
}

// The text is split at each LF, so a report line that itself holds an LF comes back as two, and an
// empty report comes back as one empty string.
QStringList CImportReportDlg::Lines() const {
    return ui_->reportText->toPlainText().split(QLatin1Char('\n'));
}

} // namespace kelvane
