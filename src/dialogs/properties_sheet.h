#pragma once
#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>

namespace Ui {
class PropertiesSheet;
class SummPage;
class StatPage;
} // namespace Ui

class QTabWidget;

namespace kelvane {

class SummaryInfo;

// The "Summary" page: the application name (shown) and six editable texts.
class CSummPage : public QWidget {
    Q_OBJECT
  public:
    explicit CSummPage(QWidget* parent = nullptr);
    ~CSummPage() override;

    struct Texts {
        std::string appName, title, subject, author, keywords, comments, templ;
    };
    // Comments keep CR LF line breaks; the editor shows them as lines.
    void SetTexts(const Texts& t);
    Texts GetTexts() const;

  private:
    std::unique_ptr<Ui::SummPage> ui_;
    std::string appName_;
};

// The "Statistics" page: read-only texts.
class CStatPage : public QWidget {
    Q_OBJECT
  public:
    explicit CStatPage(QWidget* parent = nullptr);
    ~CStatPage() override;

    struct Texts {
        std::string lastAuthor, revision, editTime, lastPrinted, created, lastSaved, pages, words,
            chars, security;
    };
    void SetTexts(const Texts& t);

  private:
    std::unique_ptr<Ui::StatPage> ui_;
};

// "Document Properties": the Summary and Statistics pages over a SummaryInfo, opening on
// Summary. OK stores author, keywords, subject, comments, template and title, in this
// order, as typed; Cancel changes nothing. The editing time is taken once, at construction.
class CPropertiesSheet : public QDialog {
    Q_OBJECT
  public:
    CPropertiesSheet(SummaryInfo& info, QWidget* parent);
    ~CPropertiesSheet() override;

    CSummPage* SummaryPage() const { return summ_; }
    CStatPage* StatisticsPage() const { return stat_; }
    QTabWidget* Tabs() const;

    void accept() override;

  private:
    std::unique_ptr<Ui::PropertiesSheet> ui_;
    SummaryInfo& info_;
    CSummPage* summ_ = nullptr;
    CStatPage* stat_ = nullptr;
};

// Multi-line texts: CR LF pairs to LF for the editor, and every LF back to CR LF.
std::string CrLfToLf(const std::string& s);
std::string LfToCrLf(const std::string& s);

} // namespace kelvane
