#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

namespace Ui {
class ImportReportDlg;
}

namespace kelvane {

// What an imported script held that the presentation could not keep: a heading naming the
// script and the report's lines, read-only and selectable, with OK.
class CImportReportDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CImportReportDlg(QWidget* parent);
    ~CImportReportDlg() override;

    void SetReport(const QString& scriptName, const QStringList& lines);
    QString Heading() const;
    QStringList Lines() const;

  private:
    std::unique_ptr<Ui::ImportReportDlg> ui_;
};

} // namespace kelvane
