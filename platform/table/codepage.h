// The single-byte code pages that table files are written in. Text inside the programs is UTF-8; a
// table decodes its bytes from its own code page and encodes text back into it, refusing a character
// the code page cannot hold instead of writing a stand-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::table {

class CodePage {
public:
    // The code page of that number, or nullptr when it is not a single-byte code page we know.
    // The objects live as long as the program; the same number gives the same object.
    static const CodePage* get(std::uint16_t number);

    std::uint16_t number() const { return number_; }
    std::string decode(std::string_view bytes) const;
    // The bytes of `text` in this code page; nullopt when a character cannot be held, with that
    // character (as UTF-8) in `bad`. Bytes that are not valid UTF-8 are taken as they stand.
    std::optional<std::string> encode(std::string_view text, std::string* bad = nullptr) const;

private:
    CodePage() = default;
    std::uint16_t number_ = 0;
    char32_t toUnicode_[256] = {};
    std::unordered_map<char32_t, std::uint8_t> fromUnicode_;
};

} // namespace platform::table
