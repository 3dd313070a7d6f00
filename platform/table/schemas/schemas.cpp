/*
 * Builds the ordered field lists of the table families and checks a given list against them. Small
 * helpers each make one field of one type, and a builder per family strings them together, partly
 * through loops that number repeated names. The lookup functions build these lists on first use
 * and then hand out references to the same constant vectors. Field order is part of a layout,
 * since lists are compared as whole vectors, so moving a field changes what matches just as
 * renaming one does.
 */
#include "platform/table/schemas/schemas.h"

#include <string>

namespace platform::table::schemas {

namespace {

// Integer fields are 32-bit signed (long integer), text fields alphanumeric of at most n characters,
// logical fields booleans; the fixed byte fields hold 255 bytes and the occupancy maps are blobs.
FieldDef Int(std::string name, bool required = false) {
    // The third value is the size, 0 here because a Long has no length to choose. This is the one
    // helper that can mark a field as required.
    return {std::move(name), FieldType::Long, 0, required};
}
// `size` is the largest number of characters, so Str("LanName", 19) takes names of up to 19. Text
// fields made here are never required.
FieldDef Str(std::string name, int size) {
    return {std::move(name), FieldType::Alpha, size, false};
}
FieldDef Bool(std::string name) {
    return {std::move(name), FieldType::Logical, 0, false};
}
FieldDef Fixed(std::string name, int size) {
    return {std::move(name), FieldType::Bytes, size, false};
}
FieldDef Map(std::string name) {
    return {std::move(name), FieldType::Blob, 0, false};
}

// Numbered runs such as ResInput1Von .. ResInput4Von.
void run(std::vector<FieldDef>& out, const std::string& prefix, const std::string& suffix, int from, int to,
         FieldDef (*make)(std::string, bool) = Int) {
    // Both ends are included: from 0 to 3 with prefix "IPAdresse" gives IPAdresse0 to IPAdresse3,
    // and a `from` above `to` adds nothing. The `false` has to be passed because default arguments
    // are lost through a function pointer. Of the helpers above only Int fits the pointer type,
    // which is why numbered text fields are built by loops of their own.
    for (int i = from; i <= to; ++i)
        out.push_back(make(prefix + std::to_string(i) + suffix, false));
}

// Appends sixteen Long fields, grouped by bound first and by direction second: ResInput1Von to
// ResInput4Von, ResOutput1Von to ResOutput4Von, then the same two groups with "Bis". A start and
// its end are therefore eight positions apart, not neighbours.
void reservedRanges(std::vector<FieldDef>& f) {
    run(f, "ResInput", "Von", 1, 4);
    run(f, "ResOutput", "Von", 1, 4);
    run(f, "ResInput", "Bis", 1, 4);
    run(f, "ResOutput", "Bis", 1, 4);
}

// Appends to whatever the list already holds, so it has to be the last call of a builder whose
// layout ends with these six fields. The host, slave and module lists use it; the CPU list takes
// the reserved ranges but not this tail.
void reservedTail(std::vector<FieldDef>& f) {
    f.insert(f.end(), {Str("StringRes1", 128), Str("StringRes2", 128), Int("ResInteger1"), Int("ResInteger2"),
                       Bool("BoolRes1"), Bool("BoolRes2")});
}

// LanIndex is the only field in all these layouts that is marked required; the index fields of the
// other families are not.
std::vector<FieldDef> lan() {
    return {Int("LanIndex", true),
            Str("LanName", 19),
            Str("LanKommentar", 64),
            Str("DBStationen", 12),
            Str("Busbezeichnung", 32),
            Str("Baudrate", 10),
            Bool("Repeater"),
            Int("DeltaTdr"),
            Int("GapFaktor"),
            Int("HSA"),
            Str("AnsprechueberwTtr", 8),
            Int("Ttr"),
            Int("LanTyp"),
            Fixed("AdressPool", 255),
            Int("PollTimeout"),
            Int("DCT"),
            Int("WDF1"),
            Int("WDF2"),
            Int("Ansprech"),
            Int("MasterClass2Adr"),
            Int("T_rdy"),
            Int("T_id2"),
            Int("T_id1"),
            Int("MinSlaveIntervall")};
}

// The list is put together in stages because numbered groups and plain names alternate, and each
// stage must stay where it is to keep the field order.
std::vector<FieldDef> station() {
    std::vector<FieldDef> f = {Int("StationIndex"),       Str("Datum", 20),          Str("Version", 8),
                               Str("Stationsname", 19),   Int("KachelBasisadresse"), Int("Kachelanzahl"),
                               Str("Stationsadresse", 12)};
    run(f, "IPAdresse", "", 0, 3);
    run(f, "SubnetMask", "", 0, 3);
    run(f, "Router1_", "", 0, 3);
    run(f, "Router2_", "", 0, 3);
    run(f, "Router3_", "", 0, 3);
    // These names differ only in spelling, all being optional Long fields, so a loop makes them. A
    // field of another type cannot join the list without splitting the loop at its position.
    for (const char* n : {"KeepAliveTime",
                          "WindowSize",
                          "LargePacketsNum",
                          "LargePacketsSize",
                          "SmallPacketsNum",
                          "SmallPacketsSize",
                          "HugePacketsNum",
                          "HugePacketsSize",
                          "TimeoutTime",
                          "MinCredit",
                          "PersistenceCount",
                          "AbortTimeout",
                          "ProtocolOption",
                          "ProtocolClass",
                          "TpduSize",
                          "TpduAdditional",
                          "RetransTimeout",
                          "MinRetransTime",
                          "ClosingAbortTimeout",
                          "FlowControlWinTimeout",
                          "InactivityMaxCount",
                          "OpenWinTimeout",
                          "MaxOpenWinCount"})
        f.push_back(Int(n));
    f.insert(f.end(),
             {Bool("UhrMaster"), Int("UhrZykluszeit"), Int("UhrZieladresseTyp"), Str("UhrZieladresse", 12),
              Int("UhrZeitformat"), Bool("SysSSNPAktiv"), Int("SysH1PduSize"), Int("SysIPPduSize"),
              Str("DBVerbindungen", 12), Bool("SysDNSAktiv"), Bool("SysDHCPAktiv"), Str("HostName", 32),
              Str("DomainName", 32)});
    run(f, "DnsSvr", "", 0, 3);
    f.insert(f.end(), {Bool("IPKActive"), Int("AnzIPKListen")});
    // Baudrate, DataBits, Parity, StopBits and FlowControl are Long here, while serialConnection()
    // has text fields of the same names. A field's type therefore cannot be told from its name
    // alone, only together with its family.
    for (const char* n : {"Protokoll", "Baudrate", "DataBits", "Parity", "StopBits", "FlowControl",
                          "RK512_ZNA", "RK512_ZVZ", "RK512_QVZSend", "RK512_BWZ", "RK512_STX", "RK512_DBL",
                          "RK512_Prio", "RK512_QVZReceive", "RK512_BufferSize"})
        f.push_back(Int(n));
    return f;
}

// `portsAsText` changes the type of the two port fields and nothing else; their names and
// positions are the same in both variants.
std::vector<FieldDef> connection(bool portsAsText) {
    std::vector<FieldDef> f = {
        Int("VerbindungIndex"),    Int("Verbindung"),        Str("Verbindungsname", 32),
        Int("Kacheloffset0"),      Int("Auftragsnummer0"),   Int("Prioritaet0"),
        Int("Auftragsart0"),       Int("Auftragstyp"),       Str("LokalerTsapAsc", 8),
        Str("LokalerTsapHex", 16), Int("LokalerTsapLaenge"), Str("FremderTsapAsc", 8),
        Str("FremderTsapHex", 16), Int("FremderTsapLaenge"), Str("AdresseFremd", 12)};
    // Slot 0 is already in the list above, where its four fields are followed by Auftragstyp,
    // which exists once. The outer loop runs over the slots, so all four fields of slot 1
    // (Kacheloffset1, Auftragsnummer1, Prioritaet1, Auftragsart1) come before those of slot 2.
    for (int slot = 1; slot <= 3; ++slot)
        for (const char* n : {"Kacheloffset", "Auftragsnummer", "Prioritaet", "Auftragsart"})
            f.push_back(Int(n + std::to_string(slot)));
    // Five characters are just enough for the highest port number, 65535.
    if (portsAsText)
        f.insert(f.end(), {Str("LokalerPort", 5), Str("FremderPort", 5)});
    else
        f.insert(f.end(), {Int("LokalerPort"), Int("FremderPort")});
    run(f, "FremdeIPAdresse", "", 0, 3);
    f.insert(f.end(), {Str("OperandQZ", 2), Int("DBNrQZ"), Int("OffsetQZ"), Int("LaengeQZ"),
                       Str("OperandAW", 2), Int("DBNrAW"), Int("OffsetAW"), Str("HostName", 32),
                       Int("DNSRetry"), Bool("DNSCheck"), Int("TimeoutIPK"), Int("PDUSizeIPK")});
    return f;
}

std::vector<FieldDef> dpHost() {
    std::vector<FieldDef> f = {Int("HostIndex"),         Str("StationName", 32),      Int("BusAdresse"),
                               Int("MasterStationstyp"), Str("Adressierungsart", 10), Int("Fehlermeldemodus"),
                               Bool("Ansprechueberw"),   Str("HostStationstyp", 20)};
    // The ranges belong between HostStationstyp and EMapping, so this call cannot be merged with
    // the tail at the end.
    reservedRanges(f);
    f.insert(f.end(), {Map("EMapping"), Map("AMapping"), Str("DBSlave", 12), Str("Symboldateiname", 128),
                       Bool("SymboldateiAktiv")});
    reservedTail(f);
    return f;
}

std::vector<FieldDef> dpSlave() {
    std::vector<FieldDef> f = {Int("SlaveIndex"),       Str("SlaveName", 32),   Str("SlaveFamily", 32),
                               Str("StationTyp", 32),   Int("BusAdresse"),      Bool("Freezfaehig"),
                               Bool("Syncfaehig"),      Bool("Ansprechueberw"), Int("Fehlermeldemodus"),
                               Fixed("Parameter", 255), Str("DBModule", 12),    Str("GSD_Name", 32)};
    reservedTail(f);
    return f;
}

std::vector<FieldDef> dpModul() {
    std::vector<FieldDef> f = {Int("ModulIndex"),   Str("ModulName", 64),    Str("ModulTyp", 64),
                               Str("Kennung", 64),  Int("I_Adress"),         Int("O_Adress"),
                               Int("I_Adress_Img"), Int("O_Adress_Img"),     Int("I_Adress_Len"),
                               Int("O_Adress_Len"), Fixed("Parameter", 255), Str("StationTyp", 32),
                               Int("SlotPos"),      Int("SlotMin"),          Bool("HasPara"),
                               Str("DBNext", 12),   Bool("Konsistenz"),      Str("Logo", 10)};
    // Gives Oper1 to Oper9, each a text of up to 10 characters. EtikettTitle then stands between
    // this group and the nine EtikettLine fields, so the two loops cannot be joined.
    for (int i = 1; i <= 9; ++i)
        f.push_back(Str("Oper" + std::to_string(i), 10));
    f.push_back(Str("EtikettTitle", 40));
    for (int i = 1; i <= 9; ++i)
        f.push_back(Str("EtikettLine" + std::to_string(i), 40));
    reservedTail(f);
    return f;
}

std::vector<FieldDef> cpu() {
    std::vector<FieldDef> f = {Int("CPUIndex"), Str("CpuName", 32), Str("SlaveFamily", 32),
                               Str("StationTyp", 32)};
    // As in the host layout, the ranges come directly before EMapping and AMapping, but the fields
    // on either side differ.
    reservedRanges(f);
    f.insert(f.end(), {Map("EMapping"),
                       Map("AMapping"),
                       Str("DBModule", 12),
                       Str("Symboldateiname", 128),
                       Bool("SymboldateiAktiv"),
                       Int("CpuNr"),
                       Str("Datum", 32),
                       Str("Uhrzeit", 32),
                       Int("Zykluszeit"),
                       Int("ZykOverride"),
                       Int("Anlaufverzoegerung"),
                       Int("Zeitraster"),
                       Int("Anlaufart"),
                       Bool("Softwareschutz"),
                       Bool("SperrePAAPAE"),
                       Int("Flashsicherung"),
                       Bool("StartNetzEin"),
                       Int("CpuTyp"),
                       Bool("IOCheck"),
                       Int("CpuSlaveEStart"),
                       Int("CpuSlaveELen"),
                       Int("CpuSlaveAStart"),
                       Int("CpuSlaveALen"),
                       Int("CpuSlavePRM"),
                       Int("CpuSlaveDIAG"),
                       Int("CpuSlaveSTATE"),
                       Int("OBNr"),
                       Int("ERTMbOffs")});
    return f;
}

// The sending side is listed in full before the receiving side. The two are not mirror images:
// ASCII_ZNA and ASCII_ZVZ occur only among the sending fields, so one shared loop over both
// suffixes would not give this list.
std::vector<FieldDef> serialConnection() {
    std::vector<FieldDef> f = {Int("VerbindungIndex"),       Int("Verbindung"),
                               Str("Verbindungsname", 32),   Int("KacheloffsetSend"),
                               Int("AuftragsnummerSend"),    Int("KacheloffsetReceive"),
                               Int("AuftragsnummerReceive"), Str("Baudrate", 16),
                               Str("DataBits", 16),          Str("Parity", 16),
                               Str("StopBits", 16),          Str("FlowControl", 20),
                               Str("SchnittstelleTyp", 32),  Int("SchnittstelleNr")};
    for (const char* n : {"ProtBufAnzSend", "ProtBufSizeSend", "ASCII_ZNA", "ASCII_ZVZ", "STX_StartAnzSend",
                          "STX_EndeAnzSend"})
        f.push_back(Int(n));
    // The Hex fields are twice as long as their plain partners, 20 against 10, which leaves two
    // hex digits for each character.
    f.insert(f.end(), {Str("STX_StartKennSend", 10), Str("STX_EndeKennSend", 10),
                       Str("STX_StartKennHexSend", 20), Str("STX_EndeKennHexSend", 20)});
    for (const char* n : {"ProtBufAnzRecv", "ProtBufSizeRecv", "STX_StartAnzRecv", "STX_EndeAnzRecv"})
        f.push_back(Int(n));
    f.insert(f.end(), {Str("STX_StartKennRecv", 10), Str("STX_EndeKennRecv", 10),
                       Str("STX_StartKennHexRecv", 20), Str("STX_EndeKennHexRecv", 20)});
    return f;
}

} // namespace

// The family's numeric value is the index into the list, so the builders must stand in the order
// of the enumerators, and a new family needs its entry at the matching place. A value past the end
// makes at() throw std::out_of_range. The first call builds all the layouts, once even when
// threads race for it, and the returned reference stays valid afterwards.
const std::vector<FieldDef>& fieldsOf(Family family) {
    static const std::vector<std::vector<FieldDef>> all = {
        lan(), station(), connection(false), dpHost(), dpSlave(), dpModul(), cpu(), serialConnection()};
    return all.at(static_cast<std::size_t>(family));
}

// The connection layout with text ports, kept apart because fieldsOf() returns only the variant
// with Long ports for that family.
const std::vector<FieldDef>& converterConnectionFields() {
    static const std::vector<FieldDef> fields = connection(true);
    return fields;
}

// True only when both lists have the same length and equal fields at every position; a missing,
// extra or moved field gives false. The connection family alone has a second accepted layout, so a
// caller that gets true for it still does not know which type the ports have.
bool matchesFamily(Family family, const std::vector<FieldDef>& fields) {
    if (fields == fieldsOf(family)) return true;
    return family == Family::Connection && fields == converterConnectionFields();
}

} // namespace platform::table::schemas
