#include "platform/table/paradox.h"

#include "platform/fs/fs.h"
#include "platform/table/codepage.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace platform::table {

using platform::bytes::Reader;
using platform::bytes::Writer;

namespace {

// Offsets in the fixed part of the `.db` header (every version has it).
constexpr std::size_t kRecordSize = 0x00;
constexpr std::size_t kHeaderSize = 0x02;
constexpr std::size_t kFileType = 0x04;
constexpr std::size_t kMaxTableSize = 0x05;
constexpr std::size_t kNumRecords = 0x06;
constexpr std::size_t kNextBlock = 0x0A;
constexpr std::size_t kFileBlocks = 0x0C;
constexpr std::size_t kFirstBlock = 0x0E;
constexpr std::size_t kLastBlock = 0x10;
constexpr std::size_t kNumFields = 0x21;
constexpr std::size_t kKeyFields = 0x23;
constexpr std::size_t kEncryption = 0x25;
constexpr std::size_t kSortOrder = 0x29;
constexpr std::size_t kChangeCount = 0x2D;
constexpr std::size_t kFileVersion = 0x39;
constexpr std::size_t kMaxBlocks = 0x3A;
constexpr std::size_t kAutoIncrement = 0x49;
constexpr std::size_t kRealHeaderSize = 0x51;
// The data header of version 4 tables and later.
constexpr std::size_t kFileVersion2 = 0x58;
constexpr std::size_t kFileVersion3 = 0x5A;
constexpr std::size_t kEncryption2 = 0x5C;
constexpr std::size_t kHiFieldId = 0x64;
constexpr std::size_t kCodePage = 0x6A;
constexpr std::size_t kShortHeader = 0x58; // file versions below 5 end their fixed header here
constexpr std::size_t kLongHeader = 0x78;  // version 5 and later add a data header

constexpr std::uint8_t kFileTypeIndexed = 0;
constexpr std::uint8_t kFileTypePlain = 2;
constexpr std::uint8_t kVersion7 = 0x0C;
constexpr int kMaxNameLength = 25;
constexpr int kMaxFields = 255;
// Tables without a code page field come from the DOS engine, which wrote the DOS code page.
constexpr std::uint16_t kOldTableCodePage = 437;

// `.mb` block kinds and the layout of a sub-allocated block.
constexpr std::uint8_t kMbHeaderBlock = 0;
constexpr std::uint8_t kMbSingleBlob = 2;
constexpr std::uint8_t kMbSubAllocated = 3;
constexpr std::size_t kSubEntries = 64;
constexpr std::size_t kSubTable = 12;
constexpr std::size_t kSubFirstParagraph = 0x15; // first 16-byte paragraph after the slot table
constexpr std::size_t kSubThreshold = 2048;      // smaller blobs share sub-allocated blocks
constexpr std::size_t kSingleHeader = 9;

[[noreturn]] void damaged(const std::string& why) {
    throw TableError(ErrorKind::Damaged, "Table file damaged: " + why);
}

bool hasDataHeader(std::uint8_t version, std::uint8_t fileType) {
    return version >= 5 && (fileType == kFileTypeIndexed || fileType == kFileTypePlain);
}

struct BlobPointer {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint16_t modNr = 0;
};

BlobValue readBlob(const FieldDef& f, ByteSpan region, ByteSpan mb, bool salvage, int& lost) {
    BlobValue v;
    const std::size_t leader = static_cast<std::size_t>(f.size);
    Reader r(region, leader);
    BlobPointer p{r.le32(), r.le32(), r.le16()};
    v.modNr = p.modNr;
    if (p.length == 0) return v; // null: no data
    auto fail = [&](const std::string& why) -> BlobValue {
        if (!salvage)
            throw TableError(ErrorKind::BlobDamaged, "Blob of field " + f.name + " damaged: " + why);
        ++lost;
        return BlobValue{};
    };
    if (p.offset == 0) {
        if (p.length > leader) return fail("longer than its leader but not in the blob file");
        v.data.assign(region.begin(), region.begin() + p.length);
        v.null = false;
        return v;
    }
    const std::size_t block = p.offset & 0xFFFFFF00u;
    const std::size_t slot = p.offset & 0xFFu;
    if (block == 0 || block + kSubTable > mb.size()) return fail("points past the blob file");
    const std::uint8_t kind = mb[block];
    std::size_t dataOffset = 0;
    std::size_t blockEnd = 0;
    if (slot == 0xFF) {
        if (kind != kMbSingleBlob) return fail("block is not a single-blob block");
        Reader h(mb, block + 1);
        const std::size_t chunks = h.le16();
        const std::uint32_t length = h.le32();
        if (length != p.length) return fail("length differs from its block");
        dataOffset = block + kSingleHeader;
        blockEnd = block + chunks * kMbBlockSize;
    } else {
        if (kind != kMbSubAllocated) return fail("block is not a sub-allocated block");
        if (slot >= kSubEntries) return fail("slot out of range");
        Reader e(mb, block + kSubTable + 5 * slot);
        const std::size_t paragraph = e.u8();
        const std::size_t count = e.u8();
        e.le16(); // modification number of the slot
        const std::size_t rest = e.u8();
        if (!e.ok() || paragraph == 0 || count == 0) return fail("empty slot");
        const std::size_t length = rest == 0 ? count * 16 : (count - 1) * 16 + rest;
        if (length != p.length) return fail("length differs from its slot");
        dataOffset = block + paragraph * 16;
        blockEnd = block + kMbBlockSize;
    }
    if (dataOffset + p.length > blockEnd || dataOffset + p.length > mb.size())
        return fail("data run past the block");
    v.data.assign(mb.begin() + dataOffset, mb.begin() + dataOffset + p.length);
    v.location = p.offset;
    v.null = false;
    return v;
}

void putBlob(const FieldDef& f, std::uint8_t* region, const BlobValue& v) {
    const std::size_t leader = static_cast<std::size_t>(f.size);
    std::fill(region, region + leader + 10, 0);
    if (v.null || v.data.empty()) return;
    std::copy_n(v.data.begin(), std::min(leader, v.data.size()), region);
    const std::uint32_t offset = v.data.size() <= leader ? 0 : v.location;
    Writer w;
    w.le32(offset).le32(static_cast<std::uint32_t>(v.data.size())).le16(v.modNr);
    std::copy(w.bytes().begin(), w.bytes().end(), region + leader);
}

} // namespace

bool operator==(const FieldDef& a, const FieldDef& b) {
    return platform::fs::iequals(a.name, b.name) && a.type == b.type &&
           descriptorSize(a) == descriptorSize(b);
}

bool isBlobType(FieldType t) {
    switch (t) {
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        return true;
    default:
        return false;
    }
}

bool isKnownType(std::uint8_t code) {
    switch (code) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x09:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
        return true;
    default:
        return false;
    }
}

int physicalSize(const FieldDef& f) {
    switch (f.type) {
    case FieldType::Alpha:
    case FieldType::Bytes:
        return f.size;
    case FieldType::Short:
        return 2;
    case FieldType::Logical:
        return 1;
    case FieldType::Long:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::AutoInc:
        return 4;
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::Timestamp:
        return 8;
    case FieldType::Bcd:
        return 17;
    default:
        return isBlobType(f.type) ? f.size + 10 : 0;
    }
}

int descriptorSize(const FieldDef& f) {
    return f.type == FieldType::Bcd ? f.size : physicalSize(f);
}

int TableImage::recordSize() const {
    int n = 0;
    for (const auto& f : fields)
        n += physicalSize(f);
    return n;
}

std::vector<int> fieldOffsets(const std::vector<FieldDef>& fields) {
    std::vector<int> offsets;
    int at = 0;
    for (const auto& f : fields) {
        offsets.push_back(at);
        at += physicalSize(f);
    }
    return offsets;
}

void checkFields(const std::vector<FieldDef>& fields) {
    auto bad = [](const std::string& why) { throw TableError(ErrorKind::Structure, why); };
    if (fields.empty() || fields.size() > kMaxFields) bad("A table needs 1 to 255 fields");
    std::set<std::string> names;
    int record = 0;
    for (const auto& f : fields) {
        const auto cp = CodePage::get(1252)->encode(f.name);
        if (!cp || cp->empty() || cp->size() > kMaxNameLength) bad("Invalid field name: " + f.name);
        if (!names.insert(platform::fs::toUpperAscii(f.name)).second) bad("Duplicate field name: " + f.name);
        if (!isKnownType(static_cast<std::uint8_t>(f.type))) bad("Invalid field type: " + f.name);
        if ((f.type == FieldType::Alpha || f.type == FieldType::Bytes) && (f.size < 1 || f.size > 255))
            bad("Invalid field size: " + f.name);
        if (isBlobType(f.type) && (f.size < 0 || f.size > 240)) bad("Invalid blob leader size: " + f.name);
        if (f.type == FieldType::Bcd && (f.size < 0 || f.size > 32)) bad("Invalid BCD size: " + f.name);
        record += physicalSize(f);
    }
    if (record > 32750) bad("Record too large");
}

Row emptyRow(const std::vector<FieldDef>& fields) {
    Row row;
    int size = 0;
    for (const auto& f : fields)
        size += physicalSize(f);
    row.record.assign(static_cast<std::size_t>(size), 0);
    row.blobs.resize(fields.size());
    return row;
}

