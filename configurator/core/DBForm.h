// The parameter form TDBForm: shows and edits the record of the tree's current node. One page control per
// node type (or group of them) lies on ClientPanel; the record class of the node shows its own page, moves
// the record into the controls and back. Controls bound to a field write the family table as the user
// types, which starts the tree's edit state; OK confirms the record, cancel restores it. The form holds the
// frame (the page controls and the button bar); each record family registers its pages (DBFormPageSet):
// their rows, bound fields, captions and handlers live in the family's folder.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/core/HandOver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui = platform::ui;

class TDBForm;

// A control bound to a field of its node type's family table.
struct FieldBinding {
    const char* control;
    int kind;
    const char* field;
};

// What a control that the record class copies (not bound) holds, and the values the form tests before a
// record is confirmed, so that the form answers what the user types into any control of its pages:
// - Field: the text goes into that field of the node type's family table (its type and width tell what it
//   may hold; `col` names the grid column, -1 for an edit or combo box);
// - Number: a whole number from 0 up that no field keeps (the bus timing reads it);
// - Date, Time: a bound edit whose text must read as a date or a time of day when it was changed.
enum class ValueKind { Field, Number, Date, Time };
struct ControlValue {
    const char* control;
    int kind;
    const char* field;
    ValueKind value = ValueKind::Field;
    int col = -1;
};

// A box that takes a whole number of its own range: typing may not go beyond it, OK takes only a number of
// it, and both answer in one message form that names the box's caption as shown and the range (7210 outside
// it, 7211 no whole number, 7212 empty). `col` names a grid's column, whose cells are checked as they are
// typed; -1 an edit or combo box, which OK checks too while it is shown and enabled. An empty box is
// refused on OK when the record needs the value. With `okCheck` false the form leaves the OK-time test to
// the record class, which runs its checks in its own order (FieldRangeFault, CheckFieldRange).
struct FieldRange {
    const char* control;
    std::int64_t min;
    std::int64_t max;
    bool required = true;
    int col = -1;
    bool okCheck = true;
};

// One record family's share of the parameter form. The form builds the frame's rows, then the rows of
// every registered set in the order of their first node type, so the controls come out in node-type order
// whichever library registered first.
struct DBFormPageSet {
    int firstKind; // the node type of the set's first page control
    // One table of rows per page control: its sheets, then each sheet's labels and controls.
    std::span<const std::span<const ControlRow>> pages;
    std::span<const FieldBinding> fields;
    std::span<const CaptionRow> captions;
    // The names the set's handlers look up while the form runs.
    std::span<const ControlRef> used;
    // The combos whose change starts the edit state.
    std::span<const char* const> editStateCombos;
    // Sets the pages' handlers, once every field is bound.
    void (*connect)(TDBForm&) = nullptr;
    // Runs when the form is created and when it is activated.
    void (*create)(TDBForm&) = nullptr;
    void (*activate)(TDBForm&) = nullptr;
    // What the plain controls hold and the dates and times to test.
    std::span<const ControlValue> values = {};
    // The boxes of the set's pages that carry their own range.
    std::span<const FieldRange> ranges = {};
    // Runs after the captions are set in a new language: values the pages show in the language's form.
    void (*translate)(TDBForm&) = nullptr;
};

// Registers a family's pages before the form is made; a family's library does it while it loads, so every
// program and test that links the family gets its pages. True, for a static initialiser to keep.
bool RegisterDBFormPages(const DBFormPageSet& set);

class TDBForm : public ui::Form {
public:
    TDBForm();

    ui::Panel& ClientPanel;
    ui::Panel& Panel1;
    ui::Button &OKBitBtn, &AbbrechenBitBtn, &HilfeBitBtn;
    ui::PageControl &LanPageControl, &StationPageControl, &TransPageControl, &DataPageControl,
        &TcpPageControl, &IcpPageControl, &UdpPageControl, &DPHostPageControl, &DPSlavePageControl,
        &DPModulPageControl, &CPUPageControl;
    ui::OpenDialog& FOpenDialog;

    // Controls the form's own handlers use (the record classes find the others by name).
    ui::ComboBox &StationIPAdresse, &StationStationsadresse, &MasterAdresse, &SlaveAdresse, &Baudrate,
        &ModulTyp, &ModulEAdr, &ModulAAdr, &CpuTyp, &SlaveFamilie, &Stationstyp;
    ui::Edit &UhrAdresse, &ModulKennung, &ModulKennungDP;
    ui::RadioGroup& Zieladresse;
    ui::StringGrid &BusparameterGrid, &ParaGrid, &SlaveGrid, &SlaveGridImage, &ModulGrid, &CpuGrid,
        &GridEtikett;
    ui::Panel &SlaveParaBox, &ModulParaBox, &DPPanel;
    ui::Label& LabelKennung;

    std::string EscapeText;
    unsigned char EscapePending = 0;

