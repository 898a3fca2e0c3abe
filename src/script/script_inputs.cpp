/*
 * Gathers the document's current state and the caller's two options into the one value the script
 * writer works from.
 */
#include "model/document.h"
#include "script/smil_writer.h"

namespace kelvane {

ScriptInputs ScriptInputs::FromDocument(const CKelvaneDoc& doc, int32_t indent, bool verbose) {
    // levelOffset is not set here; SmilFragment sets it on its own copy.
    ScriptInputs in;
    in.player = doc.Player();
    in.regions = doc.Regions().All();
    in.indent = indent;
    in.verbose = verbose;
    in.documentPath = doc.GetPathName();
    in.documentTitle = doc.GetTitle();
    in.localBase = doc.LocalBase();
    in.remoteBase = doc.RemoteBase();
    in.title = doc.GetSummaryTitle();
    in.subject = doc.GetSummarySubject();
    in.author = doc.GetSummaryAuthor();
    in.comments = doc.GetSummaryComments();
    in.appTitle = kAppTitle;
    return in;
}

} // namespace kelvane
