// The address list of the symbol managers: lines of absolute address, symbolic name and comment, the rules
// that build the list from a grid (trimmed, an empty address dropped, the first of a duplicate address
// kept, an optional textual sort), the check that reports bad addresses and duplicate names as message
// lines, and the list's keys in an INI section ("AdressManager" of the settings file and of the address
// list files). Where the programs differ, the caller chooses: how an address is checked and written, how
// symbols resolve, and the key names.
#pragma once

#include "platform/ini/ini.h"

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

struct AddressListEntry {
    std::string Absolut;
    std::string Symbol;
    std::string Kommentar;
};
using AddressEntries = std::vector<AddressListEntry>;

// The sort of the list (the radio group IpSort): none, by absolute address, by symbolic name; both sorts
// compare plain text (10.0.0.2 before 9.0.0.1).
enum class AddressSort { None = 0, Absolute = 1, Symbolic = 2 };

// Adds the line unless its trimmed absolute address is empty or the list already holds that address
// (compared without regard to case; the first stays), then sorts the list as asked.
void AddAddressEntry(AddressEntries& list, std::string absolut, std::string symbol, std::string kommentar,
                     AddressSort sort);

// AddAddressEntry for many lines in a row: the list's addresses are kept in their case-folded form, so
// that a new line is not compared with every line before it. The list changes only through Add.
class AddressEntryAdder {
public:
    explicit AddressEntryAdder(AddressEntries& list);
    void Add(std::string absolut, std::string symbol, std::string kommentar, AddressSort sort);

private:
    AddressEntries& list_;
    std::unordered_set<std::string> known_;
};

// The caller's address rules: `normalize` rewrites a valid absolute address into its stored form (the IP
// lists write "%-d.%-d.%-d.%-d") and leaves any other text as it is; `check` gives 0 for a valid address
// or the number of its fault; `resolve` turns a symbolic name into its address.
struct AddressRules {
    std::function<std::string(const AddressEntries& sofar, const std::string& text)> normalize;
    std::function<int(const std::string& text)> check;
    std::function<std::string(const AddressEntries& list, const std::string& text)> resolve;
};

// One grid row of texts: absolute address, symbolic name, comment.
using AddressRow = AddressListEntry;
// Builds the list from the rows in order: each absolute address normalised (resolved against the lines
// taken so far), then AddAddressEntry.
AddressEntries RowsToList(const std::vector<AddressRow>& rows, const AddressRules& rules, AddressSort sort);

// The check of a list as message lines "<kind> %-.03d <text>": for each line r (from 1) whose resolved
// address fails, one line with `badAddressText`; for a valid one, one line "<kind> %-.03d <text> %d" for
// every other line j with the same symbolic name (without regard to case), naming j + 1. A line without
// a symbolic name takes its absolute address as name first (it is stored so).
std::vector<std::string> CheckAddressList(AddressEntries& list, const AddressRules& rules,
                                          const std::string& kind, const std::string& badAddressText,
                                          const std::string& duplicateNameText);
// The same with each line's prefix made by the caller from the row (another program writes its whole
// kind text) and the text of a bad address chosen by its fault (the MAC lists say which fault it is).
std::vector<std::string> CheckAddressList(AddressEntries& list, const AddressRules& rules,
                                          const std::function<std::string(int row)>& linePrefix,
                                          const std::function<std::string(int status)>& badAddressText,
                                          const std::string& duplicateNameText);

// The first line whose symbolic name equals the text without regard to case gives its absolute address
// (when not empty); any other text comes back unchanged.
std::string ResolveSymbol(const AddressEntries& list, const std::string& text);
// The symbolic name of the line whose absolute address equals the resolved text (when it has one); else
// the resolved text.
std::string AbsoluteToSymbol(const AddressEntries& list, const std::string& text);

// The key names of a list in its section (the IPv4 half by default).
struct AddressListKeys {
    const char* section = "AdressManager";
    const char* count = "IpAdressCount";
    const char* absolut = "IpAbsAdress";
    const char* symbol = "IpSymAdress";
    const char* kommentar = "IpKommentar";
};

// The key names of the MAC half.
inline constexpr AddressListKeys MacAddressListKeys{"AdressManager", "MacAdressCount", "MacAbsAdress",
                                                    "MacSymAdress", "MacKommentar"};
// The key names of the IPv4 half.
inline constexpr AddressListKeys IpAddressListKeys{};

// The list as stored (count, then the three texts of each index from 0), unchecked and unsorted; read in
// one pass over the section. A missing count reads as 0; a count beyond the keys gives empty lines, at
// most 499 more than the section has keys (a table holds 499 lines).
AddressEntries ReadAddressList(const platform::ini::IniFile& file, const AddressListKeys& keys = {});
// Writes the count and the lines in one batch; every other key and section of the file stays, also the
// keys of higher indices left from a longer list (the count says how many count). False when the file
// could not be written.
[[nodiscard]] bool WriteAddressList(platform::ini::IniFile& file, const AddressEntries& list,
                                    const AddressListKeys& keys = {});
// The same keys added to a batch of the caller.
void WriteAddressList(platform::ini::IniFile::Batch& batch, const AddressEntries& list,
                      const AddressListKeys& keys = {});

// The message line prefix of a row: "<kind> " and the row as three digits ("ADR 007 ").
std::string MessageLinePrefix(const std::string& kind, int row);

// Both lists of an address-list store: the section "AdressManager" of the settings file or of an
// address-list file (.adr).
struct AddressBook {
    AddressEntries Mac;
    AddressEntries Ip;
};

// The symbol manager's three settings kept beside the lists in the settings file (not in .adr files).
struct AddressSettings {
    bool SymAnzeige = false; // symbolic display of every address field
    int MacSort = 0;         // sort choice of the MAC table, 0..2
    int IpSort = 0;          // sort choice of the IP table, 0..2
};

// Both halves of the section, MAC then IPv4; a file without the section gives two empty lists.
AddressBook ReadAddressBook(const platform::ini::IniFile& file);
// Adds both halves to a batch in the stored key order: MAC count and lines, then IPv4 count and lines.
void WriteAddressBook(platform::ini::IniFile::Batch& batch, const AddressBook& book);
// Reads an address-list file (.adr); a missing or unreadable file gives two empty lists.
AddressBook LoadAddressFile(const std::filesystem::path& file);
// Writes both halves into an address-list file with one atomic replace (temp file, then rename); other keys
// of an existing file stay, also those of a longer list before. False when it could not be written.
[[nodiscard]] bool SaveAddressFile(const std::filesystem::path& file, const AddressBook& book);
// The three settings; missing keys read as off and 0, a sort choice outside 0..2 as 0.
AddressSettings ReadAddressSettings(const platform::ini::IniFile& file);
// Adds the three settings to a batch: SymAnzeige "1"/"0", MacSort, IpSort.
void WriteAddressSettings(platform::ini::IniFile::Batch& batch, const AddressSettings& settings);