namespace {

bool allZeros(ByteSpan s) {
    return std::all_of(s.begin(), s.end(), [](std::uint8_t b) { return b == 0; });
}

// A record of zeros is no row: it is what a zeroed sector leaves of the rows it held (a row the programs
// wrote holds some value). A salvaging read leaves such records out of the walk's rows and the counts of
// their blocks, and counts them as lost. Returns how many it left out.
std::size_t dropEmptyRows(ByteSpan db, std::size_t recordSize, std::vector<std::size_t>& rowAt,
                          std::vector<BlockRun>& runs) {
    const std::vector<BlockRun> before = runs;
    std::vector<std::size_t> kept;
    std::size_t run = 0, seen = 0, dropped = 0;
    for (std::size_t at : rowAt) {
        while (run < before.size() && seen == before[run].count)
            ++run, seen = 0;
        ++seen;
        if (!allZeros(db.subspan(at, recordSize))) {
            kept.push_back(at);
            continue;
        }
        ++dropped;
        if (run < runs.size()) --runs[run].count;
    }
    rowAt = std::move(kept);
    return dropped;
}

// The data blocks of one layout of the file, followed from a first block. Each block is checked before its
// rows are taken: it lies in the file, the list does not run in a circle, it names the block before it as
// its predecessor, and its fill is a whole number of records that fits the block.
struct BlockWalk {
    std::vector<BlockRun> blocks;   // taken whole, in list order
    std::vector<std::size_t> rowAt; // file offset of each row taken
    bool cut = false;               // the last rows taken come from a block cut short by the end of the file
    std::string fault;              // why the list broke off; empty when it ended properly
};

BlockWalk walkBlocks(ByteSpan db, std::size_t headerSize, std::size_t blockSize, std::size_t recordSize,
                     std::size_t start, bool takeCutBlock) {
    BlockWalk w;
    const std::size_t blocksInFile = (db.size() - headerSize) / blockSize;
    std::set<std::size_t> seen;
    std::size_t block = start, before = 0;
    while (block != 0) {
        const std::size_t at = headerSize + (block - 1) * blockSize;
        const bool cut = block > blocksInFile;
        if (cut && !(takeCutBlock && block == blocksInFile + 1 && at + 6 <= db.size())) {
            w.fault = "block number past the end of the file";
            break;
        }
        if (!seen.insert(block).second) {
            w.fault = "block list runs in a circle";
            break;
        }
        Reader b(db, at);
        const std::size_t next = b.le16();
        const std::size_t back = b.le16();
        const int addDataSize = b.le16s();
        if (back != before) {
            w.fault = "block list does not link back";
            break;
        }
        // The fill is the offset of the last record: (count - 1) records, so -1 record in an empty block.
        const int fill = addDataSize + static_cast<int>(recordSize);
        if (fill < 0 || fill % static_cast<int>(recordSize) != 0 ||
            6 + static_cast<std::size_t>(fill) > blockSize) {
            w.fault = "block holds no whole number of records that fits";
            break;
        }
        std::size_t count = static_cast<std::size_t>(fill) / recordSize;
        if (cut) {
            count = std::min(count, (db.size() - at - 6) / recordSize);
            w.cut = true;
        }
        for (std::size_t i = 0; i < count; ++i)
            w.rowAt.push_back(at + 6 + i * recordSize);
        if (cut) break; // its rows only: the block is not in the file
        w.blocks.push_back({static_cast<std::uint16_t>(block), static_cast<std::uint16_t>(count)});
        before = block;
        block = next;
    }
    return w;
}

// The rows at the offsets a walk found, with their blobs.
void takeRows(TableImage& image, ByteSpan db, ByteSpan mb, const BlockWalk& walk, bool salvage) {
    const std::size_t recordSize = static_cast<std::size_t>(image.recordSize());
    const std::vector<int> offsets = fieldOffsets(image.fields);
    for (std::size_t at : walk.rowAt) {
        ByteSpan rec = db.subspan(at, recordSize);
        Row row;
        row.record.assign(rec.begin(), rec.end());
        row.blobs.resize(image.fields.size());
        for (std::size_t k = 0; k < image.fields.size(); ++k) {
            const FieldDef& f = image.fields[k];
            if (!isBlobType(f.type)) continue;
            row.blobs[k] = readBlob(f, rec.subspan(static_cast<std::size_t>(offsets[k]), physicalSize(f)), mb,
                                    salvage, image.lostBlobs);
        }
        image.rows.push_back(std::move(row));
    }
    image.blocks = walk.blocks;
    std::vector<bool> listed(image.fileBlocks + 1, false);
    for (const BlockRun& b : walk.blocks)
        listed[b.number] = true;
    for (std::size_t n = 1; n <= image.fileBlocks; ++n)
        if (!listed[n]) image.freeBlocks.push_back(static_cast<std::uint16_t>(n));
}

TableImage readWithHeader(ByteSpan db, ByteSpan mb, bool salvage) {
    if (db.size() < kShortHeader) damaged("shorter than its header");
    Reader h(db);
    const std::size_t recordSize = h.le16();
    const std::size_t headerSize = h.le16();
    const std::uint8_t fileType = h.u8();
    const std::size_t blockSize = static_cast<std::size_t>(h.u8()) * 1024;
    const std::uint8_t version = db[kFileVersion];
    const std::size_t numFields = *platform::bytes::le16At(db, kNumFields);
    if (fileType != kFileTypeIndexed && fileType != kFileTypePlain) damaged("not a table file");
    if (blockSize == 0 || blockSize > 32 * 1024) damaged("block size out of range");
    if (numFields == 0 || numFields > kMaxFields) damaged("field count out of range");
    if (recordSize == 0 || recordSize + 6 > blockSize) damaged("record size out of range");
    if (headerSize < kShortHeader || headerSize > db.size()) damaged("header size out of range");
    const bool dataHeader = hasDataHeader(version, fileType);

    TableImage image;
    image.fileVersion = version;
    image.blockSize = blockSize;
    image.keyFields = *platform::bytes::le16At(db, kKeyFields);
    image.autoIncrement = *platform::bytes::le32At(db, kAutoIncrement);
    // The old place of the password's key: 0xFF00FF00 (or 0) when there is none.
    const std::uint32_t key = *platform::bytes::le32At(db, kEncryption);
    bool encrypted = key != 0 && key != 0xFF00FF00u;
    image.codePage = kOldTableCodePage;
    if (dataHeader) {
        if (headerSize < kLongHeader) damaged("header size out of range");
        encrypted = encrypted || *platform::bytes::le32At(db, kEncryption2) != 0;
        image.codePage = *platform::bytes::le16At(db, kCodePage);
        if (image.codePage == 0) image.codePage = 1252;
    }
    // Before anything else is read: the records of a protected table are enciphered.
    if (encrypted) throw TableError(ErrorKind::Password, "Table is protected by a password");
    image.codec = CodePage::get(image.codePage);
    if (!image.codec)
        damaged("written in code page " + std::to_string(image.codePage) + ", which cannot be converted");
    ByteSpan header = db.first(headerSize);
    image.header.assign(header.begin(), header.end());
    Reader r(header, dataHeader ? kLongHeader : kShortHeader);
    std::size_t sum = 0;
    for (std::size_t i = 0; i < numFields; ++i) {
        const std::uint8_t type = r.u8();
        const std::uint8_t size = r.u8();
        if (!r.ok() || !isKnownType(type)) damaged("unknown field type");
        FieldDef f;
        f.type = static_cast<FieldType>(type);
        f.size = f.type == FieldType::Bcd ? size : isBlobType(f.type) ? size - 10 : size;
        if (physicalSize(f) <= 0 || (f.type != FieldType::Bcd && physicalSize(f) != size))
            damaged("field size does not fit its type");
        sum += static_cast<std::size_t>(physicalSize(f));
        image.fields.push_back(f);
    }
    if (sum != recordSize) damaged("fields do not add up to the record size");
    // The pointer to the table name and the array of field name pointers (every version has them;
    // both are meaningless on disk), then the table name.
    r.skip(4 + 4 * numFields);
    r.skip(version >= kVersion7 ? 261 : 79);
    for (auto& f : image.fields) {
        std::string name;
        for (;;) {
            const std::uint8_t c = r.u8();
            if (!r.ok()) damaged("field names run past the header");
            if (c == 0) break;
            name.push_back(static_cast<char>(c));
        }
        f.name = image.codec->decode(name);
    }

    // A whole file is the header and whole blocks; the blocks form a list from the first block, and the
    // header counts the rows they hold. Salvaging, the rows are read as far as the list holds up: a block
    // cut short by the end of the file gives the rows it holds whole, and the list ends where it breaks.
    if (!salvage && (db.size() - headerSize) % blockSize != 0) damaged("the file ends inside a block");
    image.fileBlocks = (db.size() - headerSize) / blockSize;
    BlockWalk walk =
        walkBlocks(db, headerSize, blockSize, recordSize, *platform::bytes::le16At(db, kFirstBlock), salvage);
    const bool counted = walk.rowAt.size() == *platform::bytes::le32At(db, kNumRecords);
    if (!salvage && !walk.fault.empty()) damaged(walk.fault);
    if (!salvage && !counted) damaged("the header counts other rows than the blocks hold");
    // Rows that a salvaging read cannot vouch for: the list broke off, a block was cut short, or the list
    // holds other rows than the header counts (a block may be out of reach).
    if (!walk.fault.empty() || walk.cut || !counted) ++image.lostBlocks;
    const std::size_t empty = salvage ? dropEmptyRows(db, recordSize, walk.rowAt, walk.blocks) : 0;
    takeRows(image, db, mb, walk, salvage);
    // The header's count, where it holds more, says how many rows were lost; where it holds fewer it says
    // nothing.
    const std::uint32_t rows = *platform::bytes::le32At(db, kNumRecords);
    if (walk.fault.empty() && !walk.cut)
        image.countedRows = static_cast<int>(std::min<std::uint32_t>(rows, std::numeric_limits<int>::max()));
    if (image.lostBlocks > 0)
        image.lostRows = rows > image.rows.size() ? static_cast<int>(rows - image.rows.size()) : -1;
    else if (empty > 0)
        ++image.lostBlocks, image.lostRows = static_cast<int>(empty);
    // The walk runs from the header's first block, each block naming the one before it: the table's own
    // chain vouches for every row it took.
    image.vouchedRows = static_cast<int>(image.rows.size());
    return image;
}

// --- the rows of a table read with the structure its family is known to have -------------------------
// Where the header cannot be read, or the rows it leads to cannot be vouched for, the data blocks speak for
// themselves: the head of each block names the block after it and the one before it and gives the rows it
// holds (its fill word), and its neighbours name it in turn. A reading of the file is a layout (where the
// blocks begin and how long they are), an order of the blocks that hold rows and the rows of each; each
// place of the file (the header as one, every block) agrees with a reading or contradicts it. Every layout
// the file could have is read: the list follows the links both ways (a link that one side names is taken
// where nothing else claims its place; where two links claim one place, each choice is read), blocks that
// hold rows but that no link reaches come along, and a block whose head is lost, or whose fill word is, takes
// the rows that the header's count leaves for it where the rest of the header agrees, or else the rows it
// holds where a link places it. The reading whose contradicted places weigh least is taken; where a reading
// of other rows weighs as little, nothing is taken.
constexpr std::size_t kSector = 512;
// A link word that names no block of the file, or that cannot be read.
constexpr std::size_t kNoBlock = std::numeric_limits<std::size_t>::max();
// Choices of links read side by side at most; a file that leaves more open is not read.
constexpr std::size_t kMaxContested = 8;

// The table's known structure and what the file's header says, as far as it does not depend on the layout.
struct Known {
    std::vector<FieldDef> fields;
    std::size_t recordSize = 0;
    std::vector<std::size_t> logicals;                       // offsets of the logical fields in a record
    std::vector<std::pair<std::size_t, std::size_t>> alphas; // offsets and sizes of the alpha fields
    bool format = false; // record size, file type, field count, descriptors, code page agree
    std::size_t headerSize = 0, blockSize = 0, first = 0, last = 0, fileBlocks = 0;
    std::size_t rows = 0;
    std::uint16_t codePage = 1252;
    std::size_t headerContent = 0; // where a header of this structure ends at most, before its padding
};

// Where the blocks begin and how long they are; `cut`: one more block that the end of the file cuts short.
struct Layout {
    std::size_t headerSize = 0, blockSize = 0, blocks = 0;
    bool cut = false;
    std::size_t total() const { return blocks + (cut ? 1 : 0); }
};

// What the head of one block says.
struct Head {
    std::size_t at = 0, size = 0;           // its offset and its bytes in the file
    bool lost = false;                      // it lies in a sector of zeros (or is not in the file)
    std::size_t nextWord = 0, backWord = 0; // the words as they stand
    std::optional<std::size_t> count;       // rows by its fill word, where that is whole records that fit
    bool copy = false; // byte for byte another block of the file that holds rows: a block written twice
    // A block that holds no rows of its own: empty by its fill word, or a copy of another.
    bool free() const { return copy || (!lost && count && *count == 0); }
    // A block that may stand in the table's list: its head read, its rows counted, some rows.
    bool listable() const { return !lost && !copy && count && *count > 0; }
    // The block a link word names: 0 for none, kNoBlock for a word that names no other block of the file.
    std::size_t named(std::size_t word, std::size_t self, std::size_t total) const {
        if (lost) return kNoBlock;
        return word == 0 ? 0 : word <= total && word != self ? word : kNoBlock;
    }
};

// A block of zeros: where its rows are not read, nothing goes unread.
bool holdsNothing(ByteSpan db, const Head& h) {
    return allZeros(db.subspan(h.at, h.size));
}

// A reading of the file.
struct Reading {
    const Layout* layout = nullptr;
    std::vector<std::size_t> list;                  // the blocks that hold rows, in table order
    std::vector<std::optional<std::size_t>> counts; // the rows of each, where known
    int contradicted = 0;                           // what the places that say otherwise weigh
    std::vector<std::size_t> rowAt;                 // file offsets of the rows taken
    std::vector<BlockRun> runs; // the whole blocks of the list with the rows taken of each
    int lostRows = 0;           // rows not taken; -1: some, how many is not known
    int lostBlocks = 0;         // blocks of the list whose rows were not all taken
    bool own = false;           // the list is the header's own, whole (see headerList)
    bool orderProven = true;    // each block of the list and the next one are joined by a link not in doubt
    std::vector<bool> onChain;  // for each row taken: its block is on the header's own chain (see judge)
};

Known readKnown(ByteSpan db, const std::vector<FieldDef>& fields) {
    Known k;
    k.fields = fields;
    for (auto& f : k.fields)
        f.required = false;
    const std::vector<int> offsets = fieldOffsets(k.fields);
    for (std::size_t i = 0; i < k.fields.size(); ++i) {
        k.recordSize += static_cast<std::size_t>(physicalSize(k.fields[i]));
        const auto at = static_cast<std::size_t>(offsets[i]);
        if (k.fields[i].type == FieldType::Logical) k.logicals.push_back(at);
        if (k.fields[i].type == FieldType::Alpha)
            k.alphas.emplace_back(at, static_cast<std::size_t>(k.fields[i].size));
    }
    // The fixed part with the data header, the descriptors, the name pointers, the table name, the field
    // names, the field numbers and the sort order's name.
    k.headerContent = kLongHeader + 6 * k.fields.size() + 4 + 261 + 16;
    for (const auto& f : k.fields)
        k.headerContent += f.name.size() + 1;
    const auto at16 = [&](std::size_t at) -> std::size_t { return *platform::bytes::le16At(db, at); };
    const std::uint8_t version = db[kFileVersion];
    const std::uint8_t fileType = db[kFileType];
    k.headerSize = at16(kHeaderSize);
    k.blockSize = static_cast<std::size_t>(db[kMaxTableSize]) * 1024;
    k.first = at16(kFirstBlock);
    k.last = at16(kLastBlock);
    k.fileBlocks = at16(kFileBlocks);
    k.rows = *platform::bytes::le32At(db, kNumRecords);
    const auto descriptorsAt = [&](std::size_t at) {
        Reader r(db, at);
        bool same = true;
        for (const auto& f : k.fields) {
            same = same && r.u8() == static_cast<std::uint8_t>(f.type);
            same = same && r.u8() == static_cast<std::uint8_t>(descriptorSize(f));
        }
        return r.ok() && same;
    };
    // Tables of version 5 and later have a data header, with the code page, and their descriptors follow it.
    const bool dataHeader = version >= 5;
    bool format = at16(kRecordSize) == k.recordSize && at16(kNumFields) == k.fields.size() &&
                  (fileType == kFileTypeIndexed || fileType == kFileTypePlain) &&
                  descriptorsAt(dataHeader ? kLongHeader : kShortHeader);
    k.codePage = kOldTableCodePage;
    if (dataHeader) {
        k.codePage = static_cast<std::uint16_t>(at16(kCodePage));
        if (k.codePage == 0) k.codePage = 1252;
    }
    if (!CodePage::get(k.codePage)) {
        k.codePage = 1252; // the code page of the tables the suite writes
        format = false;
    }
    k.format = format;
    // A header that is this table's and names a password: the records are enciphered, and nothing can
    // vouch for them.
    const std::uint32_t key = *platform::bytes::le32At(db, kEncryption);
    if (format &&
        ((key != 0 && key != 0xFF00FF00u) || (dataHeader && *platform::bytes::le32At(db, kEncryption2) != 0)))
        throw TableError(ErrorKind::Password, "Table is protected by a password");
    return k;
}

std::vector<Head> readHeads(ByteSpan db, const Layout& layout, std::size_t recordSize) {
    std::vector<Head> heads(layout.total() + 1); // numbered from 1
    for (std::size_t n = 1; n <= layout.total(); ++n) {
        Head& h = heads[n];
        h.at = layout.headerSize + (n - 1) * layout.blockSize;
        h.size = std::min(layout.blockSize, db.size() - h.at);
        const std::size_t sector = h.at / kSector * kSector;
        h.lost = h.size < 6 || allZeros(db.subspan(sector, std::min(kSector, db.size() - sector)));
        if (h.lost) continue;
        Reader b(db, h.at);
        h.nextWord = b.le16();
        h.backWord = b.le16();
        // The fill is the offset of the last record: (count - 1) records, so -1 record in an empty block.
        const int fill = b.le16s() + static_cast<int>(recordSize);
        if (fill >= 0 && fill % static_cast<int>(recordSize) == 0 &&
            6 + static_cast<std::size_t>(fill) <= layout.blockSize)
            h.count = static_cast<std::size_t>(fill) / recordSize;
    }
    // A block that holds rows and is, head and all, the same bytes as another was written twice (or copied):
    // one of them stands for all, so that no row comes twice. Two blocks of one list never agree in both
    // links, so a copy is never a block of the table in its own right. The one that stands is the one whose
    // place its neighbours name, else one that does not name its own place, else the first.
    std::map<std::string_view, std::vector<std::size_t>> same;
    for (std::size_t n = 1; n <= layout.blocks; ++n) {
        const Head& h = heads[n];
        if (h.lost || !h.count || *h.count == 0) continue;
        same[std::string_view(reinterpret_cast<const char*>(db.data() + h.at), h.size)].push_back(n);
    }
    for (const auto& [bytes, places] : same) {
        if (places.size() < 2) continue;
        const auto fits = [&](std::size_t n) {
            const Head& h = heads[n];
            const auto names = [&](std::size_t other, bool asNext) {
                return other >= 1 && other <= layout.total() && other != n &&
                       std::find(places.begin(), places.end(), other) == places.end() && !heads[other].lost &&
                       (asNext ? heads[other].nextWord : heads[other].backWord) == n;
            };
            return 2 * (names(h.backWord, true) + names(h.nextWord, false)) +
                   (h.backWord != n && h.nextWord != n);
        };
        const std::size_t stands = *std::max_element(
            places.begin(), places.end(), [&](std::size_t a, std::size_t b) { return fits(a) < fits(b); });
        for (std::size_t n : places)
            heads[n].copy = n != stands;
    }
    return heads;
}

// The table's own list as the header gives it: from the header's first block (or, where no list runs from
// there, back from its last) to a block that names none after it, each block naming the one before it and
// the one after it, none of them lost, a copy, empty or met twice. It is whole where it runs from a block
// that names none before it to one that names none after it, and the header names its first and its last
// block; where the header names only one of them, as long as no other block of the file takes the place of
// the other end (its block, a block that names the list's first block as its next or its last block as the
// one before). Outside a whole list, no block can join it without undoing a link that both of its blocks
// name: a block there is not the table's, or one it left (an older copy of a block, another table's block).
std::optional<std::vector<std::size_t>> headerList(const std::vector<Head>& heads, const Known& known) {
    const std::size_t total = heads.size() - 1;
    const auto listable = [&](std::size_t b) { return b >= 1 && b <= total && heads[b].listable(); };
    std::vector<std::size_t> list;
    std::vector<bool> in(total + 1, false);
    const auto walk = [&](std::size_t b, bool forward) {
        list.clear();
        in.assign(total + 1, false);
        for (std::size_t before = 0; b != 0;) {
            if (!listable(b) || in[b]) return false;
            const Head& h = heads[b];
            if ((forward ? h.backWord : h.nextWord) != before) return false;
            in[b] = true;
            list.push_back(b);
            before = b;
            b = forward ? h.nextWord : h.backWord;
        }
        if (!forward) std::reverse(list.begin(), list.end());
        return !list.empty();
    };
    if (!walk(known.first, true) && !walk(known.last, false)) return std::nullopt;
    const bool firstNamed = list.front() == known.first, lastNamed = list.back() == known.last;
    if ((!firstNamed && listable(known.first) && !in[known.first]) ||
        (!lastNamed && listable(known.last) && !in[known.last]))
        return std::nullopt;
    for (std::size_t n = 1; n <= total; ++n) {
        if (in[n] || !heads[n].listable()) continue;
        if ((!firstNamed && heads[n].nextWord == list.front()) ||
            (!lastNamed && heads[n].backWord == list.back()))
            return std::nullopt;
    }
    return list;
}

// A list does not run in a circle: each circle of a way is opened before the block the header names first,
// else at a link that only one of its blocks names (each such place giving a way of its own). False when
// that gives too many ways.
bool openCircles(const std::vector<std::size_t>& way,
                 const std::map<std::pair<std::size_t, std::size_t>, int>& links, const Known& known,
                 std::vector<std::vector<std::size_t>>& out) {
    const std::size_t total = way.size() - 1;
    // For each circle, the blocks whose link into the next one may be opened. Every block is walked once:
    // 0 not yet, 1 on the walk now, 2 done.
    std::vector<std::vector<std::size_t>> places;
    std::vector<std::uint8_t> walked(total + 1, 0);
    std::size_t ways = 1;
    for (std::size_t n = 1; n <= total; ++n) {
        std::size_t b = n;
        while (b != 0 && walked[b] == 0) {
            walked[b] = 1;
            b = way[b];
        }
        std::vector<std::size_t> circle;
        if (b != 0 && walked[b] == 1)
            for (std::size_t c = b; circle.empty() || c != b; c = way[c])
                circle.push_back(c);
        for (b = n; b != 0 && walked[b] == 1; b = way[b])
            walked[b] = 2;
        if (circle.empty()) continue;
        std::vector<std::size_t> at;
        for (std::size_t c : circle)
            if (way[c] == known.first) at = {c};
        if (at.empty())
            for (std::size_t c : circle)
                if (links.at({c, way[c]}) == 1) at.push_back(c);
        if (at.empty()) at = circle;
        ways *= at.size();
        if (ways > (1u << kMaxContested)) return false;
        places.push_back(std::move(at));
    }
    for (std::size_t k = 0; k < ways; ++k) {
        std::vector<std::size_t> opened = way;
        std::size_t choice = k;
        for (const auto& at : places) {
            opened[at[choice % at.size()]] = 0;
            choice /= at.size();
        }
        out.push_back(std::move(opened));
    }
    return out.size() <= (1u << kMaxContested);
}

// The ways the links of a layout order its blocks: for each block its successor (0: none). A link that both
// of its blocks name is taken first; then each link that one of them names, where no other claims its
// place; where two claim one place, each choice gives a way of its own. Nothing when too many are open.
std::vector<std::vector<std::size_t>> linkChoices(const std::vector<Head>& heads, const Known& known,
                                                  std::vector<std::size_t>& sure,
                                                  std::vector<bool>& contestedBlocks) {
    const std::size_t total = heads.size() - 1;
    std::map<std::pair<std::size_t, std::size_t>, int> links; // (block, its successor) -> blocks that name it
    for (std::size_t n = 1; n <= total; ++n) {
        // The links of a free block (or a copy) say nothing; a link may name one (its fill word may be the
        // damage; a copy stands where a block of the list was overwritten).
        if (heads[n].free()) continue;
        const std::size_t next = heads[n].named(heads[n].nextWord, n, total);
        if (next != 0 && next != kNoBlock) ++links[{n, next}];
        const std::size_t back = heads[n].named(heads[n].backWord, n, total);
        if (back != 0 && back != kNoBlock) ++links[{back, n}];
    }
    std::vector<std::size_t> succ(total + 1, 0), pred(total + 1, 0);
    for (const auto& [link, names] : links)
        if (names == 2) succ[link.first] = link.second, pred[link.second] = link.first;
    std::vector<std::pair<std::size_t, std::size_t>> open;
    for (const auto& [link, names] : links)
        if (names == 1 && succ[link.first] == 0 && pred[link.second] == 0) open.push_back(link);
    std::vector<std::pair<std::size_t, std::size_t>> contested;
    for (const auto& l : open) {
        const bool alone = std::none_of(open.begin(), open.end(), [&](const auto& o) {
            return o != l && (o.first == l.first || o.second == l.second);
        });
        if (alone)
            succ[l.first] = l.second, pred[l.second] = l.first;
        else
            contested.push_back(l);
    }
    if (contested.size() > kMaxContested) return {};
    sure = succ;
    contestedBlocks.assign(total + 1, false);
    for (const auto& [a, c] : contested)
        contestedBlocks[a] = contestedBlocks[c] = true;
    // Every largest choice of the contested links that gives no block two successors or predecessors.
    std::vector<std::vector<std::size_t>> ways;
    for (std::uint32_t mask = 0; mask < (1u << contested.size()); ++mask) {
        std::vector<std::size_t> s = succ, p = pred;
        bool fits = true;
        for (std::size_t i = 0; fits && i < contested.size(); ++i) {
            if (!(mask >> i & 1)) continue;
            const auto [a, c] = contested[i];
            fits = s[a] == 0 && p[c] == 0;
            s[a] = c, p[c] = a;
        }
        bool largest = fits;
        for (std::size_t i = 0; largest && i < contested.size(); ++i)
            largest = (mask >> i & 1) || s[contested[i].first] != 0 || p[contested[i].second] != 0;
        if (largest) ways.push_back(std::move(s));
    }
    std::vector<std::vector<std::size_t>> out;
    for (auto& way : ways)
        if (!openCircles(way, links, known, out)) return {};
    return out;
}

// The blocks in table order: the pieces the links form, the one that begins at the header's first block
// first and the one that ends at its last block last, the others by their first block; a piece is a linked
// run of blocks, or a block alone that the header names as its first or last, or that holds rows and a
// link of the file claims for a place that the way gave another (`claimed`), or (`strays`) any block that
// holds rows. `linked`: the blocks a link of the way joins to another.
std::vector<std::size_t> orderBlocks(ByteSpan db, const std::vector<Head>& heads,
                                     const std::vector<std::size_t>& succ, const Known& known, bool strays,
                                     const std::vector<bool>& claimed, std::vector<bool>& linked) {
    const std::size_t total = heads.size() - 1;
    std::vector<bool> hasPred(total + 1, false);
    linked.assign(total + 1, false);
    for (std::size_t n = 1; n <= total; ++n)
        if (succ[n] != 0) hasPred[succ[n]] = true, linked[n] = linked[succ[n]] = true;
    std::vector<std::vector<std::size_t>> pieces;
    for (std::size_t n = 1; n <= total; ++n) {
        if (hasPred[n]) continue;
        // A block that holds rows (or data, where its head is lost), or that a link or the header names,
        // where it is not a free block.
        const Head& h = heads[n];
        const bool holdsRows = !h.copy && (h.lost ? !holdsNothing(db, h) : h.count && *h.count > 0);
        const bool named = !heads[n].free() && (n == known.first || n == known.last);
        if (!linked[n] && !((strays || claimed[n]) && holdsRows) && !named) continue;
        std::vector<std::size_t> piece;
        for (std::size_t b = n; b != 0; b = succ[b])
            piece.push_back(b);
        pieces.push_back(std::move(piece));
    }
    const auto rank = [&](const std::vector<std::size_t>& p) {
        return p.front() == known.first ? 0 : p.back() == known.last ? 2 : 1;
    };
    std::stable_sort(pieces.begin(), pieces.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    std::vector<std::size_t> list;
    for (const auto& p : pieces)
        list.insert(list.end(), p.begin(), p.end());
    return list;
}

// A record holds values of the known fields: a logical field false, true or empty, an alpha field its text
// and zeros behind it.
bool recordVerifies(ByteSpan rec, const Known& known) {
    for (std::size_t at : known.logicals)
        if (rec[at] != 0 && rec[at] != 0x80 && rec[at] != 0x81) return false;
    for (const auto& [at, size] : known.alphas) {
        const ByteSpan text = rec.subspan(at, size);
        const auto end = std::find(text.begin(), text.end(), 0);
        if (!std::all_of(end, text.end(), [](std::uint8_t b) { return b == 0; })) return false;
    }
    return true;
}

// The bytes of a block behind its first `count` records are zeros, as a writer leaves them: the number of
// 512-byte pieces of them that hold something else (records of its own, or the blocks of another layout).
std::size_t tailHeld(ByteSpan db, const Head& h, std::size_t count, std::size_t recordSize) {
    std::size_t held = 0;
    for (std::size_t from = 6 + count * recordSize; from < h.size; from += kSector)
        held += !allZeros(db.subspan(h.at + from, std::min(kSector, h.size - from)));
    return held;
}

// The list, first and last block, row count and number of blocks the header gives agree with the reading's
// (the row count left aside), and so do its layout and the structure it describes.
bool headerAgrees(const Known& known, const Layout& layout, const std::vector<std::size_t>& list) {
    return known.format && layout.headerSize == known.headerSize && layout.blockSize == known.blockSize &&
           known.fileBlocks == layout.total() && known.first == (list.empty() ? 0 : list.front()) &&
           known.last == (list.empty() ? 0 : list.back());
}

// What a contradicted place weighs. A changed word in the head of a block is the damage that explains
// least; a block whose rows go unread, data behind the records a fill word counts and a last record of
// zeros weigh more, as a writer leaves none of them: an unread block must not be the cheap way to explain
// one whose words are damaged.
constexpr int kWord = 1, kUnread = 2, kHeld = 2, kEmptyLast = 2;

// A block's rows by what it holds: the records up to the last that holds anything, where nothing but zeros
// follows it. Nothing where the block holds nothing, or something behind its records.
std::optional<std::size_t> contentCount(ByteSpan db, const Head& h, std::size_t recordSize,
                                        std::size_t perBlock) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < perBlock && 6 + (k + 1) * recordSize <= h.size; ++k)
        if (!allZeros(db.subspan(h.at + 6 + k * recordSize, recordSize))) count = k + 1;
    if (count == 0 || tailHeld(db, h, count, recordSize) > 0) return std::nullopt;
    return count;
}

