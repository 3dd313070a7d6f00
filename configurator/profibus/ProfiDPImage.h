// The DP master image (".2bf") and its label file (".seq"): the layout as named offsets, the image built
// from plain values (the export reads the project's rows into them first), and the one bounds-checked reader
// of slave records and module entries that the import and the I/O map's image walk share. No tables, no
// forms: everything here works on bytes and values.
#pragma once

#include "platform/bytes/bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dpimage {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;

// --- record header (68 bytes at the start of every record) ----------------------------------------------
inline constexpr std::size_t HeaderSize = 68;
inline constexpr std::size_t HeaderMagic = 0;   // "pp"
inline constexpr std::size_t HeaderNumber = 6;  // 0 file record, 1 master record, 2 + n slave n
inline constexpr std::size_t HeaderLength = 10; // record length, header included (16 bits)
inline constexpr std::size_t HeaderStation = 37;
inline constexpr std::size_t HeaderFileLength = 64; // record 0 only, big-endian
inline constexpr std::uint8_t Magic = 0x70;

// --- records 0 and 1: absolute offsets --------------------------------------------------------------
inline constexpr std::size_t Record1 = 4242;    // the master record
inline constexpr std::size_t FirstSlave = 5534; // the first slave record; also the size of records 0 and 1
inline constexpr std::size_t MasterAddress1 = 4279;
inline constexpr std::size_t BusParameterSet = 4310; // 66 bytes, little-endian in the file
inline constexpr std::size_t BusMasterAddress = 4312;
inline constexpr std::size_t BaudRateCode = 4313;
inline constexpr std::size_t Tslot = 4314, TsdrMin = 4316, TsdrMax = 4318, Tqui = 4320, Tset = 4321;
inline constexpr std::size_t Ttr = 4322, GapFaktor = 4326, HSA = 4327, RetryLimit = 4328, Reserved4329 = 4329;
inline constexpr std::size_t MinSlaveIntervall = 4330, PollTimeout = 4332, DCT = 4334;
inline constexpr std::size_t MasterName = 4344, MasterNameWidth = 33;       // class-2 master name
inline constexpr std::size_t InterfaceText = 4377, InterfaceTextWidth = 33; // "DPM 20"
inline constexpr std::size_t T_rdy = 4410, T_id1 = 4412, T_id2 = 4414, DeltaTdr = 4416;
inline constexpr std::size_t ResInteger1 = 4424;
inline constexpr std::size_t SyncFlag = 4438, FreezeFlag = 4439;
inline constexpr std::size_t SlaveCountPlus1 = 4466, Repeater = 4480, SlaveCount = 4496;
inline constexpr std::size_t Busbezeichnung = 4854, BusbezeichnungWidth = 42;
inline constexpr std::size_t BaudRateCode2 = 4897, Repeater2 = 4899, ResponseFactor = 4901,
                             FreezeFlag2 = 4902;
inline constexpr std::size_t StationName = 4910, StationNameWidth = 41;
inline constexpr std::size_t One4975 = 4975;
inline constexpr std::size_t HostStationstyp = 4976, HostStationstypWidth = 32;
inline constexpr std::size_t ReservedRanges = 5060, ReservedRangeWidth = 6; // 16 fields "P<text>"
inline constexpr std::size_t StationName2 = 5158;
inline constexpr std::size_t StationBytes[4] = {5222, 5224, 5226, 5228}; // template values
inline constexpr std::size_t One5240 = 5240, Zero5242 = 5242, Zero5244 = 5244;
inline constexpr std::size_t Fehlermeldemodus = 5246, Ansprechueberw = 5250, Zero5258 = 5258;
inline constexpr std::size_t TrailerModel = 5460, TrailerModelSize = 68, TrailerSize = 74;

inline constexpr const char* ClassTwoMasterName = "Zaro System Q20 - Topaxa";
inline constexpr const char* InterfaceName = "DPM 20";

// --- slave record: offsets inside its parts ------------------------------------------------------------
// S = R + 68, the slave parameter set.
inline constexpr std::size_t SetLength = 0, SetActive = 2, ParamLength = 16, StationStatus = 18, Wdf1 = 19,
                             Wdf2 = 20, MinTsdr = 21, IdentNumber = 22, UserParams = 25;
inline constexpr std::uint8_t StatusResponse = 0x08, StatusFreeze = 0x10, StatusSync = 0x20;
inline constexpr std::size_t UserDataSize = 31; // U
inline constexpr std::size_t UserDataErrorMode = 23;
inline constexpr std::size_t DescriptionSize = 82; // B
inline constexpr std::size_t DescSlaveName = 2, DescSlaveNameWidth = 59, DescGsdName = 61,
                             DescGsdNameWidth = 13, DescModuleCount = 80;
inline constexpr std::size_t ModuleEntrySize = 91;
inline constexpr std::size_t EntryIdentifier = 0, EntryConsistency = 1, EntryInput = 25,
                             EntryInputMarker = 27, EntryOutput = 29, EntryOutputMarker = 31, EntryType = 51,
                             EntryTypeWidth = 31;

// The 16 reserved-range fields of a DP master in image order.
extern const std::array<const char*, 16> ReservedRangeFields;
// Baud-rate text of the LAN record -> code ("9.6" 0 ... "12000" 9); any other text 0.
int BaudRateCodeOf(const std::string& rate);
// The digits of a text as one number ("1,25" -> 125); nothing without a digit.
std::optional<long long> DigitsOf(const std::string& text);
// The label file beside an image: everything from the first "." of the file name on replaced by ".seq".
std::string LabelFileOf(const std::string& imagePath);