    // The page control that node type's record shows on, or nullptr.
    ui::PageControl* PageOfKind(int kind);
    // Hides every page control but this one and places it at left 2, top 2.
    void ShowOnly(ui::PageControl& page);
    // Every page control back on its first sheet (the module page only when asked).
    void ResetPageControls(bool modulePage);

    // A control bound to a field of a node type's family table: it shows the field of the current record
    // and writes it as the user changes it.
    void BindField(ui::Control& control, int kind, const std::string& field);
    // The first control that shows that field of a node type's family table (bound to it, or copied by the
    // record class), or nullptr.
    const ui::Control* FieldControl(int kind, std::string_view field) const;
    // Copies the bound fields of the family's current record into their controls (no edit state starts).
    void ShowFields(int kind);
    // Shows no record: every bound control empty and every page control hidden.
    void ClearRecord();

    // The caption the user sees for a control: the label on its line (in a table of boxes with the
    // column's heading, the row's number where a column has several boxes), the heading above it where
    // two boxes of the sheet would read the same; a check box its own caption; a grid cell its sheet's
    // caption and row. Never the control's name.
    std::string FieldCaption(const ui::Control& control, int row = -1) const;
    // Whether the user's text may go into the control (the form's OnUserText): a character the project's
    // tables cannot hold, a text longer than its field, anything but a whole number in a number field
    // (or one beyond the field) is refused with a message that names the caption and says what is
    // allowed. True when it may go in.
    bool UserText(ui::Control& control, const std::string& text, int col = -1, int row = -1);
    // The values the user typed that are tested when the record of that node type is confirmed: the boxes
    // of the page that carry a range (shown and enabled), dates and times changed since the record was
    // shown, the parameter editors with a list of value texts. Shows the message, turns to the control
    // and gives it the focus; false then.
    bool CheckTypedValues(int kind);

    // A box's range for the record shown, in place of the one its family's table gives (a module's address
    // limit follows its byte count); it holds until it is set again.
    void SetFieldRange(const std::string& control, std::int64_t min, std::int64_t max, bool required = true,
                       int col = -1, bool okCheck = true);
    // The range a box carries, if any.
    std::optional<FieldRange> RangeOf(const ui::Control& control, int col = -1) const;
    // The message a box's text gets against its range as OK tests it (7210, 7211, 7212; its arguments: the
    // caption as shown, the minimum, the maximum); nothing when the text may stand or the box has no range.
    std::optional<unsigned> FieldRangeFault(const ui::Control& control) const;
    // A box's text against its range, as OK tests it: 0 when it holds a number of the range, or is empty
    // and the record does without it. Otherwise the message naming the caption as shown and the range is
    // shown, the box's sheet comes to the front, the box gets the focus, and the result is -1 (a record
    // class's check hands that on: its message is shown).
    int CheckFieldRange(ui::Control& control);
    // A typed value that must come from a list and is not in it: the message naming the caption as shown
    // and the values allowed (runs of numbers shortened to "3 bis 126"), the box's sheet in front and the
    // box focused; -1 as above.
    int RefuseListValue(ui::Control& control, const std::vector<std::string>& allowed);
    // The values allowed as that message names them.
    static std::string ListText(const std::vector<std::string>& allowed);
    // The name of a parameter row of ParaGrid as a message quotes it: without the blanks a maker pads it
    // with (the row and its editor keep the file's text).
    std::string ParameterName(int row) const;
    // Turns to the sheet of a box on this form and gives the box the focus.
    void FocusBox(ui::Control& control);

    void OKBitBtnClick();
    void AbbrechenBitBtnClick();
    void HilfeBitBtnClick();
    // The change handler of the address and order-type combos: starts the edit state unless the tree is
    // rebuilding.
    void StationStationsadresseChange();
    // Starts the tree's edit state.
    static void StartEditState();
    // Bus address combos (MasterAdresse, SlaveAdresse): leaving checks the text against the pool (copy and
    // paste leave them too).
    void MasterAdresseExit(ui::Control* sender);
    int BusAddress(int kind) const;
    // Locks the slave-family and station-type boxes while a master or slave has children.
    void LockSlaveType(bool locked);
    void ModulTypChange(ui::Component* sender);
    void KButtonCreateClick(ui::Component* sender);
    void KButtonFreeClick();

    // The handlers of the family pages, defined with their pages in the family's folder.
    // Ethernet station and connections:
    void StationStationsadresseKeyDown(ui::ComboBox& box, std::uint16_t key);
    void StationStationsadresseKeyUp(ui::ComboBox& box, std::uint16_t key);
    void UhrAdresseExit();
    void UhrAdresseChange() {}
    // The first job's offset, order number, priority and order type of the shown connection, copied into
    // the summary labels of the four connection pages.
    void CopyJobSummaries(ui::PageControl& page);
    // The TSAP edits: the ASCII edit writes its hex twin's field and the other way round, and the twin shows
    // it.
    void tsapAscChanged(ui::Edit& edit);
    void tsapHexChanged(ui::Edit& edit);
    void showTsapTwin(const ui::Edit& edit, const std::string& stored);
    // LAN, DP master, slave and CPU:
    void BaudrateChange();
    void CalculateBusClick();
    // Entering a bus address combo frees the shown address and lists the free ones.
    void MasterAdresseEnter(ui::Control* sender);
    void StationstypChange(ui::Component* sender);
    void SlaveFamilieChange();
    void CPUTypChange();

