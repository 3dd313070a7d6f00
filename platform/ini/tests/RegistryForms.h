// registry.ini forms for the tests of every reader of the CP request server's settings (the INI layer,
// Brisko and its switches, Nimbo): lines without "=", 8-bit and UTF-16 text mixed, byte-order marks of the
// other order, last lines without a line end, allow lists. Each is read as an editor shows it, or named.
#pragma once

#include "platform/ini/ini.h"

#include <string>
#include <vector>

namespace registry_forms {

using platform::ini::TextForm;

inline std::string Utf16(const std::string& text, bool le) {
    return platform::ini::EncodeText(text, {le ? TextForm::Utf16LE : TextForm::Utf16BE, false, "\r\n"});
}
inline const std::string kLeMark = "\xFF\xFE", kBeMark = "\xFE\xFF";
inline const std::string kSection = "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]";

struct Form {
    const char* name;
    std::string bytes;
    // Read: the values the CP request server takes; else a part of the reason the file is named for.
    bool read;
    std::string address, allow;
    std::string why;
    // The CP request server refuses the values read (it stays closed, named).
    bool serverRefuses = false;
};

// `port`: the CpServerPort line's value, for the readers that take one.
inline std::vector<Form> Forms(const std::string& port) {
    const std::string head = kSection + "\r\nCpServerPort=" + port + "\r\n";
    const std::string headLf = kSection + "\nCpServerPort=" + port + "\n";
    const std::string local = "CpServerAddress=127.0.0.1";
    return {
        // As an editor shows them, and read so.
        {"8-bit, CR LF", head + local + "\r\n", true, "127.0.0.1", "", ""},
        {"UTF-16 LE without a mark, the last line without a line end", Utf16(head + local, true), true,
         "127.0.0.1", "", ""},
        {"UTF-16 BE without a mark, the last line without a line end", Utf16(head + local, false), true,
         "127.0.0.1", "", ""},
        {"UTF-16 LE with its mark, the last line ending in \xC4\x8D (0D 01) without a line end",
         kLeMark + Utf16(head + local + "\r\nDatabase=sz:Ra\xC4\x8D", true), true, "127.0.0.1", "", ""},
        {"UTF-16 without a mark, 8-bit lines added", Utf16(head, true) + local + "\n", true, "127.0.0.1", "",
         ""},
        {"UTF-16 with its mark, 8-bit lines added", kLeMark + Utf16(head, true) + local + "\n", true,
         "127.0.0.1", "", ""},
        {"8-bit (LF), UTF-16 LE lines added", headLf + Utf16(";x\r\n" + local + "\r\n", true), true,
         "127.0.0.1", "", ""},
        {"8-bit (CR LF), UTF-16 LE lines added", head + Utf16(";x\r\n" + local + "\r\n", true), true,
         "127.0.0.1", "", ""},
        {"8-bit, UTF-16 lines added with their mark", headLf + kLeMark + Utf16(local + "\r\n", true), true,
         "127.0.0.1", "", ""},
        {"8-bit of an odd length, UTF-16 BE lines added", head + ";\r\n" + Utf16(local + "\r\n", false), true,
         "127.0.0.1", "", ""},
        {"an allow list", head + local + "\r\nCpServerAllow=127.0.0.1,10.0.0.0/8\r\n", true, "127.0.0.1",
         "127.0.0.1,10.0.0.0/8", ""},
        {"an allow list with an empty last item", head + local + "\r\nCpServerAllow=10.0.0.7,\r\n", true,
         "127.0.0.1", "10.0.0.7,", "", true},
        // Lines that are not read: named.
        {"a line without \"=\"", head + "CpServerAddress 127.0.0.1\r\n", false, "", "",
         "line 3 \"CpServerAddress 127.0.0.1\" is neither a section, a key with \"=\", a comment nor blank"},
        {"a line with \":\"", head + "CpServerAddress: 127.0.0.1\r\n", false, "", "", "line 3"},
        {"\"=\" as an overlong UTF-8 sequence",
         head + "CpServerAddress\xC0\xBD"
                "127.0.0.1\r\n",
         false, "", "", "line 3"},
        {"an allow list without \"=\"", head + local + "\r\nCpServerAllow 10.0.0.7\r\n", false, "", "",
         "line 4"},
        {"a section line without \"]\"", kSection.substr(0, kSection.size() - 1) + "\r\n" + local + "\r\n",
         false, "", "", "line 1"},
        {"a key without a name", head + "=127.0.0.1\r\n", false, "", "", "line 3"},
        {"UTF-16 LE text behind a BE mark", kBeMark + Utf16(head + local + "\r\n", true), false, "", "",
         "does not follow its byte-order mark"},
        {"UTF-16 BE text behind an LE mark", kLeMark + Utf16(head + local + "\r\n", false), false, "", "",
         "does not follow its byte-order mark"},
        // Bytes of a last comment line that also read as 8-bit lines: not taken as lines.
        {"UTF-16 with its mark, a last comment whose characters spell 8-bit lines",
         kLeMark + Utf16(head + local + "\r\n;", true) + "\nCpServerAddress=0.0.0.0 \n", false, "", "",
         "8-bit lines added behind a UTF-16 line that has not ended"},
        {"UTF-16 without a mark, 8-bit text added without a line end (even)",
         Utf16(head + local + "\r\n", true) + "CpServerAllow=10.0.0.7", false, "", "",
         "bytes that read as UTF-16 characters and as 8-bit lines"},
        {"UTF-16 without a mark, 8-bit text added without a line end (odd)",
         Utf16(head + local + "\r\n", true) + "CpServerAllow=10.0.0.77", false, "", "",
         "UTF-16 text of an odd number of bytes"},
        // (Read whole as UTF-16 or as 8-bit text with UTF-16 added, as the length falls: named either way.)
        {"8-bit, UTF-16 lines added whose last line does not end", headLf + Utf16(";x\r\n" + local, true),
         false, "", "", "cannot be read"},
        {"an 8-bit line that does not end, UTF-16 lines added", headLf + local + Utf16(";x\r\n", true), false,
         "", "", "cannot be read"},
    };
}

} // namespace registry_forms
