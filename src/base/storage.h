#pragma once
#include <optional>
#include <string>

namespace kelvane {

// The root storage of a compound file as its users see it: named streams of bytes.
class Storage {
  public:
    virtual ~Storage() = default;
    // Creates or replaces the stream.
    virtual bool WriteStream(const std::string& name, std::string bytes) = 0;
    // The stream's bytes, or nullopt when there is no stream of that name.
    virtual std::optional<std::string> ReadStream(const std::string& name) const = 0;
    virtual bool Commit() { return true; }
};

} // namespace kelvane
