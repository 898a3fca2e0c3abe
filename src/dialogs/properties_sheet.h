#pragma once
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "props/summary_info.h"

namespace Ui {
class PropertiesSheet;
class SummPage;
class StatPage;
} // namespace Ui

class QTabWidget;

namespace kelvane {

// Converts the summary's texts between the bytes stored in a property set and what the
// sheet shows, in the code page that the set's property 1 names: 65001 (UTF-8, what this
// editor writes), 1252 and the other pages of documents made elsewhere, through Qt's
// converters (ICU's where Qt has them). An unknown page is read as UTF-8.
class SummaryTextCodec {
  public:
    explicit SummaryTextCodec(uint16_t codePage);
    uint16_t CodePage() const { return codePage_; }
    // The converter's name for the page ("UTF-8", "windows-1252"...).
    QByteArray Name() const { return name_; }
    QString Decode(const std::string& bytes) const;
    // False when the text holds a character the page cannot represent.
    bool Encode(const QString& text, std::string& bytes) const;

  private:
    uint16_t codePage_;
    QByteArray name_;
};

// The code page a summary's property 1 names; 65001 when it names none.
uint16_t SummaryCodePage(const SummaryInfo& info);

// The "Summary" page: the application name (shown) and six editable texts.
class CSummPage : public QWidget {
    Q_OBJECT
  public:
    explicit CSummPage(QWidget* parent = nullptr);
    ~CSummPage() override;

    // The texts as shown; comments with LF line breaks.
    struct Texts {
        QString appName, title, subject, author, keywords, comments, templ;
    };
    void SetTexts(const Texts& t);
    Texts GetTexts() const;
    // The field the keyboard focus starts in.
    QWidget* FirstField() const;

  private:
    std::unique_ptr<Ui::SummPage> ui_;
    QString appName_;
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
// Summary with the focus in its first field. The sheet only reads the summary, once, at
// construction (the editing time too); it never changes it. OK leaves in Edits() the edited
// ones of author, keywords, subject, comments, template and title, encoded in the summary's
// code page; a text that was not edited is not set, so its stored bytes stay as they are. A
// text the code page cannot hold is refused with a message naming the field, and the sheet
// stays open with no edits. Cancel leaves no edits.
class CPropertiesSheet : public QDialog {
    Q_OBJECT
  public:
    CPropertiesSheet(const SummaryInfo& info, QWidget* parent);
    ~CPropertiesSheet() override;

    CSummPage* SummaryPage() const { return summ_; }
    CStatPage* StatisticsPage() const { return stat_; }
    QTabWidget* Tabs() const;

    // After OK, the edited texts as bytes to store; empty otherwise.
    const SummaryEdits& Edits() const { return edits_; }

    void accept() override;

  private:
    std::unique_ptr<Ui::PropertiesSheet> ui_;
    SummaryEdits edits_;
    SummaryTextCodec codec_;
    CSummPage::Texts shown_; // what the Summary page showed at first
    CSummPage* summ_ = nullptr;
    CStatPage* stat_ = nullptr;
};

// Multi-line texts: CR LF pairs to LF for the editor, and every LF back to CR LF.
std::string CrLfToLf(const std::string& s);
std::string LfToCrLf(const std::string& s);

} // namespace kelvane
