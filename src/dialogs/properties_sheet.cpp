#include "dialogs/properties_sheet.h"

#include <QTabWidget>

#include "dialogs/dialog_util.h"
#include "props/summary_info.h"
#include "ui_properties_sheet.h"
#include "ui_stat_page.h"
#include "ui_summ_page.h"

namespace kelvane {

namespace {
QString Q(const std::string& s) {
    return QString::fromUtf8(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}
} // namespace

std::string CrLfToLf(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        out.push_back(s[i]);
    }
    return out;
}

std::string LfToCrLf(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char c : s) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

CSummPage::CSummPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::SummPage>()) {
    ui_->setupUi(this);
    for (QLineEdit* e :
         {ui_->titleEdit, ui_->subjectEdit, ui_->authorEdit, ui_->keywordsEdit, ui_->templateEdit})
        SetFieldMargins(e);
}

CSummPage::~CSummPage() = default;

void CSummPage::SetTexts(const Texts& t) {
    appName_ = t.appName;
    ui_->appValue->setText(Q(t.appName));
    ui_->titleEdit->setText(Q(t.title));
    ui_->subjectEdit->setText(Q(t.subject));
    ui_->authorEdit->setText(Q(t.author));
    ui_->keywordsEdit->setText(Q(t.keywords));
    ui_->descriptionEdit->setPlainText(Q(CrLfToLf(t.comments)));
    ui_->templateEdit->setText(Q(t.templ));
}

CSummPage::Texts CSummPage::GetTexts() const {
    Texts t;
    t.appName = appName_;
    t.title = S(ui_->titleEdit->text());
    t.subject = S(ui_->subjectEdit->text());
    t.author = S(ui_->authorEdit->text());
    t.keywords = S(ui_->keywordsEdit->text());
    t.comments = LfToCrLf(S(ui_->descriptionEdit->toPlainText()));
    t.templ = S(ui_->templateEdit->text());
    return t;
}

CStatPage::CStatPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::StatPage>()) {
    ui_->setupUi(this);
}

CStatPage::~CStatPage() = default;

void CStatPage::SetTexts(const Texts& t) {
    ui_->lastAuthorValue->setText(Q(t.lastAuthor));
    ui_->revisionValue->setText(Q(t.revision));
    ui_->editTimeValue->setText(Q(t.editTime));
    ui_->lastPrintedValue->setText(Q(t.lastPrinted));
    ui_->createdValue->setText(Q(t.created));
    ui_->lastSavedValue->setText(Q(t.lastSaved));
    ui_->pagesValue->setText(Q(t.pages));
    ui_->wordsValue->setText(Q(t.words));
    ui_->charsValue->setText(Q(t.chars));
    ui_->securityValue->setText(Q(t.security));
}

CPropertiesSheet::CPropertiesSheet(SummaryInfo& info, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PropertiesSheet>()), info_(info) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);

    summ_ = new CSummPage(ui_->tabs);
    stat_ = new CStatPage(ui_->tabs);
    ui_->tabs->addTab(summ_, QStringLiteral("Summary"));
    ui_->tabs->addTab(stat_, QStringLiteral("Statistics"));
    ui_->tabs->setCurrentIndex(0);

    CSummPage::Texts s;
    s.appName = info.GetAppName();
    s.title = info.GetTitle();
    s.subject = info.GetSubject();
    s.author = info.GetAuthor();
    s.keywords = info.GetKeywords();
    s.comments = info.GetComments();
    s.templ = info.GetTemplate();
    summ_->SetTexts(s);

    // The editing time is worked out once, now, and not updated while the sheet is open.
    CStatPage::Texts t;
    t.lastAuthor = info.GetLastAuthor();
    t.revision = info.GetRevision();
    t.editTime = info.GetEditTimeText();
    t.lastPrinted = info.GetLastPrintedText();
    t.created = info.GetCreateTimeText();
    t.lastSaved = info.GetLastSaveTimeText();
    t.pages = info.GetPageCountText();
    t.words = info.GetWordCountText();
    t.chars = info.GetCharCountText();
    t.security = info.GetSecurityText();
    stat_->SetTexts(t);
}

CPropertiesSheet::~CPropertiesSheet() = default;

QTabWidget* CPropertiesSheet::Tabs() const {
    return ui_->tabs;
}

void CPropertiesSheet::accept() {
    const CSummPage::Texts t = summ_->GetTexts();
    info_.SetAuthor(t.author);
    info_.SetKeywords(t.keywords);
    info_.SetSubject(t.subject);
    info_.SetComments(t.comments);
    info_.SetTemplate(t.templ);
    info_.SetTitle(t.title);
    QDialog::accept();
}

} // namespace kelvane
