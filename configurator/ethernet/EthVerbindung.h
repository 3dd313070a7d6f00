// TETHVerbindung: the record class of node types 2 to 6, the connections of an Ethernet CP station
// (transport, datagram, TCP, ICP, UDP). All connections of a station are rows of one connection table
// V<n>.db; the field `Verbindung` keeps each row's kind. The class fills a new row with its kind's
// defaults, moves a row into the kind's page of the parameter form and back, adds the connection nodes to
// the tree, checks a page against its ranges and the indirect addressing against the S5 operand areas,
// and keeps every job (tile offset, job number) unique within the station.
#pragma once

#include "configurator/core/RecordClass.h"

#include <span>
#include <string>

namespace platform::ui {
class Component;
}

// An S5 operand area that indirect addressing may name: data block, offset and length ranges (-1, -1
// where the area has no data block).
struct TOperandArea {
    const char* name;
    int dbMin, dbMax, offsetMin, offsetMax, lengthMin, lengthMax;
};
extern const TOperandArea QZTest[12];
extern const TOperandArea AWTest[3]; // lengths unused
// The area of an operand text (the case of its letters aside), or nullptr.
const TOperandArea* OperandArea(std::span<const TOperandArea> table, const std::string& text);
// The ranges of the indirect addressing's number boxes of a transport, TCP or ICP page for the areas its
// operands name (the fields' own while an operand names none), so that typing and OK answer for the area.
// The tables and this live with the connection pages.
void FollowOperandRanges(int kind);

class TETHVerbindung : public TFamilyRecord {
public:
    TETHVerbindung();

    void SetDefaults(int kind, int position, const std::string& caption) override;
    bool SaveRecord(int kind) override;
    bool AppendRecord(int kind, int position, const std::string& caption) override;
    bool InsertRecord(int kind, int position, const std::string& caption) override;
    void CancelEdit(int kind) override;
    void LoadRecord(int kind, int position) override;
    void ShowPage(int kind) override;
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override;
    int CheckRecord(int kind) override;
    int CheckRecordIndexed(int kind, int position) override;

    int CheckTransport();
    int CheckDatagram();
    int CheckTcp();
    int CheckIcp();
    int CheckUdp();
    // The "Indirekte Adressierung" tab of the transport, TCP or ICP page when it is the active tab.
    int CheckIndirectAddressing();
    // True when the pair (tile offset, job number) occurs at most once in the connection table; the
    // table's cursor is back on row `position` afterwards. `holder` gets the name of a connection that
    // holds the pair besides row `position`.
    bool CheckJobUnique(int tileOffset, int jobNumber, int kind, int position, std::string* holder = nullptr);

    // `Verbindung` of a node type and back; the tree image of a node type.
    static int KindCode(int kind);
    static int NodeTypeOfCode(int code);
    static int ImageOfNodeType(int kind);

private:
    platform::ui::Component& Form() const;
    bool newRecord(int kind, int position, const std::string& caption, bool append);
    void showBoxes(int kind);
};

extern TETHVerbindung EthVerbindung;