// The last of a block's first `count` records is zeros: a row with every field empty, or no row at all.
bool lastEmpty(ByteSpan db, const Head& h, std::size_t count, std::size_t recordSize) {
    if (count == 0) return false;
    const std::size_t at = h.at + 6 + (count - 1) * recordSize;
    return at + recordSize <= h.at + h.size && allZeros(db.subspan(at, recordSize));
}

// Judges one reading: takes its rows and weighs the places of the file that contradict it. A block of the
// list agrees where its head names its neighbours in the list, its fill word gives the rows the reading
// takes from it, its last record holds something and the rest of it is zeros (each 512 bytes of it that
// are not weigh of their own); a block outside the list where it is free. `byContent`: some counts are
// what the blocks hold, which cannot tell whether empty rows followed.
Reading judge(ByteSpan db, const Known& known, const Layout& layout, const std::vector<Head>& heads,
              const std::vector<std::size_t>& sure, std::vector<std::size_t> list,
              std::vector<std::optional<std::size_t>> counts, bool byContent) {
    const std::size_t R = known.recordSize;
    const std::size_t total = layout.total();
    Reading r;
    r.layout = &layout;
    r.list = std::move(list);
    r.counts = std::move(counts);
    // A copy in the list holds the place of a block that was overwritten: none of its rows are the place's.
    for (std::size_t i = 0; i < r.list.size(); ++i)
        if (heads[r.list[i]].copy) r.counts[i] = std::nullopt;
    std::size_t counted = 0, uncounted = 0, taken = 0, lostCounted = 0, unplaced = 0;
    for (std::size_t i = 0; i + 1 < r.list.size(); ++i)
        r.orderProven = r.orderProven && sure[r.list[i]] == r.list[i + 1];
    for (const auto& c : r.counts)
        c ? counted += *c : ++uncounted;
    const bool header = headerAgrees(known, layout, r.list);
    r.contradicted += !(header && (uncounted > 0 ? known.rows >= counted : known.rows == counted));

    std::vector<bool> listed(total + 1, false);
    // The header's own chain: from the block the header names first, which names none before it, each block
    // naming the next one and named back by it, each giving the rows its fill word counts.
    // A block whose head is lost stays on it where the blocks (or the header) on both sides name it.
    const auto names = [&](std::size_t i, std::size_t j) { // the list's block i names block j (0: none)
        const std::size_t of = j == 0 ? 0 : r.list[j - 1];
        if (i == 0) return j == 1 ? known.first == of : false;
        if (i > r.list.size()) return j == r.list.size() && known.last == of;
        const Head& h = heads[r.list[i - 1]];
        return !h.lost && (j < i ? h.backWord : h.nextWord) == of;
    };
    bool chain = true;
    for (std::size_t i = 0; i < r.list.size(); ++i) {
        const std::size_t n = r.list[i];
        const Head& h = heads[n];
        listed[n] = true;
        // Positions counted from 1, 0 standing for the header before the list (and for "none").
        const std::size_t at = i + 1;
        const bool linked =
            h.lost ? names(at - 1, at) && names(at + 1, at)
                   : (at == 1 ? names(0, 1) && h.backWord == 0
                              : (heads[r.list[i - 1]].lost || names(at - 1, at)) && names(at, at - 1));
        chain = chain && linked && !h.copy && r.counts[i] && (h.lost || h.count == r.counts[i]);
        const std::size_t next = i + 1 < r.list.size() ? r.list[i + 1] : 0;
        const std::size_t back = i > 0 ? r.list[i - 1] : 0;
        const std::optional<std::size_t>& count = r.counts[i];
        bool words = !h.lost && h.nextWord == next && h.backWord == back && count && h.count == count;
        std::size_t rows = 0;
        for (std::size_t k = 0; count && k < *count; ++k) {
            const std::size_t at = h.at + 6 + k * R;
            bool whole = at + R <= h.at + h.size;
            // Where the head lies in a sector of zeros, so does the start of the records that reach into
            // that sector, and a record of zeros is what is left of one (a block zeroed whole).
            if (whole && h.lost)
                whole = at >= h.at / kSector * kSector + kSector && !allZeros(db.subspan(at, R));
            if (whole && !recordVerifies(db.subspan(at, R), known)) {
                whole = false;
                r.contradicted += kWord; // no record of this table: the reading's own mistake
            }
            // A record of zeros is no row (what a zeroed sector leaves): lost, where the block counts it.
            if (!whole || allZeros(db.subspan(at, R))) continue;
            r.rowAt.push_back(at);
            r.onChain.push_back(chain);
            ++rows;
        }
        r.contradicted += (words ? 0 : kWord) + (count || holdsNothing(db, h) ? 0 : kUnread);
        // A block whose head is lost says nothing more of its rows than its lost records do.
        if (count && !h.lost)
            r.contradicted += static_cast<int>(tailHeld(db, h, *count, R)) * kHeld +
                              (lastEmpty(db, h, *count, R) ? kEmptyLast : 0);
        if (count) lostCounted += *count - rows;
        taken += rows;
        if (!count || rows < *count) ++r.lostBlocks;
        if (n <= layout.blocks)
            r.runs.push_back({static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(rows)});
    }
    // A block outside the list that holds rows, or says nothing, is a damaged place whose rows are lost: as
    // many as its fill word counts, where it can be read.
    std::set<std::string_view> takenRows;
    for (std::size_t at : r.rowAt)
        takenRows.insert(std::string_view(reinterpret_cast<const char*>(db.data() + at), R));
    for (std::size_t n = 1; n <= total; ++n) {
        const Head& h = heads[n];
        if (listed[n] || h.free()) continue;
        r.contradicted += kWord + (holdsNothing(db, h) ? 0 : kUnread), ++r.lostBlocks;
        if (!h.listable()) {
            ++uncounted;
            continue;
        }
        // Its rows that are byte for byte rows taken (an older copy of a block holds them too) are not lost.
        for (std::size_t k = 0; k < *h.count && 6 + (k + 1) * R <= h.size; ++k)
            unplaced += !takenRows.count(
                std::string_view(reinterpret_cast<const char*>(db.data() + h.at + 6 + k * R), R));
    }
    // What the blocks count says how many rows are lost, unless some are counted by what they hold, or the
    // file is cut short (whole blocks may be gone with its end).
    if (uncounted == 0 && !byContent && !layout.cut)
        r.lostRows = static_cast<int>(lostCounted + unplaced);
    else if (header && known.rows >= taken + lostCounted)
        r.lostRows = static_cast<int>(std::max(known.rows - taken, unplaced));
    else
        r.lostRows = -1;
    // The file ends inside a block, or its header and blocks are not of the sizes the format gives them
    // (whole 2 KB for the header, 1 to 32 KB in powers of two for a block).
    r.contradicted += layout.cut + (layout.headerSize % 0x800 != 0) + !std::has_single_bit(layout.blockSize);
    // A header that describes the known structure gives its layout: each of its size words that another
    // layout undoes weighs as another place of the file.
    if (known.format)
        r.contradicted += (layout.headerSize != known.headerSize) + (layout.blockSize != known.blockSize);
    // A header longer than its content needs holds zeros behind it: each 2 KB that holds anything else
    // (the blocks of another layout) says that it is no header.
    for (std::size_t c = (known.headerContent + 0x7FF) / 0x800 * 0x800; c < layout.headerSize; c += 0x800)
        r.contradicted += !allZeros(db.subspan(c, std::min<std::size_t>(0x800, layout.headerSize - c)));
    return r;
}

