#pragma once
#include <QAbstractListModel>
#include <QDockWidget>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/problems.h"

class QListView;
class QLabel;
class QPushButton;

namespace kelvane {

class CKelvaneDoc;
class CKelvaneView;
class DocumentNotices;

// The problems of the presentation as a list: an icon for the severity, where the problem
// is (the node's path or the region's name) and a sentence. The texts are made when a row is
// shown, from the tree and regions the list was checked against.
class ProblemListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    ProblemListModel(const PresentationTree& tree, const CKelvaneDoc& doc,
                     QObject* parent = nullptr);

    // Replaces the list (one model reset).
    void SetProblems(std::vector<Problem> problems);
    const std::vector<Problem>& Problems() const { return problems_; }
    const Problem* ProblemAt(int row) const;

    // Roles beyond Qt's: the code name ("unknown-region") and the place alone.
    static constexpr int kCodeRole = Qt::UserRole + 1;
    static constexpr int kPlaceRole = Qt::UserRole + 2;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    const PresentationTree& tree_;
    const CKelvaneDoc& doc_;
    std::vector<Problem> problems_;
};

// The "Problems" dock: the list of every problem of the open presentation, kept up to date
// with the document. Each notice of the document and its tree asks for a new check, made once
// the changes of the moment are over; a document replaced as a whole empties the list at
// once, so that no row names a node of the old tree.
// Missing media files are looked for on a worker thread when the document is opened or
// saved and on request ("Check Media Files"); between two looks the missing files found last
// stay listed for the clips that still name them.
class ProblemsDock : public QDockWidget {
    Q_OBJECT
  public:
    ProblemsDock(CKelvaneView& view, QWidget* parent = nullptr);
    ~ProblemsDock() override;

    ProblemListModel& Model() { return *model_; }
    QListView& List() { return *list_; }
    // The counts as the status bar shows them: "2 errors, 1 warning".
    QString CountsText() const;
    // The severity of the worst problem of each node that has one.
    const std::unordered_map<NodeId, ProblemSeverity>& NodeMarks() const { return marks_; }

    // The document changed in a way the tree does not show (regions, player, base
    // addresses): check again soon.
    void Refresh();
    // Checks at once (a pending check is done now).
    void CheckNow();
    // Looks for the media files again, on a worker thread.
    void CheckMediaFiles();
    // The media look-up running now, if any, has delivered (for tests).
    bool MediaCheckPending() const { return mediaPending_ != 0; }
    // Selects what the problem at row is about: its node, or the region's node.
    void ActivateRow(int row);

  signals:
    // The list was checked again; counts and marks are new.
    void problemsChanged();

  private:
    // What the checker reads of the open document now.
    CheckInputs Inputs() const;
    void OnMediaChecked(uint64_t generation, std::vector<Problem> missing);
    void Clear();
    NodeId RegionNodeFor(uint32_t regionIndex) const;

    CKelvaneView& view_;
    ProblemListModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QPushButton* mediaButton_ = nullptr;
    QTimer checkTimer_;
    std::vector<Problem> media_; // the missing media files found by the last look
    std::unordered_map<NodeId, ProblemSeverity> marks_;
    std::unique_ptr<DocumentNotices> notices_;
    uint64_t mediaGeneration_ = 0;
    int mediaPending_ = 0;
};

} // namespace kelvane
