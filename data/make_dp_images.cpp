// Writes the DP master images of the installation into the program folder given as the argument:
// - "img.2bf", the template of the DP master export: record 0 (4242 bytes), record 1 (the master record, to
//   5533) with the bus-parameter set at 4310, the station bytes 5222-5228 and the trailer model at 5460,
//   and one slave record (a slave without modules) whose header at 5534 every exported slave copies;
// - "Trans<code>.2bf" for the baud-rate codes 0-4 and 6-9, the bus-parameter images that the Profibus
//   transfer window hands to the class-2 master library: records 0 and 1 with the bus parameters of the
//   rate (the defaults of the LAN page for that rate).
// The files are written whole each time (they are data of the installation, not user files).
#include "configurator/profibus/ProfiBusPara.h"
#include "configurator/profibus/ProfiDPImage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace stdfs = std::filesystem;
using namespace dpimage;
using platform::bytes::Writer;

namespace {

// The local address the transfer window starts with; it rewrites bytes 37, 4279 and 4312 on connect.
constexpr std::uint8_t DefaultLocalAddress = 120;

void Header(Writer& w, std::size_t at, std::uint8_t number, std::uint16_t length, std::uint8_t station) {
    w.putU8(at + HeaderMagic, Magic);
    w.putU8(at + HeaderMagic + 1, Magic);
    w.putU8(at + HeaderNumber, number);
    w.putLe16(at + HeaderLength, length);
    w.putU8(at + HeaderStation, station);
}

// Records 0 and 1 with the bus parameters of the baud-rate column (TBUSPARA's defaults).
Writer Records01(int code, int column) {
    Writer w(Bytes(FirstSlave, 0));
    Header(w, 0, 0, static_cast<std::uint16_t>(Record1), DefaultLocalAddress);
    Header(w, Record1, 1, static_cast<std::uint16_t>(FirstSlave - Record1), DefaultLocalAddress);
    w.putBe16(HeaderFileLength, static_cast<std::uint16_t>(FirstSlave));
    w.putLe16(BusParameterSet, 66);
    w.putU8(BusMasterAddress, DefaultLocalAddress);
    w.putU8(BaudRateCode, static_cast<std::uint8_t>(code));
    w.putU8(BaudRateCode2, static_cast<std::uint8_t>(code));
    w.putLe16(Tslot, static_cast<std::uint16_t>(TBUSPARA::Default(2, column)));
    w.putLe16(TsdrMin, static_cast<std::uint16_t>(TBUSPARA::Default(3, column)));
    w.putLe16(TsdrMax, static_cast<std::uint16_t>(TBUSPARA::Default(4, column)));
    w.putU8(Tset, static_cast<std::uint8_t>(TBUSPARA::Default(5, column)));
    w.putU8(Tqui, static_cast<std::uint8_t>(TBUSPARA::Default(6, column)));
    w.putU8(GapFaktor, static_cast<std::uint8_t>(TBUSPARA::Default(7, column)));
    w.putU8(HSA, static_cast<std::uint8_t>(TBUSPARA::Default(8, column)));
    w.putU8(RetryLimit, static_cast<std::uint8_t>(TBUSPARA::Default(9, column)));
    // Target rotation time, minimum slave interval, poll time-out and data-control time of a small bus.
    w.putLe32(Ttr, 10000);
    w.putLe16(MinSlaveIntervall, 1);
    w.putLe16(PollTimeout, 10);
    w.putLe16(DCT, 1000);
    for (std::size_t i = 0; i < MasterNameWidth; ++i)
        w.putU8(MasterName + i, i < std::char_traits<char>::length(ClassTwoMasterName)
                                    ? static_cast<std::uint8_t>(ClassTwoMasterName[i])
                                    : 0);
    // The station bytes the class-2 master library reads with the set; the first is its own station.
    w.putU8(StationBytes[0], DefaultLocalAddress);
    // The trailer model: a record mark, zeros after it.
    w.putU8(TrailerModel, Magic);
    w.putU8(TrailerModel + 1, Magic);
    w.putLe16(TrailerModel + HeaderLength, static_cast<std::uint16_t>(TrailerSize));
    return w;
}

bool Write(const stdfs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_dp_images: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dp_images PROGRAM_FOLDER\n");
        return 2;
    }
    const stdfs::path dir(argv[1]);
    bool ok = true;
    for (std::size_t column = 0; column < TBUSPARA::BaudRates.size(); ++column) {
        const int code = BaudRateCodeOf(TBUSPARA::BaudRates[column]);
        ok = Write(dir / ("Trans" + std::to_string(code) + ".2bf"),
                   Records01(code, static_cast<int>(column)).bytes()) &&
             ok;
    }
    // The template: records 0 and 1 at 1500, the slave header model, and one slave record (address 3, no
    // modules) laid out as the export lays out every slave.
    Writer w = Records01(6, TBUSPARA::ColumnOf("1500"));
    Header(w, FirstSlave, 2, 0, 3);
    w.putU8(FirstSlave + HeaderSize - 1, 0);
    ImageMaster master;
    master.baudRate = "1500";
    master.ttr = 10000;
    master.dct = 1000;
    master.wdf1 = 10;
    master.wdf2 = 10;
    master.busAddress = DefaultLocalAddress;
    master.hasSlaveTable = true;
    ImageSlave slave;
    slave.address = 3;
    slave.name = "DP Slave";
    master.slaves.push_back(slave);
    const Bytes seed = w.take();
    BuiltImage built = BuildMasterImage(seed, master);
    if (built.result != 0) {
        std::fprintf(stderr, "make_dp_images: template not built (%d)\n", built.result);
        return 1;
    }
    // Records 0 and 1 keep the template's own values; only the slave record comes from the build.
    Writer t(built.image);
    for (std::size_t i = 0; i < FirstSlave; ++i)
        t.putU8(i, seed[i]);
    t.putBe16(HeaderFileLength, static_cast<std::uint16_t>(t.size()));
    ok = Write(dir / "img.2bf", t.bytes()) && ok;
    return ok ? 0 : 1;
}