// The readings of one layout: each way of its links, with the rows of each block by its fill word. Where the
// rest of the header agrees with the list, it gives the rows of a block whose head is lost (or whose fill
// word is no count), when that is the only one; and where the fill words do not add up to its count, each
// block whose fill word reads as if damaged (data behind the records it counts, or an empty last one) is
// read once more with the rows the header leaves for it. Once more, every such block and every block whose
// count is not known takes the rows it holds, where a link or the header places it in the list.
void readingsOf(ByteSpan db, const Known& known, const Layout& layout, std::vector<Reading>& out) {
    const std::size_t R = known.recordSize;
    const std::vector<Head> heads = readHeads(db, layout, R);
    const std::size_t perBlock = (layout.blockSize - 6) / R;
    // The header's own list where it is whole in the header's layout, of the sizes the format gives: the only
    // way its blocks go (in another layout, a list that fits by chance would stand against the file's). Else
    // the ways the links give; blocks that nothing places come along only where the header names no block a
    // list begins at.
    const bool headers = layout.headerSize == known.headerSize && layout.blockSize == known.blockSize &&
                         layout.headerSize % 0x800 == 0 && std::has_single_bit(layout.blockSize) &&
                         !layout.cut;
    const auto own = headers ? headerList(heads, known) : std::nullopt;
    const std::size_t from = out.size();
    std::vector<std::size_t> sure(layout.total() + 1, 0);
    // The blocks of links that claim one place, each choice taking one of them: where a way leaves such a
    // block out of the list, its rows still come along (each choice then reads the rows of both, in another
    // order), so that no row of the table is dropped for the tie.
    std::vector<bool> claimed(layout.total() + 1, false);
    std::vector<std::vector<std::size_t>> ways;
    if (own) {
        for (std::size_t i = 0; i + 1 < own->size(); ++i)
            sure[(*own)[i]] = (*own)[i + 1];
        ways.push_back(sure);
    } else {
        ways = linkChoices(heads, known, sure, claimed);
    }
    const bool begun = known.first >= 1 && known.first <= layout.total() && heads[known.first].listable() &&
                       heads[known.first].backWord == 0;

    for (const auto& succ : ways) {
        std::vector<bool> linked;
        const std::vector<std::size_t> list =
            orderBlocks(db, heads, succ, known, !own && !begun, claimed, linked);
        std::vector<std::optional<std::size_t>> counts;
        std::size_t counted = 0, uncounted = 0;
        for (std::size_t n : list) {
            counts.push_back(heads[n].lost || heads[n].copy ? std::nullopt : heads[n].count);
            counts.back() ? counted += *counts.back() : ++uncounted;
        }
        const auto suspect = [&](std::size_t i) {
            const Head& h = heads[list[i]];
            return counts[i] && (tailHeld(db, h, *counts[i], R) > 0 || lastEmpty(db, h, *counts[i], R));
        };
        std::vector<std::optional<std::size_t>> byContent = counts;
        bool content = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Only where something else than the block itself places it in the list: a block that stands
            // alone says nothing of its rows when its fill word does not.
            const std::size_t n = list[i];
            if (heads[n].copy || (counts[i] && !suspect(i)) ||
                !(linked[n] || n == known.first || n == known.last))
                continue;
            const auto held = contentCount(db, heads[n], R, perBlock);
            content = content || (held && held != counts[i]);
            if (held) byContent[i] = held;
        }
        if (content) out.push_back(judge(db, known, layout, heads, sure, list, byContent, true));

        const auto leftFor = [&](std::size_t i) -> std::optional<std::size_t> {
            const std::size_t others = counted - counts[i].value_or(0);
            if (known.rows <= others || known.rows - others > perBlock) return std::nullopt;
            return known.rows - others;
        };
        const bool header = headerAgrees(known, layout, list);
        if (header && uncounted == 1) {
            const std::size_t i = static_cast<std::size_t>(
                std::find(counts.begin(), counts.end(), std::nullopt) - counts.begin());
            if (const auto left = leftFor(i)) counts[i] = left, counted += *left, uncounted = 0;
        }
        out.push_back(judge(db, known, layout, heads, sure, list, counts, false));
        if (!header || uncounted > 0 || counted == known.rows) continue;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto left = leftFor(i);
            if (!suspect(i) || !left) continue;
            std::vector<std::optional<std::size_t>> derived = counts;
            derived[i] = left;
            out.push_back(judge(db, known, layout, heads, sure, list, derived, false));
        }
    }
    for (std::size_t i = from; own && i < out.size(); ++i)
        out[i].own = true;
}

