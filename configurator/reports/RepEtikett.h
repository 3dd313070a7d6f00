// Module labels: the label kind of a module type (from the catalogue file "ModulEtiketten.txt" in the
// program folder), the operand lines a module's addresses give, and the texts a symbol file gives them.
// BuildLabelLines puts a proposal onto the parameter form's label page.
#pragma once

#include <array>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

enum class LabelKind { DI8, DO8, DO4, AI4, AO4, AI2AO2, Other };

// The nine rows of a label: operand and text.
struct LabelLines {
    std::array<std::string, 9> oper, text;
};

class TEtikett {
public:
    // The kind of a module type text, compared whole and with case against the catalogue.
    LabelKind LabelKindOfModule(const std::string& moduleType);
    // Empties both columns.
    static void ClearLabelGrid(LabelLines& grid);
    // Fills the operand column for a kind and the input and output start addresses (rows 0 to 7; row 8 is
    // never filled here).
    static void FillOperands(LabelLines& grid, LabelKind kind, int inputStart, int outputStart);
    // Fills the text column from the lines of a symbol file.
    static void ReadLabelSymbols(std::istream& file, LabelLines& grid);

    // The catalogue file; read on first use (a missing file makes every module of kind Other).
    void SetCatalogue(std::filesystem::path file);

private:
    void load();
    std::filesystem::path catalogue_;
    bool loaded_ = false;
    std::vector<std::pair<std::string, LabelKind>> rows_;
};

// The program's one instance.
TEtikett& Etikett();

// The catalogue file's name in the program folder.
inline constexpr const char* LabelCatalogueFile = "ModulEtiketten.txt";

// Proposes the label of the module at `index` of its table on the parameter form's label page: a
// non-integer address edit is reported (5318) and the label stays; otherwise title and operands from type
// and addresses, texts from the DP master's or the CPU's symbol file when it is active.
void BuildLabelLines(int index);
