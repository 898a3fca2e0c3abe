/*
 * Keeps a list of problems in step with the open document and passes the severity marks to the
 * view. Notices lead to Refresh, which starts a short timer, and the timer to CheckNow, which
 * rebuilds list and marks together and then emits problemsChanged. Looking for media files takes a
 * path of its own: CheckMediaFiles gathers the paths, a pool thread looks for them, and
 * OnMediaChecked takes the result back on the GUI thread and checks again. The dock's own state is
 * touched on the GUI thread only, so it needs no lock.
 */
#include "view/problems_dock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>
#include <QVBoxLayout>
#include <memory>
#include <unordered_set>

#include "base/qstring_bytes.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_ops.h"
#include "view/document_notices.h"
#include "view/kelvane_view.h"
#include "view/presentation_model.h"

namespace kelvane {

namespace {

// How long the list waits after a change before it checks again: the changes of one command
// come as one, and the list is up to date well within a tenth of a second.
constexpr int kCheckDelayMs = 20;

// Just 1 takes the singular, so zero reads "0 errors".
QString Plural(size_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

// --- ProblemListModel ----------------------------------------------------------------------

ProblemListModel::ProblemListModel(const PresentationTree& tree, const CKelvaneDoc& doc,
                                   QObject* parent)
    : QAbstractListModel(parent), tree_(tree), doc_(doc) {}

// Frees the old entries, so a pointer got from ProblemAt must not be kept across this call.
void ProblemListModel::SetProblems(std::vector<Problem> problems) {
    beginResetModel();
    problems_ = std::move(problems);
    endResetModel();
}

const Problem* ProblemListModel::ProblemAt(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= problems_.size())
        return nullptr;
    return &problems_[static_cast<size_t>(row)];
}

int ProblemListModel::rowCount(const QModelIndex& parent) const {
    // A list has no rows below its rows, hence 0 for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(problems_.size());
}

QVariant ProblemListModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end leaves p null and gives an empty value for any role.
    const Problem* p = index.isValid() ? ProblemAt(index.row()) : nullptr;
    if (!p)
        return {};
    const auto& regions = doc_.Regions().All();
    switch (role) {
    case Qt::DisplayRole:
        return FromBytes(ProblemPlace(*p, tree_, regions)) + QStringLiteral(": ") +
               FromBytes(ProblemMessage(*p, tree_, regions, doc_.Player()));
    case Qt::ToolTipRole:
        return QString::fromUtf8(SeverityName(SeverityOf(p->code))) + QStringLiteral(": ") +
               QString::fromUtf8(CodeName(p->code));
    case Qt::DecorationRole: {
        const QStyle::StandardPixmap icon =
            SeverityOf(p->code) == ProblemSeverity::Error     ? QStyle::SP_MessageBoxCritical
            : SeverityOf(p->code) == ProblemSeverity::Warning ? QStyle::SP_MessageBoxWarning
                                                              : QStyle::SP_MessageBoxInformation;
        return QApplication::style()->standardIcon(icon);
    }
    case kCodeRole:
        return QString::fromUtf8(CodeName(p->code));
    case kPlaceRole:
        return FromBytes(ProblemPlace(*p, tree_, regions));
    default:
        return {};
    }
}

// --- ProblemsDock --------------------------------------------------------------------------

ProblemsDock::ProblemsDock(CKelvaneView& view, QWidget* parent)
    : QDockWidget(QStringLiteral("Problems"), parent), view_(view) {
    // QMainWindow saves and restores a dock's place by its object name, so a new name would lose
    // the saved place.
    setObjectName(QStringLiteral("ProblemsDock"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    model_ = new ProblemListModel(view.Tree(), view.Document(), this);
    list_ = new QListView(body);
    list_->setObjectName(QStringLiteral("ProblemList"));
    list_->setModel(model_);
    // Lets the view measure one row and take it for all, which keeps long lists quick; rows must
    // therefore stay equally high.
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    mediaButton_ = new QPushButton(QStringLiteral("Check &Media Files"), body);
    mediaButton_->setObjectName(QStringLiteral("CheckMediaButton"));
    mediaButton_->setToolTip(QStringLiteral("Look for every clip's media file again"));
    buttons->addStretch();
    buttons->addWidget(mediaButton_);
    layout->addLayout(buttons);
    setWidget(body);

    checkTimer_.setSingleShot(true);
    checkTimer_.setInterval(kCheckDelayMs);
    connect(&checkTimer_, &QTimer::timeout, this, &ProblemsDock::CheckNow);
    connect(mediaButton_, &QPushButton::clicked, this, &ProblemsDock::CheckMediaFiles);
    // Activation brings in the keyboard, while the click below makes a single click enough in
    // styles that activate on a double click.
    connect(list_, &QListView::activated, this,
            [this](const QModelIndex& i) { ActivateRow(i.row()); });
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& i) { ActivateRow(i.row()); });

    // Made after the model and the timer, because the callbacks use both.
    notices_ = std::make_unique<DocumentNotices>(
        view.Document(), [this] { Refresh(); }, [this] { Clear(); });
    // The first fill; without it the list would stay empty until the first notice.
    CheckNow();
}

ProblemsDock::~ProblemsDock() {
    // The notices go first, so that no callback reaches a dock being taken down. The view is still
    // called after that, so it must outlive the dock.
    notices_.reset();
    view_.SetProblemMarks({});
}

// Empties list and marks now, without waiting for the timer, then asks for a check that fills them
// from the new document.
void ProblemsDock::Clear() {
    marks_.clear();
    model_->SetProblems({});
    view_.SetProblemMarks({});
    Refresh();
}

void ProblemsDock::Refresh() {
    // A running timer is not started again, so a steady flow of notices cannot put the check off:
    // notices at 0, 5 and 15 ms give one check at about 20 ms.
    if (!checkTimer_.isActive())
        checkTimer_.start();
}

// The result points into the document's tree and regions instead of copying them. Use it at once
// on the GUI thread; do not store it or hand it to the worker.
CheckInputs ProblemsDock::Inputs() const {
    const CKelvaneDoc& doc = view_.Document();
    CheckInputs in;
    in.tree = &view_.Tree();
    in.regions = &doc.Regions().All();
    in.player = doc.Player();
    in.localBase = doc.LocalBase();
    in.documentFolder = DocumentFolder(doc.GetPathName());
    return in;
}

void ProblemsDock::CheckNow() {
    // A direct call also settles a pending check, which would otherwise run once more for nothing.
    checkTimer_.stop();
    const CheckInputs in = Inputs();
    // Missing media files as the last look found them: a clip that names one of them is
    // listed, whether it is the clip that was looked at or a newer one.
    std::unordered_set<std::string> missing;
    for (const Problem& p : media_)
        missing.insert(p.path);
    std::vector<Problem> problems;
    // The predicate answers from the set of the last look and does not go to the disk, so this can
    // run after each edit. A path not in the set counts as present.
    if (missing.empty())
        problems = CheckPresentation(in);
    else
        problems = CheckPresentation(
            in, [&](const std::string& path) { return missing.count(path) == 0; });

    marks_.clear();
    // Problems of a region have no node to mark and show in the list alone.
    for (const Problem& p : problems) {
        if (p.OnRegion())
            continue;
        const ProblemSeverity s = SeverityOf(p.code);
        // emplace leaves an existing entry alone and reports added as false; the mark is then
        // replaced if the new severity compares smaller. This relies on ProblemSeverity being
        // declared with the worst first.
        auto [it, added] = marks_.emplace(p.node, s);
        if (!added && s < it->second)
            it->second = s;
    }
    // The move empties problems, so the marks had to be built before it. The signal comes last,
    // when CountsText and NodeMarks both give the new state.
    model_->SetProblems(std::move(problems));
    view_.SetProblemMarks(marks_);
    emit problemsChanged();
}

void ProblemsDock::CheckMediaFiles() {
    // The paths are gathered here; only the looking happens on the worker.
    auto files = std::make_shared<std::vector<MediaFile>>(CollectMediaFiles(Inputs()));
    // Numbers this look, so that its result can be told from that of a later one.
    const uint64_t generation = ++mediaGeneration_;
    ++mediaPending_;
    // The dock may be destroyed while the worker runs. The pointer then turns null, and it is
    // tested on the GUI thread, where the dock is also destroyed.
    QPointer<ProblemsDock> self(this);
    // The shared pointer keeps the paths alive after this function has returned.
    QThreadPool::globalInstance()->start([files, generation, self]() {
        std::vector<Problem> found = FindMissingMedia(*files, FolderListingFileExists());
        // Posted to qApp, not to the dock, since the worker cannot know whether the dock still
        // exists. The queued call runs on the application's thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, found = std::move(found)]() mutable {
                if (self)
                    self->OnMediaChecked(generation, std::move(found));
            },
            Qt::QueuedConnection);
    });
}