// The blocks' own links hold every block of the file that holds rows in one list, as blocks that were moved
// with their heads leave them: from the block that names none before it, which takes the number the header
// names first, each next block is the only one that names the number of the one before it, and takes the
// number that one names next; the numbers are those of the blocks of the list, each once, and the last is
// the one the header names last. The rows the list's blocks count; 0 where the links do not hold so.
std::size_t linksHoldEveryBlock(ByteSpan db, const std::vector<Head>& heads, const Known& known) {
    const std::size_t total = heads.size() - 1;
    std::vector<std::size_t> blocks;
    for (std::size_t n = 1; n <= total; ++n) {
        if (heads[n].lost && !holdsNothing(db, heads[n])) return 0; // a block that says nothing of its place
        if (heads[n].listable()) blocks.push_back(n);
    }
    const auto only = [&](auto&& fits) -> std::size_t {
        std::size_t found = 0;
        for (std::size_t n : blocks)
            if (fits(heads[n])) {
                if (found != 0) return 0;
                found = n;
            }
        return found;
    };
    std::set<std::size_t> numbers, taken;
    std::size_t rows = 0, number = known.first, before = 0;
    for (std::size_t n = only([](const Head& h) { return h.backWord == 0; }); n != 0;) {
        if (!taken.insert(n).second || !numbers.insert(number).second) return 0;
        rows += *heads[n].count;
        before = number;
        number = heads[n].nextWord;
        if (number == 0) break;
        n = only([&](const Head& h) { return h.backWord == before; });
    }
    const bool whole = number == 0 && before == known.last && taken.size() == blocks.size() &&
                       numbers == std::set<std::size_t>(blocks.begin(), blocks.end());
    return whole ? rows : 0;
}

