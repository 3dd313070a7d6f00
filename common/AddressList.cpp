#include "common/AddressList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>
#include <unordered_map>

namespace {
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}
} // namespace

namespace {
void sortAs(AddressEntries& list, AddressSort sort) {
    if (sort == AddressSort::Absolute)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.Absolut < b.Absolut; });
    else if (sort == AddressSort::Symbolic)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.Symbol < b.Symbol; });
}

// The form in which two addresses that sameText takes for one are the same text.
std::string folded(std::string s) {
    for (char& c : s)
        c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

// Appends a line unless its address is empty or known already, then sorts as asked.
void AddAddressEntry(AddressEntries& list, std::string absolut, std::string symbol, std::string kommentar,
                     AddressSort sort) {
    AddressEntryAdder(list).Add(std::move(absolut), std::move(symbol), std::move(kommentar), sort);
}

AddressEntryAdder::AddressEntryAdder(AddressEntries& list) : list_(list) {
    for (const auto& e : list)
        known_.insert(folded(e.Absolut));
}

void AddressEntryAdder::Add(std::string absolut, std::string symbol, std::string kommentar,
                            AddressSort sort) {
    absolut = trim(absolut);
    if (absolut.empty()) return;
    if (known_.insert(folded(absolut)).second) list_.push_back({absolut, trim(symbol), trim(kommentar)});
    sortAs(list_, sort);
}

// Builds a list from grid rows, each address in its stored form.
AddressEntries RowsToList(const std::vector<AddressRow>& rows, const AddressRules& rules, AddressSort sort) {
    AddressEntries list;
    AddressEntryAdder adder(list);
    for (const auto& row : rows) {
        std::string absolut = row.Absolut;
        if (!absolut.empty() && rules.normalize) absolut = rules.normalize(list, absolut);
        adder.Add(absolut, row.Symbol, row.Kommentar, sort);
    }
    return list;
}

// "<kind> 007 ": the start of a message line about a row.
std::string MessageLinePrefix(const std::string& kind, int row) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3s %03d ", kind.c_str(), row);
    return buf;
}

// Message lines for bad addresses and repeated symbolic names.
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

// A symbolic name to its line's address; other texts unchanged.
std::string ResolveSymbol(const AddressEntries& list, const std::string& text) {
    if (text.empty()) return text;
    for (const auto& e : list)
        if (sameText(e.Symbol, text)) return e.Absolut.empty() ? text : e.Absolut;
    return text;
}

// An address (or name) to its line's symbolic name.
std::string AbsoluteToSymbol(const AddressEntries& list, const std::string& text) {
    const std::string absolut = ResolveSymbol(list, text);
    for (const auto& e : list)
        if (sameText(e.Absolut, absolut)) return e.Symbol.empty() ? absolut : e.Symbol;
    return absolut;
}

// One half of the section as stored, read in one pass.
AddressEntries ReadAddressList(const platform::ini::IniFile& file, const AddressListKeys& keys) {
    // One read of the section into a map (first entry of a key wins, as a single read finds it).
    std::unordered_map<std::string, std::string> values;
    for (const std::string& line : file.ReadSectionValues(keys.section)) {
        const auto eq = line.find('=');
        values.try_emplace(lower(line.substr(0, eq)), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    const auto value = [&](const std::string& key) {
        auto it = values.find(lower(key));
        return it == values.end() ? std::string() : it->second;
    };
    long count = 0;
    if (values.count(lower(keys.count))) count = file.ReadInteger(keys.section, keys.count, 0);
    // A hostile count makes no huge list: past the section's keys only empty lines could follow, and the
    // tables hold 499 of them at most.
    count = std::clamp<long>(count, 0, static_cast<long>(values.size()) + 499);
    AddressEntries list;
    list.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({value(keys.absolut + n), value(keys.symbol + n), value(keys.kommentar + n)});
    }
    return list;
}

// Count and lines of one half added to the caller's batch.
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

// Count and lines of one half written with one replace of the file.
bool WriteAddressList(platform::ini::IniFile& file, const AddressEntries& list, const AddressListKeys& keys) {
    platform::ini::IniFile::Batch batch(file);
    WriteAddressList(batch, list, keys);
    return batch.Commit();
}

// Both halves of the section, MAC first.
AddressBook ReadAddressBook(const platform::ini::IniFile& file) {
    return {ReadAddressList(file, MacAddressListKeys), ReadAddressList(file, IpAddressListKeys)};
}

// Both halves added to a batch in the stored key order.
void WriteAddressBook(platform::ini::IniFile::Batch& batch, const AddressBook& book) {
    WriteAddressList(batch, book.Mac, MacAddressListKeys);
    WriteAddressList(batch, book.Ip, IpAddressListKeys);
}

// Both halves of an address-list file.
AddressBook LoadAddressFile(const std::filesystem::path& file) {
    return ReadAddressBook(platform::ini::IniFile(file));
}

// Both halves into an address-list file, one atomic replace.
bool SaveAddressFile(const std::filesystem::path& file, const AddressBook& book) {
    platform::ini::IniFile ini(file);
    platform::ini::IniFile::Batch batch(ini);
    WriteAddressBook(batch, book);
    return batch.Commit();
}

// The symbol manager's three settings, with their defaults.
AddressSettings ReadAddressSettings(const platform::ini::IniFile& file) {
    const auto sortChoice = [&](const char* key) {
        const long v = file.ReadInteger("AdressManager", key, 0);
        return v >= 0 && v <= 2 ? static_cast<int>(v) : 0;
    };
    return {file.ReadBool("AdressManager", "SymAnzeige", false), sortChoice("MacSort"), sortChoice("IpSort")};
}

// The three settings added to a batch.
void WriteAddressSettings(platform::ini::IniFile::Batch& batch, const AddressSettings& settings) {
    batch.WriteBool("AdressManager", "SymAnzeige", settings.SymAnzeige);
    batch.WriteInteger("AdressManager", "MacSort", settings.MacSort);
    batch.WriteInteger("AdressManager", "IpSort", settings.IpSort);
}