// --- plain values of one DP master, as the export reads them from the project ----------------------------
struct ModuleLabel {
    std::string Logo, Title;
    std::array<std::string, 9> Oper, Line; // label lines 1 to 9 (9: the footer)
};

struct ImageModule {
    std::vector<std::uint8_t> config; // the items of `Kennung`, one byte each (first: the identifier byte)
    bool consistent = false;
    std::optional<long long> in, out; // `I_Adress`, `O_Adress`
    long long inLength = 0, outLength = 0;
    std::string type;                 // `ModulTyp`
    std::vector<std::uint8_t> params; // user parameter bytes written for it (HasPara: the GSD's count)
    ModuleLabel label;
};

struct ImageSlave {
    long long address = 0, errorMode = 0;
    std::string name, gsdName;
    bool responseMonitoring = false; // the slave's own `Ansprechueberw`
    bool freeze = false, sync = false;
    bool baudRateSupported = true;
    std::uint16_t ident = 0;
    std::vector<std::uint8_t> userParams; // `UserPrmDataLen` bytes of the slave's `Parameter`
    bool hasModuleTable = false;
    std::vector<ImageModule> modules;
};

struct ImageMaster {
    // The LAN record; a field that is empty stays empty.
    std::string busName, baudRate, responseFactor;
    bool repeater = false;
    std::optional<long long> ttr, dct, wdf1, wdf2, deltaTdr, gap, hsa, tRdy, tId1, tId2, pollTimeout,
        minSlaveInterval;
    // The rate-dependent values of the baud rate: Tslot, TsdrMin, TsdrMax, Tqui, Tset, RetryLimit.
    long long tslot = 0, tsdrMin = 0, tsdrMax = 0, tqui = 0, tset = 0, retryLimit = 0;
    // The DP master record.
    long long resInteger1 = 0, busAddress = 0, errorMode = 0;
    bool responseMonitoring = false;
    std::string stationName, hostStationType;
    std::array<std::string, 16> reservedRanges;
    bool hasSlaveTable = false;
    std::vector<ImageSlave> slaves;
};

// The image and label file of one master, or the message number that refuses it: 5642 ... 5645 (bus
// parameters, checked first), 5641 (a slave's GSD does not list the baud rate; `failedSlave` its address),
// 5646 (a value beyond what its field holds).
struct BuiltImage {
    int result = 0;
    long long failedSlave = 0;
    Bytes image;
    std::string labels; // CR LF lines, Windows-1252
};
// `tmpl`: the template "img.2bf" (records 0 and 1 and the first slave header; at least 5602 bytes).
BuiltImage BuildMasterImage(ByteSpan tmpl, const ImageMaster& master);

// --- reading an image --------------------------------------------------------------------------------
// The parts of one slave parameter set at S, each position checked against the image.
struct SlaveParts {
    std::size_t config = 0, addressTable = 0, userData = 0, description = 0, firstModule = 0;
};
// Follows the lengths from S (skipping pad bytes); nothing when a length leads outside the image.
std::optional<SlaveParts> ParseSlave(ByteSpan image, std::size_t s);

// One slave record found by the walk from 5534.
struct SlaveRecord {
    std::size_t position = 0, length = 0;
};
// The slave records in order: each begins with "pp" and its header and length lie inside the image. A
// record whose length is below its header or beyond the image makes the list invalid (nothing).
std::optional<std::vector<SlaveRecord>> SlaveRecords(ByteSpan image);

// The GSD file name in the slave record at `record` (empty when it names none or cannot be read).
std::string SlaveGsdName(ByteSpan image, std::size_t record);

// One module entry as the walk reads it.
struct ModuleEntry {
    std::uint8_t identifier = 0;
    bool consistent = false;             // `Konsistenz`: the byte is 1
    std::optional<std::uint8_t> in, out; // with their "LP" markers
    std::string type;                    // trailing blanks removed
};
ModuleEntry ReadModuleEntry(ByteSpan image, std::size_t position);
// The module entries of the slave record at `record` as the walk takes them: from the last entry of the
// parameter set backwards, up to the first one without an address marker, never before the set's first
// module entry; in walk order (the last entry first). Nothing when the set's length leads outside the
// record.
std::optional<std::vector<ModuleEntry>> WalkModuleEntries(ByteSpan image, const SlaveRecord& record);

// Whether the import can read the image whole: records 0 and 1 there, each beginning with its record mark,
// every slave record and its parts inside it, and the module entries that its description counts inside
// the record.
bool ImageReadable(ByteSpan image);

// The number of user parameter bytes of the slave parameter set at S (the slave's own and its modules'),
// as its parameter data length gives it; 0 when the length holds none.
std::size_t UserParameterBytes(ByteSpan image, std::size_t s);
// Which modules of a slave brought parameter bytes into its image. The export writes a module's bytes
// (as many as its GSD gives for its type, `counts`) only while the module's row has `HasPara` set, and
// the image does not say which did; what it does say is how many module bytes follow the slave's own
// (`available`). The modules taken are those whose counts make up exactly that number, the earliest
// first, so that an image read back and written again carries the same bytes; where no choice makes it
// up, each module in turn takes its bytes while enough are left.
std::vector<bool> ModulesWithParameters(const std::vector<std::size_t>& counts, std::size_t available);

} // namespace dpimage