std::optional<TableImage> readWithKnownFields(ByteSpan db, ByteSpan mb, const std::vector<FieldDef>& fields) {
    if (db.size() < kLongHeader || fields.empty() || fields.size() > kMaxFields) return std::nullopt;
    const Known known = readKnown(db, fields);
    const std::size_t R = known.recordSize;

    std::set<std::size_t> headerSizes, blockSizes;
    if (known.headerSize >= kShortHeader) headerSizes.insert(known.headerSize);
    for (std::size_t h = 0x800; h <= 0xF800; h += 0x800)
        headerSizes.insert(h);
    if (known.blockSize > 0 && known.blockSize <= 32 * 1024) blockSizes.insert(known.blockSize);
    for (std::size_t b = 1024; b <= 32 * 1024; b *= 2)
        blockSizes.insert(b);
    std::vector<Layout> layouts;
    for (std::size_t h : headerSizes)
        for (std::size_t b : blockSizes) {
            if (h > db.size() || R + 6 > b) continue;
            const Layout l{h, b, (db.size() - h) / b, (db.size() - h) % b != 0};
            if (l.total() == 0 || l.total() > 0xFFFF) continue;
            layouts.push_back(l);
        }
    std::vector<Reading> readings;
    for (const Layout& l : layouts) {
        // A layout that is not the header's and in which most heads give no count of whole records is not
        // the file's: its readings would contradict it at most places.
        if (l.headerSize != known.headerSize || l.blockSize != known.blockSize) {
            const std::vector<Head> heads = readHeads(db, l, R);
            std::size_t read = 0, wellFormed = 0;
            for (std::size_t n = 1; n <= l.total(); ++n) {
                if (heads[n].lost) continue;
                ++read;
                wellFormed += heads[n].count.has_value();
            }
            if (wellFormed == 0 || wellFormed * 2 < read) continue;
        }
        readingsOf(db, known, l, readings);
    }
    // The table's own list, where a layout has it whole, stands against every reading without it.
    if (std::any_of(readings.begin(), readings.end(), [](const Reading& r) { return r.own; }))
        std::erase_if(readings, [](const Reading& r) { return !r.own; });
    if (readings.empty()) return std::nullopt;
    const auto rowsOf = [&](const Reading& r) {
        Bytes all;
        for (std::size_t at : r.rowAt)
            all.insert(all.end(), db.begin() + at, db.begin() + at + R);
        return all;
    };
    auto best = std::min_element(readings.begin(), readings.end(), [](const auto& a, const auto& b) {
        return a.contradicted < b.contradicted;
    });
    // Where the header describes this table's structure, its layout stands against another that fits alike.
    const auto headers = [&](const Reading& r) {
        return known.format && r.layout->headerSize == known.headerSize &&
               r.layout->blockSize == known.blockSize;
    };
    const auto ownLayout = std::find_if(readings.begin(), readings.end(), [&](const Reading& r) {
        return r.contradicted == best->contradicted && headers(r);
    });
    if (ownLayout != readings.end()) {
        const int least = ownLayout->contradicted;
        std::erase_if(readings, [&](const Reading& r) { return !headers(r); });
        best = std::find_if(readings.begin(), readings.end(),
                            [&](const Reading& r) { return r.contradicted == least; });
    }
    // Readings that fit the file alike: the same rows in another order leave the order in doubt. Other rows
    // in the same layout (two blocks that claim one place in the list, each choice leaving the other out)
    // leave in doubt which rows are the table's: the rows of each come along, none of them vouched for
    // beyond the chain they share, so that no row of the table that lies whole in the file is dropped for a
    // tie. Readings of another layout that fit alike leave open what the file is: nothing is taken.
    const auto setOf = [&](const Reading& r) {
        std::vector<std::string_view> set;
        for (std::size_t at : r.rowAt)
            set.emplace_back(reinterpret_cast<const char*>(db.data() + at), R);
        std::sort(set.begin(), set.end());
        return set;
    };
    const Reading& f = *best;
    const Bytes rows = rowsOf(f);
    std::vector<std::size_t> rowAt = f.rowAt;
    std::vector<bool> onChain = f.onChain;
    std::vector<BlockRun> runs = f.runs;
    int lostRows = f.lostRows;
    std::set<std::string_view> have;
    for (std::size_t at : rowAt)
        have.emplace(reinterpret_cast<const char*>(db.data() + at), R);
    bool orderTied = false;
    for (const Reading& r : readings) {
        if (r.contradicted != f.contradicted || rowsOf(r) == rows) continue;
        orderTied = true;
        if (setOf(r) == setOf(f)) continue;
        if (r.layout != f.layout) return std::nullopt;
        for (std::size_t at : r.rowAt) {
            if (!have.emplace(reinterpret_cast<const char*>(db.data() + at), R).second) continue;
            rowAt.push_back(at);
            onChain.push_back(false);
            if (lostRows > 0) --lostRows;
            const std::size_t block = (at - f.layout->headerSize) / f.layout->blockSize + 1;
            if (block > f.layout->blocks) continue;
            if (runs.empty() || runs.back().number != block)
                runs.push_back({static_cast<std::uint16_t>(block), 0});
            ++runs.back().count;
        }
    }

    TableImage image;
    image.fields = known.fields;
    image.codePage = known.codePage;
    image.codec = CodePage::get(known.codePage);
    image.header.assign(db.begin(), db.begin() + f.layout->headerSize);
    image.blockSize = f.layout->blockSize;
    image.fileBlocks = f.layout->blocks;
    image.fileVersion = db[kFileVersion];
    image.keyFields = static_cast<int>(*platform::bytes::le16At(db, kKeyFields));
    image.autoIncrement = *platform::bytes::le32At(db, kAutoIncrement);
    image.rescued = true;
    image.lostRows = lostRows;
    image.lostBlocks = f.lostBlocks;
    // The rows of the header's own chain are vouched for. The header's count says how many rows the table
    // has where the header is this table's (its structure the known one) or its chain holds any rows, also
    // where another word of it disagrees with the blocks. Where the blocks'
    // links hold every block that holds rows in one list, as blocks moved with their heads leave them, and
    // the header agrees with that list and counts the rows taken, the rows are the table's, in whatever
    // order.
    const auto chained = static_cast<std::size_t>(std::count(onChain.begin(), onChain.end(), true));
    const bool all = known.format && f.layout->headerSize == known.headerSize &&
                     f.layout->blockSize == known.blockSize && known.fileBlocks == f.layout->total() &&
                     !f.layout->cut && lostRows == 0 && known.rows == rowAt.size() &&
                     linksHoldEveryBlock(db, readHeads(db, *f.layout, R), known) == known.rows;
    image.countedRows =
        known.format || chained > 0
            ? static_cast<int>(std::min<std::size_t>(known.rows, std::numeric_limits<int>::max()))
            : -1;
    image.orderProven = f.orderProven && !orderTied;
    image.vouchedRows = static_cast<int>(all ? rowAt.size() : chained);
    image.vouched = all ? std::vector<bool>(rowAt.size(), true) : onChain;
    BlockWalk walk;
    walk.blocks = runs;
    walk.rowAt = rowAt;
    takeRows(image, db, mb, walk, true);
    return image;
}

