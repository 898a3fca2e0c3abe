#pragma once
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "view/file_chooser.h"

namespace kelvane::test {

// A file chooser that answers from a queue instead of showing a dialog, and records every
// request it was given. An empty queue answers Cancel.
class FakeFileChooser : public FileChooser {
  public:
    // The next run answers OK with path and the filter the user "ended with".
    void QueueAccept(const QString& path, uint32_t filterIndex = 1);
    void QueueCancel();
    // The next run calls fn with the request (for example to look at what another modal
    // dialog shows meanwhile) and answers with its result.
    void QueueAnswer(std::function<FileChooserResult(const FileChooserRequest&)> fn);

    FileChooserResult Run(QWidget* parent, const FileChooserRequest& request) override;

    const std::vector<FileChooserRequest>& Requests() const { return requests_; }
    const FileChooserRequest& LastRequest() const { return requests_.back(); }
    int RunCount() const { return static_cast<int>(requests_.size()); }
    bool QueueEmpty() const { return answers_.empty(); }

  private:
    std::deque<std::function<FileChooserResult(const FileChooserRequest&)>> answers_;
    std::vector<FileChooserRequest> requests_;
};

} // namespace kelvane::test
