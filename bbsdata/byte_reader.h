// Little-endian fields read by offset from the bytes of one record. Every
// record field is decoded through these; the shifts live here only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bbsdata {

using RecordBytes = std::span<const std::uint8_t>;

inline std::uint8_t readU8(RecordBytes bytes, std::size_t offset) { return bytes[offset]; }

inline std::int16_t readI16(RecordBytes bytes, std::size_t offset) {
    auto pattern = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    return static_cast<std::int16_t>(pattern);
}

inline std::int32_t readI32(RecordBytes bytes, std::size_t offset) {
    std::uint32_t pattern =
        static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
        static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    return static_cast<std::int32_t>(pattern);
}

inline bool readFlag(RecordBytes bytes, std::size_t offset) { return bytes[offset] == 1; }

// A length byte and its characters, seen in place. The length is taken at
// face value, so a text may run on into the fields after it, but never past
// the record's end.
inline std::string_view readTextView(RecordBytes bytes, std::size_t offset) {
    std::size_t length = bytes[offset];
    std::size_t left = bytes.size() - offset - 1;
    if (length > left) length = left;
    const auto* first = reinterpret_cast<const char*>(bytes.data() + offset + 1);
    return std::string_view(first, length);
}

inline std::string readText(RecordBytes bytes, std::size_t offset) { return std::string(readTextView(bytes, offset)); }

}  // namespace bbsdata