// The header's fields are the known ones but for the type or size of one of them, and take the same room:
// no structure of its own, but the mark of one damaged byte in the descriptors.
bool oneDescriptorOff(const std::vector<FieldDef>& fields, const std::vector<FieldDef>& known) {
    if (fields.size() != known.size()) return false;
    int differ = 0, room = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        differ += fields[i].type != known[i].type || descriptorSize(fields[i]) != descriptorSize(known[i]);
        room += physicalSize(fields[i]) - physicalSize(known[i]);
    }
    return differ == 1 && room == 0;
}

} // namespace

TableImage readTable(ByteSpan db, ByteSpan mb, bool salvage, const std::vector<FieldDef>* known) {
    if (!salvage || !known) return readWithHeader(db, mb, salvage);
    // The header first; where it cannot be read, or the rows it leads to cannot be vouched for, the rows
    // that the known structure finds in a list that verifies.
    std::optional<TableImage> byHeader;
    std::optional<TableError> refused;
    try {
        byHeader = readWithHeader(db, mb, true);
        if (byHeader->lostBlocks == 0 && !oneDescriptorOff(byHeader->fields, *known))
            return std::move(*byHeader);
    } catch (const TableError& e) {
        if (e.kind() != ErrorKind::Damaged) throw;
        refused = e;
    }
    if (auto byKnown = readWithKnownFields(db, mb, *known)) return std::move(*byKnown);
    if (byHeader) return std::move(*byHeader);
    throw *refused;
}

std::size_t TableImage::rowsPerBlock() const {
    return (blockSize - 6) / static_cast<std::size_t>(recordSize());
}

Bytes newBlobFile() {
    // The header block: kind 0, one 4 KB chunk, modification count 1, then the block and sub-allocation
    // parameters (4 KB blocks, 64 slots of 16-byte paragraphs, blobs below 2 KB sub-allocated).
    Writer w;
    w.u8(kMbHeaderBlock).le16(1).le16(1);
    for (std::uint8_t b : {0x82, 0x73, 0x02, 0x00, 0x29, 0x00})
        w.u8(b);
    w.le16(0x1000).le16(0x1000).u8(0).u8(0x10).le16(kSubEntries).le16(kSubThreshold);
    w.zeros(0x29 - w.size()).u8(0xA1).u8(0x02);
    w.zeros(kMbBlockSize - w.size());
    return w.take();
}

namespace {
std::uint32_t singleChunks(std::size_t len) {
    return static_cast<std::uint32_t>((kSingleHeader + len + kMbBlockSize - 1) / kMbBlockSize);
}
} // namespace

BlobSpan blobSpan(const BlobValue& v) {
    if (v.location == 0 || v.null) return {};
    const std::uint32_t chunk = (v.location & 0xFFFFFF00u) / kMbBlockSize;
    return {chunk, (v.location & 0xFFu) == 0xFF ? singleChunks(v.data.size()) : 1};
}

BlobPlacer::BlobPlacer(std::vector<std::uint32_t> freeChunks, std::uint32_t fileChunks)
    : free_(std::move(freeChunks)), fileChunks_(fileChunks) {}

std::uint32_t BlobPlacer::take(std::uint32_t chunks) {
    // The first run of free chunks long enough, else the end of the file.
    for (std::size_t i = 0; i < free_.size(); ++i) {
        std::size_t j = i;
        while (j + 1 < free_.size() && j + 1 - i < chunks && free_[j + 1] == free_[j] + 1)
            ++j;
        if (j + 1 - i == chunks) {
            const std::uint32_t first = free_[i];
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i),
                        free_.begin() + static_cast<std::ptrdiff_t>(j + 1));
            return first;
        }
        i = j;
    }
    const std::uint32_t first = fileChunks_;
    fileChunks_ += chunks;
    return first;
}

