// Address texts: every Ethernet address that Topaxa, the analyzer and the variable table show, store or
// send passes through here. MAC addresses are written as 12 hex digits, IPv4 addresses dotted decimal.
// The unit parses, checks and formats them, translates between absolute addresses and the symbolic names
// of the two address lists, fills the address combo boxes of the windows that show them and builds the
// header texts of the status windows. Results are message numbers: 0 for success, else the number of the
// message that describes the fault. Main thread only.
#pragma once

#include "common/AddressList.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// One line of an address list: absolute address text, symbolic name, comment. The line of the shared
// address-list rules and store, so the lists go to and from the settings and .adr files as they are.
using SYMABSLINE = AddressListEntry;

// The two address lists and the symbolic display switch (check box `SymAnzeige` of the symbol manager).
// The symbol manager fills and replaces them; this unit only reads them.
extern std::vector<SYMABSLINE> MacAddressList;
extern std::vector<SYMABSLINE> IpAddressList;
extern bool SymAnzeige;

enum class AddressList { Mac, Ip };

// 0, 5821 (a character that is not a hex digit) or 5822 (not 12 characters); the text is resolved and
// trimmed first. On success `count` bytes (at most 6) are written.
int ParseMacAddress(const std::string& text, std::uint8_t* bytes, int count);
// As ParseMacAddress but without trimming and without writing anything.
int CheckMacAddress(const std::string& text);
// 0 or 5820; on success the four bytes in text order. Nothing is written beyond the fourth byte.
int ParseIpAddress(const std::string& text, std::uint8_t bytes[4]);
// 5820 for an empty text, else ParseIpAddress into a scratch buffer.
int CheckIpAddress(const std::string& text);

// `count` bytes from `first` on as two upper-case hex digits each, without separators.
void FormatHexBytes(const std::uint8_t* bytes, std::string& result, int count, int first);
// Four bytes from `first` on, every group with at least three digits (192.168.000.001).
void FormatIpAddress(const std::uint8_t* bytes, std::string& result, int first);
std::string FormatIpAddress(const std::uint8_t bytes[4]);

// A symbolic name to the absolute text of its line; any other text comes back unchanged. Names are
// compared with only the letters A to Z folded.
void ResolveMacSymbol(const std::string& text, std::string& result);
void ResolveIpSymbol(const std::string& text, std::string& result);
std::string ResolveMacSymbol(const std::string& text);
std::string ResolveIpSymbol(const std::string& text);
// The lines of an address list by name, for many look-ups while the list does not change: Resolve gives
// what ResolveMacSymbol or ResolveIpSymbol give for that list, Named every line of a name in list order
// (names compared with only the letters A to Z folded). Append indexes a line added at the list's end.
class AddressNames {
public:
    explicit AddressNames(const std::vector<SYMABSLINE>& list);
    std::string Resolve(const std::string& text) const;
    const std::vector<std::size_t>& Named(const std::string& name) const;
    void Append();

private:
    const std::vector<SYMABSLINE>& list_;
    std::unordered_map<std::string, std::vector<std::size_t>> named_;
};
// CheckMacAddress and ParseIpAddress of a text already resolved (they look up no name of their own).
int CheckResolvedMacAddress(const std::string& resolved);
int ParseResolvedIpAddress(const std::string& resolved, std::uint8_t bytes[4]);

// An address text (or a symbolic name) to the symbolic name of its line; any other text comes back in its
// absolute form.
void AddressToSymbol(AddressList list, const std::string& text, std::string& result);
std::string AddressToSymbol(AddressList list, const std::string& text);

// What an address field shows: the symbolic name while the symbolic display is on, else the absolute form.
std::string DisplayForm(AddressList list, const std::string& text);
// The display names of a list's lines, in list order.
std::vector<std::string> DisplayNames(AddressList list);

// The eleven address combo boxes of the parameter form, with their lists, in the order they are filled.
struct AddressComboRef {
    const char* name;
    AddressList list;
};
std::span<const AddressComboRef> ParameterFormAddressCombos();

// Refreshes the address fields and combo boxes of other windows, found by form name: 1 the transfer
// window, 2 the test window, 3 the protocol window (and with it the address fields of the transfer and
// test windows), 7 the parameter form, 10 all of these. A window that does not exist is left out.
void FillAddressCombos(int selector);

// The local IPv4 address of the online connection, asked of the test window's online library: 15 reply
// bytes, of which bytes 2 to 5 are the address. False when no library is loaded or the call fails; the
// online windows install it.
using LocalAddressQuery = std::function<bool(std::uint8_t reply[15])>;
void SetLocalAddressQuery(LocalAddressQuery query);

// The remote and local header texts of the status windows, by the protocol of the protocol window. Both
// stay as the caller had them for an unknown protocol; the local text of the IP protocol stays too when
// the online library gives no local address.
void GetStatusAddressTexts(std::string& remote, std::string& local);
