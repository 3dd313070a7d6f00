/*
 * Keeps the user's tools in step in four places: ToolList, the list box, the Tools menu and the
 * ToolOptions section of the INI file. FormCreate loads them from the INI file; adding, editing
 * and deleting then change all four by the same index. In the menu, position 0 is the fixed entry
 * and position 1 the separator, so tool i stands at position i + 2. Adding and editing go through
 * the separate ToolForm, which answers later by calling ToolAdded or ToolEdited. A click on a menu
 * entry leads to RunTool, which turns the position back into an index.
 */
#include "configurator/tools/ToolOptions.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/tools/ToolEigenschaften.h"
#include "platform/process/process.h"

TToolOptionForm* ToolOptionForm = nullptr;

namespace {

constexpr const char* Section = "ToolOptions";

const ControlRow Controls[] = {
    {ControlKind::Panel, "Tools", "", 8, 8, 240, 22, " Tools :"},
    {ControlKind::ListBox, "ToolListBox", "", 8, 34, 240, 150},
    {ControlKind::Button, "BHinzu", "", 256, 34, 90, 25, "Hinzufügen", ToolHelpContext},
    {ControlKind::Button, "BClear", "", 256, 64, 90, 25, "Löschen", ToolHelpContext},
    {ControlKind::Button, "BBearbeiten", "", 256, 94, 90, 25, "Bearbeiten", ToolHelpContext},
    {ControlKind::Button, "BAbbrechen", "", 256, 129, 90, 25, "&Schließen", ToolHelpContext},
    {ControlKind::Button, "BHilfe", "", 256, 159, 90, 25, "Hilfe", ToolHelpContext},
};

const CaptionRow Captions[] = {
    {TextNo(1710), ""},          {TextNo(84), "BHinzu"},     {TextNo(83), "BClear"},
    {TextNo(82), "BBearbeiten"}, {TextNo(81), "BAbbrechen"}, {TextNo(4), "BHilfe"},
};

// Builds a numbered INI key: key("PlugInTitel", 2) gives PlugInTitel2. Tools are numbered from 0
// without gaps, and PlugInCount tells how many are read.
std::string key(const char* name, int n) {
    return std::string(name) + std::to_string(n);
}

} // namespace

std::span<const ControlRow> TToolOptionForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TToolOptionForm::CaptionRows() {
    return Captions;
}

// As in the tool window, the comma expression builds the controls before the first lookup, so
// Tools must remain the first control reference declared.
TToolOptionForm::TToolOptionForm()
    : ui::Form("ToolOptionForm"), Tools((BuildControls(*this, Layout()), Need<ui::Panel>(*this, "Tools"))),
      ToolListBox(Need<ui::ListBox>(*this, "ToolListBox")), BHinzu(Need<ui::Button>(*this, "BHinzu")),
      BClear(Need<ui::Button>(*this, "BClear")), BBearbeiten(Need<ui::Button>(*this, "BBearbeiten")),
      BAbbrechen(Need<ui::Button>(*this, "BAbbrechen")), BHilfe(Need<ui::Button>(*this, "BHilfe")) {
    SetCaption("Tools-Optionen");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 362, 224);
    Tools.SetColor(0xB6B505); // RGB 5, 181, 182 as 0x00BBGGRR
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    // Selecting a row needs the same refresh of the buttons as activating the window, so both
    // share one handler.
    ToolListBox.OnClick = [this](ui::Component&) { FormActivate(); };
    BHinzu.OnClick = [this](ui::Component&) { BHinzuClick(); };
    BClear.OnClick = [this](ui::Component&) { BClearClick(); };
    BBearbeiten.OnClick = [this](ui::Component&) { BBearbeitenClick(); };
    BAbbrechen.OnClick = [this](ui::Component&) { BAbbrechenClick(); };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    ToolOptionForm = this;
}

ui::MenuItem& TToolOptionForm::menu() const {
    return MForm->MMenu_Tools;
}

// Position -1 appends. All entries get the same handler and carry no index, so deleting one needs
// no update of the others: RunTool works out the tool from the position at the time of the click.
void TToolOptionForm::insertMenuItem(int position, const std::string& title) {
    auto& item = menu().Insert(position, "Tool", title);
    item.OnClick = [this](ui::Component& sender) { RunTool(sender); };
}

