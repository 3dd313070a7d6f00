// Rows as the conversions see them. The exports read a station row and connection rows field by field
// through `RowReader`; the imports describe each row they write as a list of field values (`RowValues`),
// which the table binding applies to the project's tables in order. Field names compare without regard
// to case, as the table layer looks them up. Texts here are UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tpx {

// A field that a conversion needs and a row does not have.
class MissingField : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RowReader {
public:
    virtual ~RowReader() = default;
    // A field read as text (numbers as decimal text), as integer (a text as the number it holds, blanks
    // and leading zeros allowed) or as boolean; null reads as "", 0 and false.
    virtual std::string text(std::string_view field) const = 0;
    virtual std::int32_t integer(std::string_view field) const = 0;
    virtual bool boolean(std::string_view field) const = 0;
    virtual bool isNull(std::string_view field) const = 0;
};

// One value that an import writes into a field. Texts are handed to the table as texts; where the field
// is numeric the table converts them ("007" becomes 7).
struct FieldValue {
    enum class Kind { Text, Integer, Boolean, Null };
    std::string field;
    Kind kind = Kind::Null;
    std::string text;
    std::int32_t integer = 0;
    bool boolean = false;
};

class RowValues {
public:
    void setText(std::string_view field, std::string_view text);
    void setInteger(std::string_view field, std::int32_t value);
    void setBoolean(std::string_view field, bool value);
    void setNull(std::string_view field);
    // The values in the order in which they were set; a later value for a field replaces the earlier.
    const std::vector<FieldValue>& values() const { return values_; }
    const FieldValue* find(std::string_view field) const;

private:
    void put(FieldValue v);
    std::vector<FieldValue> values_;
};

// A row held in memory: the values of a table row copied out, or the values an import made. Missing
// fields read as null, or throw MissingField in a strict row (a copy of a table row, which has all the
// fields of its table).
class MemoryRow : public RowReader {
public:
    MemoryRow() = default;
    explicit MemoryRow(const RowValues& values) { apply(values); }
    void apply(const RowValues& values);
    void set(const FieldValue& value);
    void setStrict(bool strict) { strict_ = strict; }

    std::string text(std::string_view field) const override;
    std::int32_t integer(std::string_view field) const override;
    bool boolean(std::string_view field) const override;
    bool isNull(std::string_view field) const override;

private:
    const FieldValue* get(std::string_view field) const;
    std::map<std::string, FieldValue> fields_; // by lower-case name
    bool strict_ = false;
};

// The number a text holds, as the table converts a text into a numeric field: leading and trailing
// blanks and leading zeros are allowed; anything else gives 0.
std::int32_t integerOfText(std::string_view text);

} // namespace tpx