void BlobPlacer::place(const std::vector<FieldDef>& fields, std::vector<Row*>& rows) {
    // The sub-allocated block being filled: its index in writes_, next free slot and paragraph.
    std::size_t sub = 0, subSlot = kSubEntries, subParagraph = 0;
    for (Row* row : rows) {
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const FieldDef& f = fields[k];
            if (!isBlobType(f.type)) continue;
            BlobValue& v = row->blobs[k];
            if (v.null || v.data.size() <= static_cast<std::size_t>(f.size) || v.location != 0) continue;
            const std::size_t len = v.data.size();
            if (len < kSubThreshold) {
                const std::size_t paragraphs = (len + 15) / 16;
                if (subSlot >= kSubEntries || subParagraph + paragraphs > kMbBlockSize / 16) {
                    Bytes block(kMbBlockSize, 0);
                    block[0] = kMbSubAllocated;
                    block[1] = 1;
                    writes_.emplace_back(take(1), std::move(block));
                    sub = writes_.size() - 1;
                    subSlot = 0;
                    subParagraph = kSubFirstParagraph;
                }
                Bytes& block = writes_[sub].second;
                std::uint8_t* entry = block.data() + kSubTable + 5 * subSlot;
                entry[0] = static_cast<std::uint8_t>(subParagraph);
                entry[1] = static_cast<std::uint8_t>(paragraphs);
                entry[2] = static_cast<std::uint8_t>(v.modNr & 0xFF);
                entry[3] = static_cast<std::uint8_t>(v.modNr >> 8);
                // The bytes used in the last paragraph: 1 to 16, so a length that fills its last
                // paragraph says 16 there, never 0.
                entry[4] = static_cast<std::uint8_t>((len - 1) % 16 + 1);
                std::copy(v.data.begin(), v.data.end(), block.begin() + subParagraph * 16);
                v.location = static_cast<std::uint32_t>(writes_[sub].first * kMbBlockSize) |
                             static_cast<std::uint32_t>(subSlot);
                ++subSlot;
                subParagraph += paragraphs;
            } else {
                const std::uint32_t chunks = singleChunks(len);
                Bytes block(chunks * kMbBlockSize, 0);
                Writer w;
                w.u8(kMbSingleBlob)
                    .le16(static_cast<std::uint16_t>(chunks))
                    .le32(static_cast<std::uint32_t>(len));
                w.le16(v.modNr);
                std::copy(w.bytes().begin(), w.bytes().end(), block.begin());
                std::copy(v.data.begin(), v.data.end(), block.begin() + kSingleHeader);
                const std::uint32_t at = take(chunks);
                v.location = static_cast<std::uint32_t>(at * kMbBlockSize) | 0xFFu;
                writes_.emplace_back(at, std::move(block));
            }
        }
    }
}

Bytes writeBlobFile(TableImage& image) {
    std::vector<Row*> rows;
    for (auto& row : image.rows) {
        for (auto& b : row.blobs)
            b.location = 0;
        rows.push_back(&row);
    }
    BlobPlacer placer({}, 1);
    placer.place(image.fields, rows);
    Bytes out = newBlobFile();
    out.resize(placer.fileChunks() * kMbBlockSize, 0);
    for (const auto& [chunk, bytes] : placer.writes())
        std::copy(bytes.begin(), bytes.end(), out.begin() + chunk * kMbBlockSize);
    return out;
}

void newHeader(TableImage& image, std::string_view tableName) {
    checkFields(image.fields);
    const CodePage* cp1252 = CodePage::get(1252);
    const std::size_t recordSize = static_cast<std::size_t>(image.recordSize());
    std::size_t blockSize = 4096;
    while (recordSize + 6 > blockSize)
        blockSize *= 2;
    const std::size_t n = image.fields.size();

    Writer w;
    w.zeros(kLongHeader);
    w.putLe16(kRecordSize, static_cast<std::uint16_t>(recordSize));
    w.putU8(kFileType, kFileTypePlain);
    w.putU8(kMaxTableSize, static_cast<std::uint8_t>(blockSize / 1024));
    w.putLe16(kNumFields, static_cast<std::uint16_t>(n));
    w.putLe32(kEncryption, 0xFF00FF00u); // no password
    w.putU8(kSortOrder, 0x62);
    w.putU8(kFileVersion, kVersion7);
    w.putLe16(kFileVersion2, 0x010C);
    w.putLe16(kFileVersion3, 0x010C);
    w.putLe16(kHiFieldId, static_cast<std::uint16_t>(n + 1));
    w.putLe16(kCodePage, 1252);
    for (const auto& f : image.fields)
        w.u8(static_cast<std::uint8_t>(f.type)).u8(static_cast<std::uint8_t>(descriptorSize(f)));
    w.zeros(4 + 4 * n);
    std::string name = cp1252->encode(tableName).value_or(std::string(tableName));
    w.fixedString(name.substr(0, 260), 261);
    for (const auto& f : image.fields)
        w.raw(*cp1252->encode(f.name)).u8(0);
    for (std::size_t i = 1; i <= n; ++i)
        w.le16(static_cast<std::uint16_t>(i));
    w.raw(std::string_view("ANSIINTL")).u8(0);
    w.putLe16(kRealHeaderSize, static_cast<std::uint16_t>(w.size()));
    const std::size_t headerSize = (w.size() + 0x7FF) / 0x800 * 0x800;
    w.putLe16(kHeaderSize, static_cast<std::uint16_t>(headerSize));
    w.zeros(headerSize - w.size());

    image.header = w.take();
    image.blockSize = blockSize;
    image.codePage = 1252;
    image.codec = cp1252;
    image.fileVersion = kVersion7;
    image.keyFields = 0;
    image.autoIncrement = 0;
    image.blocks.clear();
    image.freeBlocks.clear();
    image.fileBlocks = 0;
}

Bytes headerBytes(const TableImage& image) {
    Bytes h = image.header;
    if (h.size() < kShortHeader) return h;
    auto put16 = [&](std::size_t at, std::size_t v) {
        h[at] = static_cast<std::uint8_t>(v & 0xFF);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<std::uint8_t>(v >> (8 * i) & 0xFF);
    };
    put32(kNumRecords, static_cast<std::uint32_t>(image.rows.size()));
    put16(kNextBlock, image.fileBlocks);
    put16(kFileBlocks, image.fileBlocks);
    put16(kFirstBlock, image.blocks.empty() ? 0 : image.blocks.front().number);
    put16(kLastBlock, image.blocks.empty() ? 0 : image.blocks.back().number);
    put16(kMaxBlocks, image.fileBlocks);
    put32(kAutoIncrement, image.autoIncrement);
    return h;
}

void bumpChangeCount(TableImage& image) {
    if (image.header.size() > kChangeCount) ++image.header[kChangeCount];
}

Bytes blockBytes(const TableImage& image, std::size_t index, std::size_t firstRow) {
    const std::size_t recordSize = static_cast<std::size_t>(image.recordSize());
    const BlockRun& run = image.blocks[index];
    Bytes blk(image.blockSize, 0);
    const std::uint16_t next = index + 1 < image.blocks.size() ? image.blocks[index + 1].number : 0;
    const std::uint16_t prev = index > 0 ? image.blocks[index - 1].number : 0;
    const auto add =
        static_cast<std::uint16_t>((static_cast<int>(run.count) - 1) * static_cast<int>(recordSize));
    blk[0] = next & 0xFF, blk[1] = next >> 8;
    blk[2] = prev & 0xFF, blk[3] = prev >> 8;
    blk[4] = add & 0xFF, blk[5] = add >> 8;
    const std::vector<int> offsets = fieldOffsets(image.fields);
    const std::size_t n = image.fields.size();
    for (std::size_t i = 0; i < run.count && firstRow + i < image.rows.size(); ++i) {
        const Row& row = image.rows[firstRow + i];
        std::uint8_t* rec = blk.data() + 6 + i * recordSize;
        std::copy_n(row.record.begin(), std::min(row.record.size(), recordSize), rec);
        for (std::size_t k = 0; k < n; ++k)
            if (isBlobType(image.fields[k].type) && k < row.blobs.size())
                putBlob(image.fields[k], rec + offsets[k], row.blobs[k]);
    }
    return blk;
}

Bytes emptyBlock(const TableImage& image) {
    Bytes blk(image.blockSize, 0);
    const auto add = static_cast<std::uint16_t>(-image.recordSize());
    blk[4] = add & 0xFF, blk[5] = add >> 8;
    return blk;
}

void layOutDensely(TableImage& image) {
    const std::size_t perBlock = image.rowsPerBlock();
    image.blocks.clear();
    image.freeBlocks.clear();
    for (std::size_t first = 0; first < image.rows.size(); first += perBlock)
        image.blocks.push_back({static_cast<std::uint16_t>(image.blocks.size() + 1),
                                static_cast<std::uint16_t>(std::min(perBlock, image.rows.size() - first))});
    image.fileBlocks = image.blocks.size();
}

Bytes writeTableFile(const TableImage& image) {
    const Bytes header = headerBytes(image);
    Bytes out = header;
    out.resize(header.size() + image.fileBlocks * image.blockSize, 0);
    std::size_t firstRow = 0;
    for (std::size_t i = 0; i < image.blocks.size(); ++i) {
        const Bytes blk = blockBytes(image, i, firstRow);
        std::copy(blk.begin(), blk.end(),
                  out.begin() + header.size() + (image.blocks[i].number - 1) * image.blockSize);
        firstRow += image.blocks[i].count;
    }
    const Bytes empty = emptyBlock(image);
    for (std::uint16_t n : image.freeBlocks)
        std::copy(empty.begin(), empty.end(), out.begin() + header.size() + (n - 1) * image.blockSize);
    return out;
}

} // namespace platform::table
