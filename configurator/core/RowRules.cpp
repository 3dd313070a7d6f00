#include "configurator/core/RowRules.h"

#include "configurator/core/ProjectTables.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using platform::table::Field;
using platform::table::Table;

namespace {

// A field's number, nothing where the row holds none (or the table has no such field: a table of an older
// structure, or a text that is no number).
std::optional<long long> NumberOf(Table& t, const char* name) {
    Field* f = t.findField(name);
    if (!f || f->isNull()) return std::nullopt;
    try {
        return f->asInteger();
    } catch (const platform::table::TableError&) {
        return std::nullopt;
    }
}

std::string TextOf(Table& t, const char* name) {
    Field* f = t.findField(name);
    return f && !f->isNull() ? f->asString() : std::string();
}

// The bytes a module takes in one image: from its address, as many as its length; none without both.
using Range = std::optional<std::pair<long long, long long>>;
Range RangeOf(Table& t, const char* address, const char* length) {
    const auto from = NumberOf(t, address), bytes = NumberOf(t, length);
    if (!from || !bytes || *bytes <= 0) return std::nullopt;
    return std::pair{*from, *from + *bytes};
}

bool Overlaps(const std::vector<std::pair<long long, long long>>& taken, const Range& range) {
    if (!range) return false;
    for (const auto& [from, to] : taken)
        if (range->first < to && from < range->second) return true;
    return false;
}

// What the rules look at in a row.
struct Values {
    std::optional<long long> bus;
    Range in, out;
    std::string stationType;
};

// The station whose modules the table holds: the station type of the rows the table's chain vouches for,
// else of most rows (the first of them where two types are as many).
std::string StationOf(const std::vector<Values>& rows, const std::vector<bool>& vouched) {
    const bool anyVouched = std::find(vouched.begin(), vouched.end(), true) != vouched.end();
    std::map<std::string, std::size_t> count;
    std::optional<std::string> most;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (anyVouched && !(i < vouched.size() && vouched[i])) continue;
        const std::size_t n = ++count[rows[i].stationType];
        if (!most || n > count[*most]) most = rows[i].stationType;
    }
    return most.value_or(std::string());
}

} // namespace

platform::table::RowCheck ProjectRowRules(int kind) {
    if (kind != NodeDPSlave && kind != NodeModul) return {};
    return [kind](Table& t, const std::vector<bool>& vouched) {
        std::vector<Values> rows;
        for (t.first(); !t.eof(); t.next())
            rows.push_back({NumberOf(t, "BusAdresse"), RangeOf(t, "I_Adress", "I_Adress_Len"),
                            RangeOf(t, "O_Adress", "O_Adress_Len"), TextOf(t, "StationTyp")});
        std::vector<bool> admitted(rows.size(), false);
        const std::string station = kind == NodeModul ? StationOf(rows, vouched) : std::string();
        std::set<long long> buses;
        std::vector<std::pair<long long, long long>> inputs, outputs;
        // The rows the chain vouches for first: a row from elsewhere never pushes out one of the table's own.
        for (const bool pass : {true, false})
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if ((i < vouched.size() && vouched[i]) != pass) continue;
                const Values& v = rows[i];
                if (kind == NodeDPSlave) {
                    admitted[i] = !v.bus || buses.insert(*v.bus).second;
                    continue;
                }
                if (v.stationType != station || Overlaps(inputs, v.in) || Overlaps(outputs, v.out)) continue;
                admitted[i] = true;
                if (v.in) inputs.push_back(*v.in);
                if (v.out) outputs.push_back(*v.out);
            }
        return admitted;
    };
}