void TToolOptionForm::FormCreate() {
    ToolList.clear();
    ToolListBox.SetItems({});
    // Without an INI file or a main window the list stays empty and the menu unchanged.
    if (!ProgramIni || !MForm) return;
    const long count = ProgramIni->ReadInteger(Section, "PlugInCount", 0);
    // The separator goes in before the loop, so the appended tools land behind it, starting at
    // position 2.
    if (count > 0) menu().Insert(1, "ToolSeparator", "-");
    for (int n = 0; n < count; ++n) {
        // A missing key yields an empty text, but the tool still takes its place, so list index
        // and INI number stay equal.
        TOOLDATA tool{ProgramIni->ReadString(Section, key("PlugInTitel", n), ""),
                      ProgramIni->ReadString(Section, key("PlugInProgram", n), ""),
                      ProgramIni->ReadString(Section, key("PlugInParameter", n), ""),
                      ProgramIni->ReadString(Section, key("PlugInWorking", n), "")};
        ToolList.push_back(tool);
        ToolListBox.AddItem(tool.Titel);
        insertMenuItem(-1, tool.Titel);
    }
}

void TToolOptionForm::FormActivate() {
    const bool selected = ToolListBox.ItemIndex() >= 0;
    BClear.SetEnabled(selected);
    BBearbeiten.SetEnabled(selected);
}

void TToolOptionForm::BHinzuClick() {
    // The tool window is reused, so texts left from the previous tool must be cleared.
    for (auto* e :
         {&ToolForm->ToolTitel, &ToolForm->ToolProgram, &ToolForm->ToolWorking, &ToolForm->ToolParameter})
        e->SetText("");
    // Must be set before the user can press OK, because BOKClick reads it to choose between adding
    // and editing.
    Adding = true;
    ToolForm->Position = ui::FormPosition::ScreenCenter;
    ToolForm->PlaceOnScreen(ui::application().ScreenWidth, ui::application().ScreenHeight);
    ToolForm->Show();
}

void TToolOptionForm::BBearbeitenClick() {
    const int i = ToolListBox.ItemIndex();
    if (i < 0 || i >= static_cast<int>(ToolList.size())) return;
    const TOOLDATA& tool = ToolList[static_cast<std::size_t>(i)];
    ToolForm->ToolTitel.SetText(tool.Titel);
    ToolForm->ToolProgram.SetText(tool.Program);
    ToolForm->ToolWorking.SetText(tool.Working);
    ToolForm->ToolParameter.SetText(tool.Parameter);
    Adding = false;
    // Show does not wait for the answer, so the index is remembered here for ToolEdited, which
    // does not look at the selection.
    EditIndex = i;
    ToolForm->Position = ui::FormPosition::ScreenCenter;
    ToolForm->PlaceOnScreen(ui::application().ScreenWidth, ui::application().ScreenHeight);
    ToolForm->Show();
}

// Removes the selected tool and renumbers those behind it. With A, B and C, deleting A makes B
// number 0 and C number 1, and PlugInCount becomes 2.
void TToolOptionForm::BClearClick() {
    const int i = ToolListBox.ItemIndex();
    if (i < 0 || i >= static_cast<int>(ToolList.size())) return;
    ToolList.erase(ToolList.begin() + i);
    menu().Delete(i + 2);
    ToolListBox.DeleteItem(i);
    // With the last tool gone, the separator at position 1 has nothing left to separate.
    if (ToolList.empty()) menu().Delete(1);
    // The section is written anew in one replace: a crash leaves the old list or the new one.
    if (ProgramIni) {
        platform::ini::IniFile::Batch batch(*ProgramIni);
        // Without erasing first, the keys of the former highest number would remain in the
        // section.
        batch.EraseSection(Section);
        batch.WriteInteger(Section, "PlugInCount", static_cast<long>(ToolList.size()));
        for (std::size_t n = 0; n < ToolList.size(); ++n) {
            const int k = static_cast<int>(n);
            batch.WriteString(Section, key("PlugInTitel", k), ToolList[n].Titel);
            batch.WriteString(Section, key("PlugInProgram", k), ToolList[n].Program);
            batch.WriteString(Section, key("PlugInWorking", k), ToolList[n].Working);
            batch.WriteString(Section, key("PlugInParameter", k), ToolList[n].Parameter);
        }
        if (!batch.Commit()) ShowIniWriteError(*ProgramIni);
    }
    // The deleted row was the selected one, so the buttons must follow the new state of the
    // selection.
    FormActivate();
}

