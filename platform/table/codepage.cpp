#include "platform/table/codepage.h"

#include "platform/bytes/codepage.h"

#include <iconv.h>

#include <map>
#include <memory>
#include <mutex>

namespace platform::table {

using bytes::appendUtf8;
using bytes::decodeUtf8;

namespace {

// The code point of one byte through iconv; false when the byte alone is no character of the page
// (a lead byte of a multi-byte page, or undefined).
bool iconvByte(iconv_t cd, std::uint8_t byte, char32_t& cp) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return false;
    if (ol != sizeof out - 4) return false;
    cp = static_cast<std::uint8_t>(out[0]) | static_cast<std::uint8_t>(out[1]) << 8 |
         static_cast<std::uint8_t>(out[2]) << 16 |
         static_cast<char32_t>(static_cast<std::uint8_t>(out[3])) << 24;
    return true;
}

} // namespace

const CodePage* CodePage::get(std::uint16_t number) {
    // Built once per number and kept; guarded by the mutex because tables open on several threads.
    static std::mutex mutex;
    static std::map<std::uint16_t, std::unique_ptr<CodePage>> pages;
    std::lock_guard lock(mutex);
    if (auto it = pages.find(number); it != pages.end()) return it->second.get();

    auto page = std::unique_ptr<CodePage>(new CodePage);
    page->number_ = number;
    if (number == 1252) {
        // Windows-1252 as the rest of the suite has it: the five bytes the page leaves undefined stand
        // for the C1 controls of the same value, so every byte reads back as it was.
        for (int b = 0; b < 256; ++b) {
            const std::string utf8 = platform::bytes::cp1252ToUtf8(std::string(1, static_cast<char>(b)));
            char32_t cp = 0;
            decodeUtf8(utf8, 0, cp);
            page->toUnicode_[b] = cp;
        }
    } else {
        const std::string name = "CP" + std::to_string(number);
        iconv_t cd = iconv_open("UTF-32LE", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            pages[number] = nullptr;
            return nullptr;
        }
        bool singleByte = true;
        for (int b = 0; b < 256 && singleByte; ++b) {
            char32_t cp = 0;
            if (iconvByte(cd, static_cast<std::uint8_t>(b), cp))
                page->toUnicode_[b] = cp;
            else if (b < 0x80)
                singleByte = false; // ASCII that does not stand alone: not a page for us
            else
                page->toUnicode_[b] = 0xFFFD; // undefined in the page: reads as the replacement sign
        }
        iconv_close(cd);
        if (!singleByte) {
            pages[number] = nullptr;
            return nullptr;
        }
    }
    for (int b = 255; b >= 0; --b)
        if (page->toUnicode_[b] != 0xFFFD)
            page->fromUnicode_[page->toUnicode_[b]] = static_cast<std::uint8_t>(b);
    return (pages[number] = std::move(page)).get();
}

std::string CodePage::decode(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80 && toUnicode_[b] == b)
            out.push_back(c);
        else
            appendUtf8(out, toUnicode_[b]);
    }
    return out;
}

std::optional<std::string> CodePage::encode(std::string_view text, std::string* bad) const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(text, i, cp);
        if (n == 0) { // not UTF-8: a byte of the file's own encoding, kept as it is
            out.push_back(text[i++]);
            continue;
        }
        const auto it = fromUnicode_.find(cp);
        if (it == fromUnicode_.end()) {
            if (bad) *bad = std::string(text.substr(i, n));
            return std::nullopt;
        }
        out.push_back(static_cast<char>(it->second));
        i += n;
    }
    return out;
}

} // namespace platform::table
