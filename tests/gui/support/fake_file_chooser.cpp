/*
 * Plays back queued answers in the order they were added. Each is stored as a function of the
 * request, so fixed results and callbacks share one queue.
 */
#include "support/fake_file_chooser.h"

namespace kelvane::test {

void FakeFileChooser::QueueAccept(const QString& path, uint32_t filterIndex) {
    answers_.push_back([path, filterIndex](const FileChooserRequest&) {
        FileChooserResult r;
        r.accepted = true;
        r.path = path;
        r.filterIndex = filterIndex;
        return r;
    });
}

void FakeFileChooser::QueueCancel() {
    answers_.push_back([](const FileChooserRequest&) { return FileChooserResult{}; });
}

void FakeFileChooser::QueueAnswer(std::function<FileChooserResult(const FileChooserRequest&)> fn) {
    answers_.push_back(std::move(fn));
}

FileChooserResult FakeFileChooser::Run(QWidget*, const FileChooserRequest& request) {
    requests_.push_back(request);
    if (answers_.empty())
        return {};
    // Taken off the queue before it runs, so an answer that leads to another Run gets the next
    // one.
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer(request);
}

} // namespace kelvane::test
