/*
 * Keeps the recording options of a variable table in an ini file and appends the recorded values
 * to a text file. AddValue fills a pending line, and WriteTickLine or WriteValueLine then opens
 * the file, writes that line and closes the file again. Start or NewHeader must come first,
 * because they decide whether recording is active and set the separator and the line count. A
 * failed write is only remembered at first, and Close turns it into the status.
 */
#include "vartable/SsvRecord.h"

#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <cstdio>

namespace {
constexpr const char* Section = "AOptions";

std::string key(const char* name, int n) {
    return name + std::to_string(n);
}

// A byte-sized key: a value outside 0 to 255 reads as the default.
std::uint8_t readByte(const platform::ini::IniFile& ini, const char* name, int n, std::uint8_t def) {
    long v = ini.ReadInteger(Section, key(name, n), def);
    return v >= 0 && v <= 255 ? static_cast<std::uint8_t>(v) : def;
}

// Left-aligned and padded to five places: 12 is followed by three blanks. Longer numbers widen the
// field, and 16 bytes hold any 32-bit number with its sign.
std::string lineNumber(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%-5d", n);
    return text;
}
} // namespace

TRecOptions DefaultRecOptions(int n) {
    TRecOptions o;
    o.Datei = "Rec" + std::to_string(n) + ".dat";
    return o;
}

TRecOptions ReadRecOptions(const platform::ini::IniFile& ini, int n) {
    // The defaults go in first, and each key then falls back on the value already there.
    TRecOptions o = DefaultRecOptions(n);
    o.Datei = ini.ReadString(Section, key("Datei", n), o.Datei);
    o.Aufzeich = readByte(ini, "Aufzeich", n, o.Aufzeich);
    o.Format = readByte(ini, "Format", n, o.Format);
    o.Trenner = readByte(ini, "Trenner", n, o.Trenner);
    long interval = ini.ReadInteger(Section, key("Intervall", n), o.Intervall);
    // A value below 10 leaves the default. The upper limit keeps the conversion to int from losing
    // bits where long is wider.
    if (interval >= 10 && interval <= 0x7FFFFFFF) o.Intervall = static_cast<int>(interval);
    o.AufzAend = ini.ReadBool(Section, key("AufzAend", n), o.AufzAend);
    o.ClearFile = ini.ReadBool(Section, key("ClearFile", n), o.ClearFile);
    o.AutoStart = ini.ReadBool(Section, key("AutoStart", n), o.AutoStart);
    return o;
}

bool WriteRecOptions(platform::ini::IniFile& ini, int n, const TRecOptions& o, bool writeInterval) {
    // The key names must match those in ReadRecOptions.
    platform::ini::IniFile::Batch batch(ini);
    batch.WriteString(Section, key("Datei", n), o.Datei);
    batch.WriteInteger(Section, key("Aufzeich", n), o.Aufzeich);
    batch.WriteInteger(Section, key("Format", n), o.Format);
    batch.WriteInteger(Section, key("Trenner", n), o.Trenner);
    if (writeInterval) batch.WriteInteger(Section, key("Intervall", n), o.Intervall);
    batch.WriteBool(Section, key("AufzAend", n), o.AufzAend);
    batch.WriteBool(Section, key("ClearFile", n), o.ClearFile);
    batch.WriteBool(Section, key("AutoStart", n), o.AutoStart);
    return batch.Commit();
}

TsvRec::~TsvRec() {
    if (file_) std::fclose(file_);
}

int TsvRec::Start(const std::vector<std::string>& markedItems) {
    // Has to happen before NewHeader, since Open appends to whatever is there.
    if (Options.ClearFile) platform::fs::deleteFile(Options.Datei);
    return NewHeader(markedItems);
}

int TsvRec::NewHeader(const std::vector<std::string>& markedItems) {
    // Sets the flag that Open and WriteHeader test. Without a marked row no file is opened and the
    // status is 0.
    Prepare(!markedItems.empty());
    int status = Open();
    if (status == 0) WriteHeader(markedItems);
    // After a failed Open this finds no file and returns 0, so the error of Open is the one
    // returned.
    int closed = Close();
    return status ? status : closed;
}

int TsvRec::WriteValueLine() {
    int status = Open();
    if (status == 0) WriteLine();
    int closed = Close();
    return status ? status : closed;
}

int TsvRec::WriteTickLine(bool write, const std::string& timeText) {
    int status = Open();
    if (status != 0) {
        ResetLine(); // the line is lost with the failed write, not carried into the next tick
        return status;
    }
    if (write) {
        AddTime(timeText);
        WriteLine();
    } else {
        ResetLine();
    }
    return Close();
}

int TsvRec::Open() {
    if (!active_) return 0;
    if (file_) return 0;
    // Binary mode keeps the CR LF as written; text mode on Windows would add a second CR.
    file_ = std::fopen(Options.Datei.c_str(), "ab");
    writeFailed_ = false;
    return file_ ? 0 : RecFileError;
}

int TsvRec::WriteHeader(const std::vector<std::string>& markedItems) {
    if (!active_) return 0;
    separator_ = Options.Trenner == 0 ? "\t" : "";
    // The leading separator leaves the first column to the line numbers, so each item address
    // stands above its values.
    std::string header = separator_;
    for (const auto& item : markedItems)
        header += item + separator_;
    header += "Timestamp";
    lineCounter_ = 1;
    line_ = Options.Trenner == 1 ? std::string() : lineNumber(1) + separator_;
    if (Options.Trenner == 0) {
        writeText(Options.Datei + "\r\n");
        writeText("\r\n");
        writeText(header + "\r\n");
        writeText("\r\n");
    }
    return 0;
}

void TsvRec::AddValue(const std::string& text) {
    if (Options.Trenner == 1)
        line_ = text;
    else
        line_ += text + separator_;
}

void TsvRec::AddTime(const std::string& timeText) {
    if (Options.Trenner == 0) line_ += timeText;
}

void TsvRec::WriteLine() {
    writeText(line_ + "\r\n");
    // Counted before ResetLine, which puts the new number at the front of the next line. Ticks
    // that are not written use up no number.
    ++lineCounter_;
    ResetLine();
}

void TsvRec::ResetLine() {
    line_ = Options.Trenner == 1 ? std::string() : lineNumber(lineCounter_) + separator_;
}

int TsvRec::Close() {
    if (!file_) return 0;
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // the buffer, so a full disk may show only here.
    bool ok = std::fclose(file_) == 0 && !writeFailed_;
    file_ = nullptr;
    return ok ? 0 : RecFileError;
}

void TsvRec::writeText(const std::string& text) {
    if (!file_) return;
    // The file is Windows-1252 text, as the other programs' text files; the program's texts are UTF-8.
    const std::string bytes = platform::bytes::utf8ToCp1252(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) writeFailed_ = true;
}
