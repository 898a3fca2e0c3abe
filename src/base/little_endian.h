#pragma once
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <string>

namespace kelvane {

// Unsigned integers stored least significant byte first, as the document stream, the property
// sets and the summary values hold them, whatever the byte order of the machine. On a
// little-endian machine each is one plain load or store.

// The sizeof(T) bytes at p read as a little-endian number; p must hold that many bytes.
template <std::unsigned_integral T> T LoadLittleEndian(const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v = static_cast<T>(v | static_cast<T>(static_cast<unsigned char>(p[i])) << (8 * i));
        return v;
    }
}

// Stores v at p as sizeof(T) little-endian bytes; p must have room for them.
template <std::unsigned_integral T> void StoreLittleEndian(char* p, T v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (size_t i = 0; i < sizeof(T); ++i)
            p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Appends v to out as sizeof(T) little-endian bytes.
template <std::unsigned_integral T> void AppendLittleEndian(std::string& out, T v) {
    char b[sizeof(T)];
    StoreLittleEndian(b, v);
    out.append(b, sizeof(T));
}

// v as sizeof(T) little-endian bytes.
template <std::unsigned_integral T> std::string LittleEndianBytes(T v) {
    std::string out;
    AppendLittleEndian(out, v);
    return out;
}

} // namespace kelvane