    void FormCreate();
    void Activate();
    void FormClose();
    // The caption setter: buttons, sheets and list items from the language library.
    void SetCaptions();
    static std::span<const CaptionRow> CaptionRows();
    // The form's controls as data: the frame, then the registered families' tables.
    static std::span<const ControlRow> Layout();
    // The names the form's handlers look up while the form runs (beyond the members above).
    static std::span<const ControlRef> ControlsUsed();

private:
    struct FieldLink {
        ui::Control* control;
        int kind;
        std::string field;
    };
    std::vector<FieldLink> links_;
    // The texts of the date and time edits as the record was shown.
    std::map<const ui::Control*, std::string> shownTexts_;
    // The ranges set for the record shown, by the box's name in lower case and the column (the range's
    // control names the key's text).
    std::map<std::pair<std::string, int>, FieldRange> setRanges_;
    bool showing_ = false;
    void fieldChanged(const FieldLink& link);
    void editorExit(ui::ComboBox& box);
    void editorEnter(ui::ComboBox& box);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TDBForm* DBForm;

// What the parameter form hands over to the parts that keep the bus parameters, the address pool, the GSD
// data, the I/O map and the CPU models; the composition root fills them. The user's commands (the bus
// timing, the I/O map window, automatic addressing) say "not available" while unset; the look-ups answer
// their fallback.
struct TDBFormParts {
    static constexpr const char* G = "TDBFormParts";
    HandOver<void(TDBForm&)> fillBusParameterDefaults{G, "fillBusParameterDefaults", SlotKind::Query};
    // (form, baud-rate text, reset)
    HandOver<void(TDBForm&, const std::string&, bool)> applyBaudRate{G, "applyBaudRate", SlotKind::Query};
    // 0 or a message number.
    HandOver<int(TDBForm&)> calculateBus{G, "calculateBus", SlotKind::Command, 0};
    // The bus-address pool of the current LAN: is an address free, mark it used (6010 when it is taken),
    // release it.
    HandOver<bool(int)> addressFree{G, "addressFree", SlotKind::Query, true};
    HandOver<void(int)> useAddress{G, "useAddress", SlotKind::Query},
        releaseAddress{G, "releaseAddress", SlotKind::Query};
    // Fills ParaGrid with the user parameters of the slave's or module's type; true on success.
    HandOver<bool(int kind)> readUserParameters{G, "readUserParameters", SlotKind::Query, false};
    // The value texts of a ParaGrid row, for its editor's list.
    HandOver<std::vector<std::string>(int row)> valueTexts{G, "valueTexts", SlotKind::Query};
    // The family's model names, the GSD files' families.
    HandOver<std::vector<std::string>(const std::string& family)> stationTypes{G, "stationTypes",
                                                                               SlotKind::Query};
    // The configuration identifier of a module type and its input and output byte counts.
    HandOver<bool(const std::string& type, std::string& identifier, int& inBytes, int& outBytes)>
        moduleIdentifier{G, "moduleIdentifier", SlotKind::Query, false};
    // The CPU model names (items 1 to 26 of CpuTyp) and the code of a model text (-1: not in the table).
    HandOver<std::vector<std::string>()> cpuModels{G, "cpuModels", SlotKind::Query};
    HandOver<int(const std::string&)> cpuCode{G, "cpuCode", SlotKind::Query, -1};
    // The I/O map: automatic addressing, the window, the label lines of the current module.
    HandOver<void()> autoAddress{G, "autoAddress", SlotKind::Command},
        showIOMap{G, "showIOMap", SlotKind::Command}, buildLabels{G, "buildLabels", SlotKind::Query};
    // Remembers the reserved ranges (and a CPU's DP slave areas) of the page before they are edited.
    HandOver<void()> storeReservedRanges{G, "storeReservedRanges", SlotKind::Query};
    // Frees the addresses of the DP master image that the module remembers, when its type changes away
    // from the DP master interface module.
    HandOver<void()> releaseMasterImage{G, "releaseMasterImage", SlotKind::Query};
    // The indirect-addressing check of a connection page before it leaves a sheet: 0 or a message number.
    HandOver<int(int kind)> indirectAddressingCheck{G, "indirectAddressingCheck", SlotKind::Query, 0};
    // Turns the editors' values into the parameter bytes of a module, slave or CPU page.
    HandOver<void(int kind)> parameterBytes{G, "parameterBytes", SlotKind::Query};
};
TDBFormParts& DBFormParts();
