#pragma once
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "model/document.h"
#include "model/presentation_tree.h"

namespace kelvane::cli {

// Keys keep the order in which they are written, so that a dump reads top to bottom.
using Json = nlohmann::ordered_json;

// A JSON value that cannot become part of a document. what() is "key: what is wrong", the
// key written as a path such as "regions[1].width" (or "" for the top-level value).
class JsonInputError : public std::runtime_error {
  public:
    JsonInputError(const std::string& key, const std::string& what)
        : std::runtime_error(key.empty() ? what : key + ": " + what), key_(key) {}
    const std::string& Key() const { return key_; }

  private:
    std::string key_;
};

// Parses JSON text. A syntax error throws Json::parse_error; a number too large for any
// number type (1e400) throws JsonInputError naming its key.
Json ParseJsonText(const std::string& text);

// Fills a document and its tree from one JSON object. Every key is optional: a missing key
// keeps the value the document already holds (for a new document, the new document's value);
// a missing "tree" builds the initial tree. The tree list is placed exactly as a document file
// places its node records, so whatever a file may hold the JSON may hold, and what a file
// reader refuses is refused here. A value of the wrong type, outside its field's range, or
// that the document file could not hold as given, throws JsonInputError naming its key;
// nothing is cut or wrapped. On a throw the document and tree may be partly filled.
void JsonToDocument(const Json& json, CKelvaneDoc& doc, PresentationTree& tree);

// The same from the JSON text of a stream, parsed a piece at a time: the tree list goes
// straight into node records as it is read, so that no JSON value of it is held. Every
// refusal and message is JsonToDocument's; text that is not JSON throws Json::parse_error
// with the message Json::parse gives.
void JsonStreamToDocument(std::istream& in, CKelvaneDoc& doc, PresentationTree& tree);

// How JsonDocumentStream reads its text. The reference reading parses the whole text with
// nlohmann's parser, the tree list one node at a time. The quick reading parses the tree list
// in large batches with simdjson and takes only what it is sure of; whatever else the text
// holds it leaves to the reference reading, which reads the text again from its start (so a
// stream that cannot go back is read the reference way). Both give the same outcome.
enum class JsonReading { Quick, Reference };

// The quick reading reads the stream `piece` bytes at a time and parses the tree list in
// batches of about `batch` bytes (tests make both small to reach every boundary).
struct QuickReadingSizes {
    size_t piece = size_t{1} << 20;
    size_t batch = size_t{1} << 20;
};

// The same in two steps, so that a command can check its files between reading the text and
// filling the document: Parse throws what the text itself is refused for (Json::parse_error,
// a number out of range as JsonInputError); Fill throws JsonToDocument's refusals.
class StreamingBuild;
class QuickBuildReading;
class JsonDocumentStream {
  public:
    JsonDocumentStream();
    ~JsonDocumentStream();
    void Parse(std::istream& in, JsonReading reading = JsonReading::Quick,
               QuickReadingSizes sizes = {});
    void Fill(CKelvaneDoc& doc, PresentationTree& tree);
    // Whether the last Parse took the text the quick way.
    bool ReadQuickly() const;

  private:
    std::unique_ptr<StreamingBuild> build_;
    std::unique_ptr<QuickBuildReading> quick_;
};

// The document and its tree as a JSON object: the keys JsonToDocument reads, with "version"
// (the file version) and "identifier" (the storage identifier) in front and the summary's
// read-only fields (times and counts as texts, security) after its editable ones. Texts that
// are not valid UTF-8 show U+FFFD in place of each invalid byte.
Json DocumentToJson(const CKelvaneDoc& doc, const PresentationTree& tree,
                    const std::string& identifier);

// Writes DocumentToJson(doc, tree, identifier).dump(2) and an LF to out, byte for byte, but
// straight from the document and the tree through a small buffer: no JSON value is built, so
// memory does not grow with the tree. Returns false when out fails.
bool WriteDocumentJson(std::ostream& out, const CKelvaneDoc& doc, const PresentationTree& tree,
                       const std::string& identifier);

// Texts go into JSON through base/utf8.h's ValidUtf8: each byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD.
using kelvane::ValidUtf8;

} // namespace kelvane::cli