void ProblemsDock::OnMediaChecked(uint64_t generation, std::vector<Problem> missing) {
    // Counted down before the generation test, because an outdated look has finished too. With
    // looks 1 and 2 started, the result of 1 brings the count from 2 to 1 and is dropped; that of
    // 2 brings it to 0 and is used.
    --mediaPending_;
    if (generation != mediaGeneration_)
        return; // a newer look is under way
    media_ = std::move(missing);
    CheckNow();
}

// Errors and warnings are shown even at zero, notes only when there are some: "0 errors, 2
// warnings, 1 note".
QString ProblemsDock::CountsText() const {
    const ProblemCounts c = CountProblems(model_->Problems());
    QString s = Plural(c.errors, "error", "errors") + QStringLiteral(", ") +
                Plural(c.warnings, "warning", "warnings");
    if (c.infos != 0)
        s += QStringLiteral(", ") + Plural(c.infos, "note", "notes");
    return s;
}

// Finds the node by name and not by position, as the header may hold nodes of other kinds. Returns
// kNoNode without a header, for an index out of range or when no node has the name.
NodeId ProblemsDock::RegionNodeFor(uint32_t regionIndex) const {
    const auto& regions = view_.Document().Regions().All();
    const PresentationTree& tree = view_.Tree();
    const NodeId header = GetHeaderNode(tree);
    if (regionIndex >= regions.size() || header == kNoNode)
        return kNoNode;
    // Of regions named alike, the n-th record goes with the n-th node of that name.
    const std::string& name = regions[regionIndex].name;
    // Counts the earlier records of the same name: for regions "a", "b", "a" and index 2 it is 1,
    // so the loop below passes the first node "a" and stops at the second.
    size_t occurrence = 0;
    for (uint32_t i = 0; i < regionIndex; ++i)
        occurrence += regions[i].name == name;
    NodeId found = kNoNode;
    for (uint32_t row = 0; row < tree.ChildCount(header); ++row) {
        const NodeId n = tree.Child(header, row);
        if (tree.Kind(n) != NodeKind::Region || GetRegionNodeName(tree.Label(n)) != name)
            continue;
        // Set before the count is tested, so with fewer nodes than records of that name the last
        // matching node is returned.
        found = n;
        if (occurrence-- == 0)
            break;
    }
    return found;
}

void ProblemsDock::ActivateRow(int row) {
    const Problem* p = model_->ProblemAt(row);
    if (!p)
        return;
    const NodeId node = p->OnRegion() ? RegionNodeFor(p->region) : p->node;
    // The list may lag behind the tree until the next check, so the node can be gone by now; then
    // nothing is selected.
    if (node != kNoNode && view_.Tree().IsValid(node))
        view_.SelectNode(node);
}

} // namespace kelvane
