// A station that went through a CP image and came back: its rows read as "field=value" texts, and the
// station row as the image carries it back (the header's fixed-width texts with their blank padding, MAC
// addresses in the converter's small hex digits, the link naming the new connection table).
#pragma once

#include "platform/table/table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Every row of a project table as "field=value" texts, by our table layer.
inline std::vector<std::vector<std::string>> TableRows(const std::filesystem::path& dir,
                                                       const std::string& name) {
    platform::table::Table t;
    t.setDatabaseName(dir);
    t.setTableName(name);
    t.open();
    std::vector<std::vector<std::string>> out;
    for (t.first(); !t.eof(); t.next()) {
        std::vector<std::string> row;
        for (int i = 0; i < t.fieldCount(); ++i)
            row.push_back(t.field(i).name() + "=" + (t.field(i).isNull() ? "" : t.field(i).asString()));
        out.push_back(row);
    }
    return out;
}

inline std::string ImageLower(std::string v) {
    for (char& c : v)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v;
}

// A text in a fixed-width field of the image, blank-padded to `width`.
inline std::string ImagePadded(std::string v, std::size_t width) {
    return v.append(width - std::min(width, v.size()), ' ');
}

// The station row `sent` as the image carries it back, its link naming `connectionTable`: the name in 19
// characters, the version in 8, the date cut to 8, the MAC addresses in small hex digits; all else as it was.
inline std::vector<std::string> StationRowAfterImage(const std::vector<std::string>& sent,
                                                     const std::string& connectionTable) {
    std::vector<std::string> out;
    for (const std::string& field : sent) {
        const std::string name = field.substr(0, field.find('='));
        std::string value = field.substr(field.find('=') + 1);
        if (name == "DBVerbindungen") value = connectionTable;
        if (name == "Stationsname") value = ImagePadded(value, 19);
        if (name == "Version") value = ImagePadded(value, 8);
        if (name == "Datum") value = value.substr(0, 8);
        if (name == "Stationsadresse" || name == "UhrZieladresse") value = ImageLower(value);
        out.push_back(name + "=" + value);
    }
    return out;
}

// A connection field that the image carries for the row's kind, as it comes back: TSAP and MAC hex in small
// digits, ports as the converter's five-digit texts, an empty IP address byte or DNS retry count as 0.
inline std::string ConnectionValueAfterImage(const std::string& name, std::string value) {
    if (name == "LokalerTsapHex" || name == "FremderTsapHex" || name == "AdresseFremd")
        return ImageLower(value);
    if (name == "LokalerPort" || name == "FremderPort") {
        char port[8];
        std::snprintf(port, sizeof port, "%.05u",
                      static_cast<unsigned>(value.empty() ? 0 : std::stoul(value)));
        return port;
    }
    if (value.empty() && (name.rfind("FremdeIPAdresse", 0) == 0 || name == "DNSRetry")) return "0";
    return value;
}