void TToolOptionForm::BAbbrechenClick() {
    Close();
}

void TToolOptionForm::BHilfeClick() {
    ui::application().HelpContext(ToolHelpContext);
}

// Having no INI file counts as success, as there is nothing to write. The four keys go out in one
// batch.
bool TToolOptionForm::writeTool(int n, const TOOLDATA& tool) {
    if (!ProgramIni) return true;
    platform::ini::IniFile::Batch batch(*ProgramIni);
    batch.WriteString(Section, key("PlugInTitel", n), tool.Titel);
    batch.WriteString(Section, key("PlugInProgram", n), tool.Program);
    batch.WriteString(Section, key("PlugInWorking", n), tool.Working);
    batch.WriteString(Section, key("PlugInParameter", n), tool.Parameter);
    return batch.Commit();
}

void TToolOptionForm::ToolEdited(const TOOLDATA& tool) {
    const int i = EditIndex;
    if (i < 0 || i >= static_cast<int>(ToolList.size())) return;
    ToolListBox.SetItem(i, tool.Titel);
    ToolList[static_cast<std::size_t>(i)] = tool;
    // The entry is replaced at its own place, so the order of the menu still matches ToolList:
    // tool 1 is deleted at position 3 and inserted there again.
    menu().Delete(i + 2);
    insertMenuItem(i + 2, tool.Titel);
    if (!writeTool(i, tool) && ProgramIni) ShowIniWriteError(*ProgramIni);
}

void TToolOptionForm::ToolAdded(const TOOLDATA& tool) {
    if (tool.Program.empty()) return;
    ToolList.push_back(tool);
    ToolListBox.AddItem(tool.Titel);
    // Zero-based number of the new tool; the stored count is therefore n + 1.
    const int n = static_cast<int>(ToolList.size()) - 1;
    bool written = writeTool(n, tool);
    // WriteInteger stands left of && so that it runs whatever writeTool returned; written stays
    // true only if both succeeded.
    if (ProgramIni) written = ProgramIni->WriteInteger(Section, "PlugInCount", n + 1) && written;
    if (!written && ProgramIni) ShowIniWriteError(*ProgramIni);
    // A size of 1 means this is the first tool, so the separator must be inserted before the entry
    // is appended behind it.
    if (ToolList.size() == 1) menu().Insert(1, "ToolSeparator", "-");
    insertMenuItem(-1, tool.Titel);
}

// Finds the tool by the position of the clicked entry: in "Tools...", "-", "B", "C2" the entry C2
// is at 3, which gives index 1. Positions outside the tools are ignored.
void TToolOptionForm::RunTool(ui::Component& sender) {
    const int position = menu().IndexOf(dynamic_cast<ui::MenuItem*>(&sender));
    const int index = position - 2;
    if (index < 0 || index >= static_cast<int>(ToolList.size())) return;
    const TOOLDATA& tool = ToolList[static_cast<std::size_t>(index)];
    // A started tool is not waited for and nothing of it is held.
    if (tool.Program.empty() || tool.Working.empty()) return;
    // The configurator's own current folder becomes the tool's: file dialogs that start in the current
    // folder start there afterwards.
    if (platform::process::ChangeCurrentDirectory(tool.Working) != 0) {
        // A folder that cannot be entered ends the attempt before the program is started.
        ShowMessageById(MsgNo(5830));
        return;
    }
    // The program path is one argument even with blanks in it; the parameter text is split as a Windows
    // program splits its command line.
    if (platform::process::SpawnDetached(
            tool.Program, platform::process::SplitWindowsCommandLine(tool.Parameter), tool.Working) != 0)
        ShowMessageById(MsgNo(5830));
}

void TToolOptionForm::SetCaptions() {
    ApplyCaptionRows(*this, Captions);
}
