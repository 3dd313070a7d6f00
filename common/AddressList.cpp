#include "common/AddressList.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}
} // namespace

void AddAddressEntry(AddressEntries& list, std::string absolut, std::string symbol, std::string kommentar,
                     AddressSort sort) {
    absolut = trim(absolut);
    if (absolut.empty()) return;
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const AddressListEntry& e) { return sameText(e.Absolut, absolut); });
    if (!known) list.push_back({absolut, trim(symbol), trim(kommentar)});
    if (sort == AddressSort::Absolute)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.Absolut < b.Absolut; });
    else if (sort == AddressSort::Symbolic)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.Symbol < b.Symbol; });
}

AddressEntries RowsToList(const std::vector<AddressRow>& rows, const AddressRules& rules, AddressSort sort) {
    AddressEntries list;
    for (const auto& row : rows) {
        std::string absolut = row.Absolut;
        if (!absolut.empty() && rules.normalize) absolut = rules.normalize(list, absolut);
        AddAddressEntry(list, absolut, row.Symbol, row.Kommentar, sort);
    }
    return list;
}

std::string MessageLinePrefix(const std::string& kind, int row) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3s %03d ", kind.c_str(), row);
    return buf;
}

std::vector<std::string> CheckAddressList(AddressEntries& list, const AddressRules& rules,
                                          const std::string& kind, const std::string& badAddressText,
                                          const std::string& duplicateNameText) {
    return CheckAddressList(
        list, rules, [&kind](int row) { return MessageLinePrefix(kind, row); },
        [&badAddressText](int) { return badAddressText; }, duplicateNameText);
}

std::vector<std::string> CheckAddressList(AddressEntries& list, const AddressRules& rules,
                                          const std::function<std::string(int row)>& linePrefix,
                                          const std::function<std::string(int status)>& badAddressText,
                                          const std::string& duplicateNameText) {
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < list.size(); ++r) {
        const std::string address = rules.resolve ? rules.resolve(list, list[r].Absolut) : list[r].Absolut;
        if (const int status = rules.check ? rules.check(address) : 0; status != 0) {
            lines.push_back(linePrefix(static_cast<int>(r + 1)) + badAddressText(status));
            continue;
        }
        for (std::size_t j = 0; j < list.size(); ++j) {
            if (list[j].Symbol.empty()) list[j].Symbol = list[j].Absolut;
            if (list[r].Symbol.empty()) list[r].Symbol = list[r].Absolut;
            if (j == r || !sameText(list[r].Symbol, list[j].Symbol)) continue;
            lines.push_back(linePrefix(static_cast<int>(r + 1)) + duplicateNameText + " " +
                            std::to_string(j + 1));
        }
    }
    return lines;
}

std::string ResolveSymbol(const AddressEntries& list, const std::string& text) {
    if (text.empty()) return text;
    for (const auto& e : list)
        if (sameText(e.Symbol, text)) return e.Absolut.empty() ? text : e.Absolut;
    return text;
}

std::string AbsoluteToSymbol(const AddressEntries& list, const std::string& text) {
    const std::string absolut = ResolveSymbol(list, text);
    for (const auto& e : list)
        if (sameText(e.Absolut, absolut)) return e.Symbol.empty() ? absolut : e.Symbol;
    return absolut;
}

AddressEntries ReadAddressList(const platform::ini::IniFile& file, const AddressListKeys& keys) {
    AddressEntries list;
    const long count = file.ReadInteger(keys.section, keys.count, 0);
    for (long i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({file.ReadString(keys.section, keys.absolut + n, ""),
                        file.ReadString(keys.section, keys.symbol + n, ""),
                        file.ReadString(keys.section, keys.kommentar + n, "")});
    }
    return list;
}

void WriteAddressList(platform::ini::IniFile::Batch& batch, const AddressEntries& list,
                      const AddressListKeys& keys) {
    batch.WriteInteger(keys.section, keys.count, static_cast<long>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string n = std::to_string(i);
        batch.WriteString(keys.section, keys.absolut + n, list[i].Absolut);
        batch.WriteString(keys.section, keys.symbol + n, list[i].Symbol);
        batch.WriteString(keys.section, keys.kommentar + n, list[i].Kommentar);
    }
}

bool WriteAddressList(platform::ini::IniFile& file, const AddressEntries& list, const AddressListKeys& keys) {
    platform::ini::IniFile::Batch batch(file);
    WriteAddressList(batch, list, keys);
    return batch.Commit();
}
