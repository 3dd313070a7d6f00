/*
 * Builds the data-block file by patching a template. Export reads and checks the template,
 * collects the grid from the form and calls BuildDB1, which gathers the module label lines,
 * composes the text with DB1Text and writes text, names and lengths into the block. Only when that
 * gives 0 are the block and its label file written, both together through ReplaceBoth.
 */
#include "configurator/ethernet/DB1S5d.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/ethernet/CpuImage.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Screen.h"

#include <cstdio>
#include <filesystem>

TDB1S5d DB1S5d;

namespace {

using platform::table::Table;

// A field the table lacks and a null field both count as 0, so they appear as 0 in the DB1 text.
int Number(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    return f && !f->isNull() ? f->asInteger() : 0;
}

} // namespace

std::string DataBlockLabelFileOf(const std::string& target) {
    const std::filesystem::path p(target);
    std::string name = p.filename().string();
    if (const auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    // "ABCDEFST.S5D" gives "ABCDEFz0.seq"; a shorter name such as "AB.S5D" gives "ABz0.seq".
    return (p.parent_path() / (name.substr(0, 6) + "z0.seq")).string();
}

std::string DB1Text(int obNr, int zeitraster, int zykluszeit,
                    const std::vector<std::vector<std::string>>& grid) {
    char head[96];
    std::snprintf(head, sizeof head, "DB1 TFB: OB%-d %-d ; SDP: WD %-d ; ", obNr, zeitraster, zykluszeit);
    std::string text = head;
    auto cell = [&](std::size_t row, std::size_t col) -> std::string {
        return row < grid.size() && col < grid[row].size() ? grid[row][col] : std::string();
    };
    // A row with an empty column 1 ends the grid, even when filled rows follow. Beyond the grid
    // cell answers with an empty text, which also ends the loop and lets the look at row r + 1 go
    // past the last row.
    for (std::size_t r = 0; !cell(r, 1).empty(); ++r) {
        for (std::size_t c = 0; c <= 16; ++c)
            if (const std::string v = cell(r, c); !v.empty()) text += v + " ";
        if (!cell(r + 1, 0).empty()) text += "; ";
    }
    text += "; END ;";
    // OB 13 with 100 and 500 and one grid row "A", "1" give 45 characters, padded to 46, because
    // BuildDB1 counts the text in 16-bit words.
    if (text.size() % 2) text += ' ';
    return text;
}

int TDB1S5d::BuildDB1(platform::bytes::Bytes& block, const std::string& fileName, std::string& label,
                      Table& cpu, const std::vector<std::vector<std::string>>& grid,
                      const std::string& dataDir) {
    namespace F = db1file;
    platform::table::Field* modules = cpu.findField("DBModule");
    // A module table the row names but that is missing throws: a label file without its modules would look
    // whole.
    if (modules && !modules->isNull())
        if (const auto file = LinkedTableFile(dataDir, modules->asString())) {
            Table t;
            t.setDatabaseName(file->parent_path());
            t.setTableName(file->filename().string());
            t.open();
            for (t.first(); !t.eof(); t.next())
                WriteModuleLabelLines(label, t);
        }
    const std::string text = platform::bytes::utf8ToCp1252(
        DB1Text(Number(cpu, "OBNr"), Number(cpu, "Zeitraster"), Number(cpu, "Zykluszeit"), grid));
    // Tested before the block is moved into the writer: on 5648 the caller's block is unchanged,
    // while label already holds the module lines.
    if (text.size() > F::TextRoom) return MsgNo(5648);
    platform::bytes::Writer w(std::move(block));
    const std::string name = platform::bytes::utf8ToCp1252(fileName).substr(0, F::NameWidth);
    for (std::size_t off : F::NameOffsets)
        for (std::size_t i = 0; i < name.size(); ++i)
            w.putU8(off + i, static_cast<std::uint8_t>(name[i]));
    for (std::size_t i = 0; i < text.size(); ++i)
        w.putU8(F::Text + i, static_cast<std::uint8_t>(text[i]));
    const auto length = static_cast<std::uint16_t>(text.size());
    // A text of 46 bytes gives 56 here, then 28 words for the block and 23 words for the text.
    w.putLe16(F::BlockBytes, static_cast<std::uint16_t>(length + 10));
    w.putBe16(F::BlockWords, static_cast<std::uint16_t>(length / 2 + 5));
    w.putBe16(F::TextWords, static_cast<std::uint16_t>(length / 2));
    block = w.take();
    return 0;
}

int TDB1S5d::Export(const std::string& target) {
    const auto templatePath = platform::fs::findCaseInsensitive(GetProgramDir(), "img@@@st");
    if (!templatePath) return MsgNo(5012);
    const auto content = platform::fs::readFile(*templatePath);
    if (!content || content->size() < db1file::FileSize) return MsgNo(5012);
    const std::string labelPath = DataBlockLabelFileOf(target);
    std::error_code ec;
    // The target "ABCDEFz0.seq" would be its own label file. Comparing the paths finds this even
    // when the file does not exist yet; equivalent finds two spellings of one existing file, and
    // ec keeps it from throwing when a file is missing.
    if (std::filesystem::path(labelPath) == std::filesystem::path(target) ||
        std::filesystem::equivalent(labelPath, target, ec))
        return MsgNo(5606);
    const platform::ui::HourGlassCursor busy; // until the export ends, on every way out
    platform::bytes::Bytes block(content->begin(), content->end());
    std::vector<std::vector<std::string>> grid;
    if (DBForm) {
        const ui::StringGrid& g = DBForm->CpuGrid;
        for (int r = 0; r < g.RowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < g.ColCount(); ++c)
                row.push_back(g.Cell(c, r));
            grid.push_back(std::move(row));
        }
    }
    std::string label;
    const int result = BuildDB1(block, std::filesystem::path(target).filename().string(), label,
                                DataModule1().CPUTable1, grid, ProjectDataDir());
    if (result != 0) return result;
    // Only the first 3200 bytes go out, however long the template is.
    if (!ReplaceBoth(target, std::string_view(reinterpret_cast<const char*>(block.data()), db1file::FileSize),
                     labelPath, label))
        return -1;
    return 0;
}
