/*
 * Carries copied nodes through QMimeData in two formats: encoded records, which ReadNodesMimeData
 * decodes again, and SMIL text, which is written but not read back here.
 */
#include "edit/node_mime.h"

#include <QMimeData>

#include "script/smil_fragment.h"

namespace kelvane {

void PutNodesRecords(QMimeData& data, const CopiedNodes& copied) {
    const std::string records = EncodeCopiedNodes(copied);
    // QByteArray copies the bytes by their explicit length, so zero bytes inside the records
    // survive and the local string may go.
    data.setData(QString::fromLatin1(kNodesMimeType),
                 QByteArray(records.data(), static_cast<qsizetype>(records.size())));
}

QMimeData* MakeNodesMimeData(const CopiedNodes& copied, const ScriptInputs& inputs) {
    auto* data = new QMimeData;
    PutNodesRecords(*data, copied);
    const std::string text = SmilFragment(copied, inputs);
    data->setData(QStringLiteral("text/plain"),
                  QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    return data;
}

bool HasNodesMimeData(const QMimeData* data) {
    return data && data->hasFormat(QString::fromLatin1(kNodesMimeType));
}

bool ReadNodesMimeData(const QMimeData* data, CopiedNodes& copied, std::string& error) {
    if (!HasNodesMimeData(data)) {
        error = "the clipboard holds no nodes";
        return false;
    }
    // A named local, so that the view handed to the decoder points at live memory during the call.
    const QByteArray bytes = data->data(QString::fromLatin1(kNodesMimeType));
    return DecodeCopiedNodes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                             copied, error);
}

} // namespace kelvane
