/*
 * Answers questions about central module types from one constant table and three constant name
 * lists. FindModuleType compares a type text with the table and gives the whole row, with code,
 * element kind and channel size, while the Is... functions ask only the list of their group. The
 * lists repeat texts of the table, so a new digital, analog or counter module has to be entered in
 * both places with the same spelling. The data lasts as long as the program, so the returned spans
 * and pointers stay valid.
 */
#include "configurator/ethernet/CpuModuleTypes.h"

#include <algorithm>
#include <iterator>

namespace {

// The columns follow TModuleType: text, type code, element kind, slots, bytes per channel. "8AI
// U/I" thus has code 203, analog descriptors, two slots and two bytes per channel.
constexpr TModuleType Rows[] = {
    // digital input, output and combined modules
    {"8DI DC24V", 101, KindDigital, 1, 1},
    {"16DI DC24V", 102, KindDigital, 1, 1},
    {"32DI DC24V", 103, KindDigital, 1, 1},
    {"8DI AC120/230V", 104, KindDigital, 1, 1},
    {"16DI AC120/230V", 105, KindDigital, 1, 1},
    {"8DI NAMUR", 106, KindDigital, 1, 1},
    {"8DO DC24V/0.5A", 111, KindDigital, 1, 1},
    {"16DO DC24V/0.5A", 112, KindDigital, 1, 1},
    {"32DO DC24V/0.5A", 113, KindDigital, 1, 1},
    {"8DO DC24V/2A", 114, KindDigital, 1, 1},
    {"16DO DC24V/2A", 115, KindDigital, 1, 1},
    {"8DO AC230V/1A", 116, KindDigital, 1, 1},
    {"8DO Relay AC230V", 117, KindDigital, 1, 1},
    {"16DO Relay AC230V", 118, KindDigital, 2, 1},
    {"4DI/4DO DC24V", 121, KindDigital, 1, 1},
    {"8DI/8DO DC24V", 122, KindDigital, 1, 1},
    {"16DI/16DO DC24V", 123, KindDigital, 1, 1},
    {"32DI/32DO DC24V", 124, KindDigital, 2, 1},
    // analog input, output and combined modules
    {"2AI U/I", 201, KindAnalog, 1, 2},
    {"4AI U/I", 202, KindAnalog, 1, 2},
    {"8AI U/I", 203, KindAnalog, 2, 2},
    {"2AI RTD", 204, KindAnalog, 1, 2},
    {"4AI TC", 205, KindAnalog, 1, 2},
    {"2AO U/I", 211, KindAnalog, 1, 2},
    {"4AO U/I", 212, KindAnalog, 1, 2},
    {"2AO I", 213, KindAnalog, 1, 2},
    {"4AI/2AO U/I", 221, KindAnalog, 2, 2},
    // counter modules
    {"2CNT 24V/100kHz", 301, KindCounter, 1, 2},
    {"1CNT 5V/500kHz", 302, KindCounter, 1, 2},
    // the DP master interface module
    {"Q20-DPM01  DPM20 DP", 401, KindInterface, 1, 1},
    // function, communication, power and interface modules
    {"1SSI 24V", 501, KindFunction, 1, 2},
    {"2PWM DC24V", 502, KindFunction, 1, 2},
    {"1STEP 5V", 503, KindFunction, 1, 2},
    {"1POS 24V", 504, KindFunction, 1, 2},
    {"CP Q20 RS232", 511, KindFunction, 1, 1},
    {"CP Q20 RS485", 512, KindFunction, 1, 1},
    {"PS 24V/2A", 601, KindOther, 1, 1},
    {"PS 24V/5A", 602, KindOther, 1, 1},
    {"PS 24V/10A", 603, KindOther, 2, 1},
    {"IM Q20 Send", 611, KindOther, 1, 1},
    {"IM Q20 Receive", 612, KindOther, 1, 1},
    {"Slot Cover", 621, KindOther, 1, 1},
};
// 18 digital, 9 analog, 2 counter, 1 interface, 6 function and 6 other rows make 42; adding or
// dropping a row stops the build until this number is changed too.
static_assert(std::size(Rows) == 42);

constexpr const char* Digital[] = {
    "8DI DC24V",     "16DI DC24V",      "32DI DC24V",       "8DI AC120/230V",    "16DI AC120/230V",
    "8DI NAMUR",     "8DO DC24V/0.5A",  "16DO DC24V/0.5A",  "32DO DC24V/0.5A",   "8DO DC24V/2A",
    "16DO DC24V/2A", "8DO AC230V/1A",   "8DO Relay AC230V", "16DO Relay AC230V", "4DI/4DO DC24V",
    "8DI/8DO DC24V", "16DI/16DO DC24V", "32DI/32DO DC24V",
};
constexpr const char* Analog[] = {"2AI U/I", "4AI U/I", "8AI U/I", "2AI RTD",    "4AI TC",
                                  "2AO U/I", "4AO U/I", "2AO I",   "4AI/2AO U/I"};
constexpr const char* Counter[] = {"2CNT 24V/100kHz", "1CNT 5V/500kHz"};
static_assert(std::size(Digital) == 18 && std::size(Analog) == 9 && std::size(Counter) == 2);

// Comparing the std::string with a const char* compares the characters, not the addresses; case
// and inner blanks count.
bool In(std::span<const char* const> list, const std::string& type) {
    return std::any_of(list.begin(), list.end(), [&](const char* t) { return type == t; });
}

} // namespace

std::span<const TModuleType> ModuleTypeTable() {
    return Rows;
}

// Goes through the rows in order and hands out a pointer into the constant table, so the caller
// tests it for nullptr and must not free it.
const TModuleType* FindModuleType(const std::string& type) {
    for (const auto& row : Rows)
        if (type == row.type) return &row;
    return nullptr;
}

std::span<const char* const> DigitalModuleTypes() {
    return Digital;
}
std::span<const char* const> AnalogModuleTypes() {
    return Analog;
}
std::span<const char* const> CounterModuleTypes() {
    return Counter;
}
bool IsDigitalModule(const std::string& type) {
    return In(Digital, type);
}
bool IsAnalogModule(const std::string& type) {
    return In(Analog, type);
}
bool IsCounterModule(const std::string& type) {
    return In(Counter, type);
}
