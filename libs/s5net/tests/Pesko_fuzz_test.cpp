// Damaged net files under the sanitizers: every entry point reads, rewrites or lists them without
// reading or writing out of bounds.
#include "libs/s5net/include/Pesko.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>
#include <string>

// Each of the 800 rounds starts again from the same well-formed net file, damages it with one to
// eight random edits and writes it out, then lists it, calls one other entry point and lists what
// is left. Statuses are ignored, because any status is acceptable for such input; only a crash or
// a sanitizer report fails the test.
TEST(PeskoFuzz, DamagedNetFilesNeverCrash) {
    const std::string seed = "[EigeneAdresse]\r\nEthernetStation = 080006010000\r\n"
                             "[conn 1]\r\nLeitungstyp = Ethernet\r\nEthernetKarte = 3\r\n"
                             "EthernetStation = 08 00 06 01 02 03\r\nEthernetNSAP = 4953\r\n"
                             "EthernetEigenerTSAP = 5445535431\r\nEthernetLeitungsart = Normal, Passiv\r\n"
                             "EthernetPriorit\x84t = Prio2\r\nEthernetMulticastkreis = 1f\r\n"
                             "Auftragsnummer = 12\r\nAuftragsart = FetchAkt\r\nVerbindungBenutzt = nein\r\n"
                             "[Seriell]\r\n[other]\r\nLeitungstyp = TCPIP\r\n\x1A";
    // The literal is split after \x8E because a hex escape takes every hex digit that follows it.
    // The random index leaves out the terminating zero.
    const char alphabet[] = "[]=;, \r\n\x1A\x84\x8E"
                            "0123456789ABCDEFconn";
    platform::fs::TempDir dir("pesko-fuzz");
    const auto file = dir.path() / "NET.NET";
    S5SetzeNetDateiname(file.c_str());
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 rng(106);
    for (int round = 0; round < 800; ++round) {
        std::string text = seed;
        for (int i = 0, edits = 1 + static_cast<int>(rng() % 8); i < edits; ++i) {
            // The position may equal the text size: insert then appends, while erasing and
            // overwriting need a check first.
            std::size_t at = rng() % (text.size() + 1);
            char c = alphabet[rng() % (sizeof(alphabet) - 1)];
            switch (rng() % 4) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1 + rng() % 20);
                break;
            case 2:
                if (at < text.size()) text[at] = c;
                break;
            default:
                text.insert(at, std::string(rng() % 400, c));
                break;
            }
        }
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the library opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::array<unsigned char, PESKO_CONNECTION_RECORD_SIZE> record{};
        std::string name = rng() % 2 ? "conn 1" : "other";
        std::copy(name.begin(), name.end(), record.begin());
        // Length bytes become random too, so a station length of 200 can stand before a 6-byte
        // field.
        for (std::size_t i = PESKO_CONN_ETHERNET; i < record.size(); ++i)
            record[i] = static_cast<unsigned char>(rng());
        std::array<unsigned char, 256> list{};
        S5ListeVerbindungen(static_cast<int32_t>(rng() % list.size()), list.data());
        switch (rng() % 5) {
        case 0:
            S5HoleVerbindungsparamsKarte(record.data());
            break;
        case 1:
            S5SchreibeVerbindungKarte(record.data());
            break;
        case 2:
            S5SchreibeVerbindungsparameter(record.data());
            break;
        case 3:
            S5EntferneVerbindung(name.c_str());
            break;
        default:
            // The 80-byte H1 record starts at 40 - 4 = 36 and ends at 116, inside the 118-byte
            // array.
            H1LeseParameter(nullptr, name.c_str(), record.data() + PESKO_CONN_ETHERNET - 4);
            break;
        }
        S5ListeVerbindungen(static_cast<int32_t>(list.size()), list.data());
    }
    S5SetzeNetDateiname(nullptr);
}
