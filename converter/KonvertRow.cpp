/*
 * Collects field values for a row and reads a row held in memory back as text, number or boolean.
 * The `RowValues` setters all pass through `put`, which keeps one entry per field;
 * `MemoryRow::apply` copies such a list into a map keyed by lower-case name. The typed readers go
 * through `get`, which folds null into nullptr, and then convert from whichever kind was stored.
 */
#include "converter/KonvertRow.h"

#include "platform/fs/fs.h"

#include <charconv>

namespace tpx {

using platform::fs::iequals;
using platform::fs::toLowerAscii;

void RowValues::put(FieldValue v) {
    for (FieldValue& old : values_)
        if (iequals(old.field, v.field)) {
            // The new value takes the old one's place, so a field set again keeps its first
            // position. Returning at once also keeps the moved-from `v` out of further
            // comparisons.
            old = std::move(v);
            return;
        }
    values_.push_back(std::move(v));
}

void RowValues::setText(std::string_view field, std::string_view text) {
    put({std::string(field), FieldValue::Kind::Text, std::string(text), 0, false});
}

void RowValues::setInteger(std::string_view field, std::int32_t value) {
    put({std::string(field), FieldValue::Kind::Integer, {}, value, false});
}

void RowValues::setBoolean(std::string_view field, bool value) {
    put({std::string(field), FieldValue::Kind::Boolean, {}, 0, value});
}

void RowValues::setNull(std::string_view field) {
    put({std::string(field), FieldValue::Kind::Null, {}, 0, false});
}

// The pointer refers into the vector; a later setter that adds a field can invalidate it.
const FieldValue* RowValues::find(std::string_view field) const {
    for (const FieldValue& v : values_)
        if (iequals(v.field, field)) return &v;
    return nullptr;
}

std::int32_t integerOfText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: " 007 " gives 7, but "12a", "+5", an empty text and a number
    // beyond 32 bits give 0.
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return v;
}

void MemoryRow::apply(const RowValues& values) {
    for (const FieldValue& v : values.values())
        set(v);
}

void MemoryRow::set(const FieldValue& value) {
    fields_[toLowerAscii(value.field)] = value;
}

const FieldValue* MemoryRow::get(std::string_view field) const {
    auto it = fields_.find(toLowerAscii(field));
    // A field stored as null is still in the map, so a strict row throws only for a name that was
    // never set.
    if (it == fields_.end() && strict_) throw MissingField("The table has no field " + std::string(field));
    return it == fields_.end() || it->second.kind == FieldValue::Kind::Null ? nullptr : &it->second;
}

std::string MemoryRow::text(std::string_view field) const {
    const FieldValue* v = get(field);
    if (!v) return {};
    switch (v->kind) {
    case FieldValue::Kind::Text:
        return v->text;
    case FieldValue::Kind::Integer:
        return std::to_string(v->integer);
    case FieldValue::Kind::Boolean:
        return v->boolean ? "True" : "False";
    default:
        return {};
    }
}

std::int32_t MemoryRow::integer(std::string_view field) const {
    const FieldValue* v = get(field);
    if (!v) return 0;
    switch (v->kind) {
    case FieldValue::Kind::Text:
        return integerOfText(v->text);
    case FieldValue::Kind::Integer:
        return v->integer;
    case FieldValue::Kind::Boolean:
        return v->boolean ? 1 : 0;
    default:
        return 0;
    }
}

bool MemoryRow::boolean(std::string_view field) const {
    const FieldValue* v = get(field);
    if (!v) return false;
    switch (v->kind) {
    case FieldValue::Kind::Text:
        // "TRUE" and "2" are true; "yes" and "0" are false.
        return iequals(v->text, "true") || integerOfText(v->text) != 0;
    case FieldValue::Kind::Integer:
        return v->integer != 0;
    case FieldValue::Kind::Boolean:
        return v->boolean;
    default:
        return false;
    }
}

bool MemoryRow::isNull(std::string_view field) const {
    const FieldValue* v = get(field);
    // An empty text counts as null too, while a missing field in a strict row still throws from
    // `get`.
    return !v || (v->kind == FieldValue::Kind::Text && v->text.empty());
}

} // namespace tpx
