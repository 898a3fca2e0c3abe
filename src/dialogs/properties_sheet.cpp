/*
 * Shows a document's summary and statistics and collects the changed summary texts as bytes for
 * the caller to store. The constructor picks a codec from the summary's code page, decodes the
 * texts into the two pages and keeps a snapshot of the Summary page. accept() compares that page
 * with the snapshot, encodes only the texts that differ and publishes them together. Decoding and
 * encoding have to go through the same codec, or edited texts would be stored in another page than
 * the one the summary names.
 */
#include "dialogs/properties_sheet.h"

#include <QMessageBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTabWidget>
#include <limits>
#include <optional>

#include "base/little_endian.h"
#include "base/qstring_bytes.h"
#include "dialogs/dialog_checks.h"
#include "dialogs/dialog_util.h"
#include "props/summary_info.h"
#include "ui_properties_sheet.h"
#include "ui_stat_page.h"
#include "ui_summ_page.h"

namespace kelvane {

namespace {
// The converter name of a Windows code page.
QByteArray CodePageName(uint16_t page) {
    // These pages have converter names that cannot be worked out from their numbers; the ranges
    // below can be calculated.
    switch (page) {
    case 65001:
        return "UTF-8";
    case 20127:
        return "US-ASCII";
    case 10000:
        return "macintosh";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    default:
        break;
    }
    // The last digit gives the part of the standard: 28592 - 28590 = 2, so page 28592 becomes
    // "ISO-8859-2".
    if (page >= 28591 && page <= 28599)
        return "ISO-8859-" + QByteArray::number(page - 28590);
    if (page == 874 || (page >= 1250 && page <= 1258))
        return "windows-" + QByteArray::number(page);
    return "cp" + QByteArray::number(page);
}

// A single-byte or multi-byte page the converters know; UTF-8 for the rest.
QByteArray UsableName(uint16_t page) {
    const QByteArray name = CodePageName(page);
    // Both directions have to work, because a text shown through this name is written back through
    // it. After the fallback only the converter name is UTF-8; CodePage() still returns the number
    // that was asked for.
    if (QStringDecoder(name.constData()).isValid() && QStringEncoder(name.constData()).isValid())
        return name;
    return "UTF-8";
}
} // namespace

uint16_t SummaryCodePage(const SummaryInfo& info) {
    const CPropSection* section = info.Section();
    if (!section)
        return kSummaryCodePage;
    const auto v = section->GetProperty(kPidCodePage);
    // Two bytes are read below, so a shorter value counts as no code page at all.
    if (!v || v->size() < 2)
        return kSummaryCodePage;
    // The low byte comes first: the bytes E4 04 give 0x04E4, which is 1252. A stored 0 names no
    // page and gives the default.
    const auto page = LoadLittleEndian<uint16_t>(v->data());
    return page == 0 ? kSummaryCodePage : page;
}

SummaryTextCodec::SummaryTextCodec(uint16_t codePage)
    : codePage_(codePage), name_(UsableName(codePage)) {}

QString SummaryTextCodec::Decode(const std::string& bytes) const {
    // A new converter for each call keeps the state left by one text, such as an incomplete
    // character at its end, out of the next.
    QStringDecoder decoder(name_.constData());
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool SummaryTextCodec::Encode(const QString& text, std::string& bytes) const {
    QStringEncoder encoder(name_.constData());
    const QByteArray out = encoder.encode(text);
    if (encoder.hasError())
        return false;
    // A character the page lacks comes out as a substitute; reading the bytes back shows it.
    bytes.assign(out.constData(), static_cast<size_t>(out.size()));
    // On page 1252 a Cyrillic letter cannot survive this round trip, so the result is false. By
    // then bytes has already been overwritten, so a caller may use it only after true.
    return Decode(bytes) == text;
}

std::string CrLfToLf(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a CR directly before an LF is dropped. A lone CR stays, also as the last character,
        // where the bounds test stops the look ahead: "a\r\nb\r" becomes "a\nb\r".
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
        // Each LF gets a CR without a look at what precedes it, so the input should have bare LF
        // breaks: "a\nb" becomes "a\r\nb", but "a\r\nb" would become "a\r\r\nb".
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

CSummPage::CSummPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::SummPage>()) {
    ui_->setupUi(this);
    for (QLineEdit* e : {ui_->titleEdit, ui_->subjectEdit, ui_->authorEdit, ui_->keywordsEdit,
                         ui_->templateEdit}) {
        SetFieldMargins(e);
        // A stored text may be longer than a line edit's usual limit; none is cut.
        e->setMaxLength(std::numeric_limits<int>::max());
    }
}

CSummPage::~CSummPage() = default;

void CSummPage::SetTexts(const Texts& t) {
    // The name is only displayed, so GetTexts() returns this copy instead of reading the label.
    appName_ = t.appName;
    ui_->appValue->setText(t.appName);
    ui_->titleEdit->setText(t.title);
    ui_->subjectEdit->setText(t.subject);
    ui_->authorEdit->setText(t.author);
    ui_->keywordsEdit->setText(t.keywords);
    ui_->descriptionEdit->setPlainText(t.comments);
    ui_->templateEdit->setText(t.templ);
}

CSummPage::Texts CSummPage::GetTexts() const {
    Texts t;
    t.appName = appName_;
    t.title = ui_->titleEdit->text();
    t.subject = ui_->subjectEdit->text();
    t.author = ui_->authorEdit->text();
    t.keywords = ui_->keywordsEdit->text();
    t.comments = ui_->descriptionEdit->toPlainText();
    t.templ = ui_->templateEdit->text();
    return t;
}

QWidget* CSummPage::FirstField() const {
    return ui_->titleEdit;
}

CStatPage::CStatPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::StatPage>()) {
    ui_->setupUi(this);
}

CStatPage::~CStatPage() = default;

void CStatPage::SetTexts(const Texts& t) {
    ui_->lastAuthorValue->setText(FromBytes(t.lastAuthor));
    ui_->revisionValue->setText(FromBytes(t.revision));
    ui_->editTimeValue->setText(FromBytes(t.editTime));
    ui_->lastPrintedValue->setText(FromBytes(t.lastPrinted));
    ui_->createdValue->setText(FromBytes(t.created));
    ui_->lastSavedValue->setText(FromBytes(t.lastSaved));
    ui_->pagesValue->setText(FromBytes(t.pages));
    ui_->wordsValue->setText(FromBytes(t.words));
    ui_->charsValue->setText(FromBytes(t.chars));
    ui_->securityValue->setText(FromBytes(t.security));
}

CPropertiesSheet::CPropertiesSheet(const SummaryInfo& info, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PropertiesSheet>()), codec_(SummaryCodePage(info)) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);

    // The tab widget is the parent and deletes both pages; summ_ and stat_ only point to them.
    summ_ = new CSummPage(ui_->tabs);
    stat_ = new CStatPage(ui_->tabs);
    ui_->tabs->addTab(summ_, QStringLiteral("Summary"));
    ui_->tabs->addTab(stat_, QStringLiteral("Statistics"));
    ui_->tabs->setCurrentIndex(0);

    // The texts as the page shows them: read back from the widgets, so that a later
    // comparison sees only what the user changed.
    CSummPage::Texts s;
    s.appName = codec_.Decode(info.GetAppName());
    s.title = codec_.Decode(info.GetTitle());
    s.subject = codec_.Decode(info.GetSubject());
    s.author = codec_.Decode(info.GetAuthor());
    s.keywords = codec_.Decode(info.GetKeywords());
    // Line breaks are converted on the stored bytes before decoding; accept() mirrors this by
    // encoding first and restoring CR LF afterwards.
    s.comments = codec_.Decode(CrLfToLf(info.GetComments()));
    s.templ = codec_.Decode(info.GetTemplate());
    summ_->SetTexts(s);
    // The widgets can alter a text: toPlainText() returns a no-break space as an ordinary space.
    // Compared with the decoded original, such a comment would look edited although nobody touched
    // it.
    shown_ = summ_->GetTexts();
    summ_->FirstField()->setFocus(Qt::OtherFocusReason);

    // The editing time is worked out once, now, and not updated while the sheet is open.
    CStatPage::Texts t;
    // The statistics texts are byte strings, so the name is decoded from the summary's page and
    // passed on as UTF-8.
    t.lastAuthor = codec_.Decode(info.GetLastAuthor()).toStdString();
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
    struct Field {
        QString now, before;
        const char* name;
        // Points to the member of SummaryEdits that receives the text, so one loop serves all six
        // fields. An empty optional means "not edited", while a field the user cleared holds an
        // empty string.
        std::optional<std::string> SummaryEdits::*slot;
        bool multiLine;
    };
    // The order decides which refusal the user sees first: if both author and title are unusable,
    // the message names the author.
    const Field fields[] = {
        {t.author, shown_.author, "Author", &SummaryEdits::author, false},
        {t.keywords, shown_.keywords, "Keywords", &SummaryEdits::keywords, false},
        {t.subject, shown_.subject, "Subject", &SummaryEdits::subject, false},
        {t.comments, shown_.comments, "Description", &SummaryEdits::comments, true},
        {t.templ, shown_.templ, "Template", &SummaryEdits::templ, false},
        {t.title, shown_.title, "Title", &SummaryEdits::title, false},
    };
    // Every edited text is encoded before the edits are kept, so a refusal keeps none.
    SummaryEdits edits;
    for (const Field& f : fields) {
        // Skipping unchanged texts also spares them the checks below, so a stored text that would
        // fail them does not block OK while it is left alone.
        if (f.now == f.before)
            continue;
        if (HasControlCharacter(f.now)) {
            QMessageBox::warning(this, windowTitle(),
                                 ControlCharacterMessage(QString::fromLatin1(f.name)));
            return;
        }
        std::string bytes;
        if (!codec_.Encode(f.now, bytes)) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("The %1 holds a character that the document's code page "
                                    "(%2) cannot store.")
                                     .arg(QString::fromLatin1(f.name))
                                     .arg(codec_.CodePage()));
            return;
        }
        // CR is added after Encode(), whose comparison needs the text exactly as the user sees it.
        edits.*f.slot = f.multiLine ? LfToCrLf(bytes) : std::move(bytes);
    }
    // Reached only when every changed field has passed. The edits have to be in place before the
    // base accept() ends exec(), since the caller reads Edits() right after.
    edits_ = std::move(edits);
    QDialog::accept();
}

} // namespace kelvane
