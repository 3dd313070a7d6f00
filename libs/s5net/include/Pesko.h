// The connection parameter library "Pesko": the parameters of S5 and H1 connections in the net file, a
// sectioned text file with one section per connection ("[name]", then "key = value" lines).
//
// The net file is the name given to S5SetzeNetDateiname, else the file named by the environment variable
// CONNETFILE, else "NET.NET" in the program folder (the folder of this library). Names of connections and
// keys compare without regard to case; trailing blanks of a connection name are not part of it.
//
// The records below are byte layouts at fixed offsets (16- and 32-bit numbers little-endian). Every entry
// point returns a status: 0 done, or one of the PESKO_* numbers.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Ethernet record (76 bytes): the H1 addressing of a connection. Each byte string has a length byte.
#define PESKO_ETHERNET_RECORD_SIZE 76
#define PESKO_ETH_PRIORITY 0 // EthernetPriorität: 1 Prio0, 2 Prio1, 4 Prio2, 8 Prio3, 16 Prio4
#define PESKO_ETH_LINE_KIND                                                                                  \
    1                              // EthernetLeitungsart: 1 Normal, 2 Datagramm, 4 Multicast,
                                   // 8 Broadcast, 0x80 Passiv
#define PESKO_ETH_STATION_LENGTH 4 // EthernetStation, up to 6 bytes
#define PESKO_ETH_STATION 5
#define PESKO_ETH_MULTICAST 11   // EthernetMulticastkreis
#define PESKO_ETH_NSAP_LENGTH 12 // EthernetNSAP, up to 12 bytes
#define PESKO_ETH_NSAP 13
#define PESKO_ETH_REMOTE_TSAP_LENGTH 25 // EthernetFremderTSAP, up to 16 bytes
#define PESKO_ETH_REMOTE_TSAP 26
#define PESKO_ETH_OWN_TSAP_LENGTH 42 // EthernetEigenerTSAP, up to 16 bytes
#define PESKO_ETH_OWN_TSAP 43
#define PESKO_ETH_START_LENGTH 59 // EthernetStartParameter, up to 16 bytes
#define PESKO_ETH_START 60

// Job block (8 bytes): four signed 16-bit numbers.
#define PESKO_JOB_BLOCK_SIZE 8
#define PESKO_JOB_NUMBER 0      // Auftragsnummer
#define PESKO_JOB_TILE_OFFSET 2 // AuftragsKachelOffset
#define PESKO_JOB_TYPE 4 // Auftragsart: 1 Send, 2 Rec, 3 FetchPass, 4 WritePass, 5 WriteAkt, 6 FetchAkt
#define PESKO_JOB_USED 6 // VerbindungBenutzt: 1 Ja, 0 Nein

// Connection record (118 bytes) of the S5...Verbindung... functions.
#define PESKO_CONNECTION_RECORD_SIZE 118
#define PESKO_CONN_NAME 0 // 32 bytes, zero-terminated; trailing blanks allowed
#define PESKO_CONN_NAME_SIZE 32
#define PESKO_CONN_JOB 32      // job block
#define PESKO_CONN_ETHERNET 40 // Ethernet record
#define PESKO_CONN_CARD 116    // 16-bit card index, counted from 0 (only the ...Karte functions)

// H1 parameter record (80 bytes): the Ethernet record, then a 32-bit word whose bits 16 to 31 hold the
// card index (bits 0 to 15 are the caller's).
#define PESKO_H1_RECORD_SIZE 80
#define PESKO_H1_CARD_WORD 76

// Statuses.
#define PESKO_NO_SECTION 1000    // the connection has no section
#define PESKO_CANNOT_OPEN 1001   // the net file cannot be opened or locked
#define PESKO_EMPTY_SECTION 1002 // the section holds no lines
#define PESKO_NO_MEMORY 1003
#define PESKO_NO_SPACE 1304 // rewriting the file: no space left on the device
#define PESKO_TOO_MANY_FILES 1305
#define PESKO_NO_SUCH_FILE 1306
#define PESKO_ACCESS_DENIED 1307
#define PESKO_BAD_HANDLE 1308
#define PESKO_SYSTEM_ERROR 1309

// A card index is EthernetKarte minus 1; a section without EthernetKarte has card index 0.

uint16_t S5SetzeNetDateiname(const char* fileName);

// Read the section named like the record's connection: the Ethernet keys into the Ethernet record and
// the job keys into the job block (both cleared first); ...Karte also the card index.
uint16_t S5HoleVerbindungsparameter(unsigned char* connectionRecord);
uint16_t S5HoleVerbindungsparamsKarte(unsigned char* connectionRecord);
// Write the section: EthernetKarte (2, or the record's card index plus 1), Leitungstyp=Ethernet, the
// Ethernet keys and the job keys. Other lines of the section stay; comment lines are dropped.
uint16_t S5SchreibeVerbindungsparameter(const unsigned char* connectionRecord);
uint16_t S5SchreibeVerbindungKarte(const unsigned char* connectionRecord);
// Removes the connection's section; 0 also when there was none.
uint16_t S5EntferneVerbindung(const char* connectionName);

// The Ethernet keys and the card index of a connection in the given net file (null: the net file).
uint16_t H1LeseParameter(const char* fileName, const char* connectionName, unsigned char* h1Record);
uint16_t H1SchreibeParameter(const char* fileName, const char* connectionName, const unsigned char* h1Record);

// The job keys of a connection; a missing key reads as 0.
uint16_t S5LeseParameter(const char* fileName, const char* connectionName, unsigned char* jobBlock);
uint16_t LeseS5Anschaltung(const char* fileName, const char* connectionName, unsigned char* jobBlock);
uint16_t S5SchreibeParameter(const char* fileName, const char* connectionName, const unsigned char* jobBlock);
uint16_t SchreibeS5Anschaltung(const char* fileName, const char* connectionName,
                               const unsigned char* jobBlock);

// The connections of a net file: for each, its name, a zero byte and a flags byte (1 used, 4 Ethernet,
// 8 TCP/IP, 0x20 serial); an empty name ends the list. An entry is added only while more than 34 bytes
// of the buffer are left and it fits. The sections EigeneAdresse and Seriell are not connections.
uint16_t S5ListeNetVerbindungen(const char* fileName, int32_t bufferSize, unsigned char* buffer);
uint16_t S5ListeVerbindungen(int32_t bufferSize, unsigned char* buffer);

typedef uint16_t (*S5SetzeNetDateinameFn)(const char*);
typedef uint16_t (*S5VerbindungRecordFn)(unsigned char*);
typedef uint16_t (*S5VerbindungConstRecordFn)(const unsigned char*);
typedef uint16_t (*S5EntferneVerbindungFn)(const char*);
typedef uint16_t (*H1LeseParameterFn)(const char*, const char*, unsigned char*);
typedef uint16_t (*H1SchreibeParameterFn)(const char*, const char*, const unsigned char*);
typedef uint16_t (*S5LeseParameterFn)(const char*, const char*, unsigned char*);
typedef uint16_t (*S5SchreibeParameterFn)(const char*, const char*, const unsigned char*);
typedef uint16_t (*S5ListeNetVerbindungenFn)(const char*, int32_t, unsigned char*);
typedef uint16_t (*S5ListeVerbindungenFn)(int32_t, unsigned char*);

#ifdef __cplusplus
}
#endif
