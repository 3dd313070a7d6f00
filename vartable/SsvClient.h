// TSvClient: the item library "Nimbo.dll" and its eleven IPQX entry points. A table never calls an entry
// point that is not bound: every wrapper answers 5330 while the library or its entry point is missing.
#pragma once

#include "libs/itemio/include/Nimbo.h"
#include "platform/dynlib/dynlib.h"

#include <cstdint>
#include <string>

class TSvClient {
public:
    IPQXInitType IPQXInit = nullptr;
    IPQXExitType IPQXExit = nullptr;
    IPQXNewVCType IPQXNewVC = nullptr;
    IPQXDelVCType IPQXDelVC = nullptr;
    IPQXNewLogDevType IPQXNewLogDev = nullptr;
    IPQXDelLogDevType IPQXDelLogDev = nullptr;
    IPQXNewItemType IPQXNewItem = nullptr;
    IPQXDelItemType IPQXDelItem = nullptr;
    IPQXReadItemType IPQXReadItem = nullptr;
    IPQXWriteItemType IPQXWriteItem = nullptr;
    IPQXInfoVCType IPQXInfoVC = nullptr;
    // Bound when the library has it (not one of the eleven): what became of an item's last write.
    IPQXWriteStateType IPQXWriteState = nullptr;
    // Bound when the library has it: a write of an item's first bytes, its others as the PLC holds them
    // when the write goes out.
    IPQXWriteItemPartType IPQXWriteItemPart = nullptr;
    // Bound when the library has it: whether its CP request server serves.
    IPQXCpServerStateType IPQXCpServerState = nullptr;
    platform::dynlib::Library Module; // "Nimbo.dll"; not loaded when absent

    // Binds the eleven names in their order; stops at the first missing one with 5333 (the ones before
    // it stay bound, the others unbound), else 0. IPQXWriteState is bound besides when it is there.
    int BindEntries();
    // Why the library's CP request server does not serve, as the number of the message that tells the user
    // (5750 another program holds the port, 5751 another socket error with its text in `why`, 5752 a
    // setting that cannot be read) and the port; 0 when it serves or the library cannot say.
    unsigned CpServerProblem(std::string& port, std::string& why) const;
    // Unbinds every entry point and frees the library.
    void Release();

    // The calls as the tables make them; 5330 when the entry point is not bound (a handle call gives 0).
    std::int32_t Init();
    std::int32_t Exit();
    std::int32_t NewVC(const std::uint8_t* descriptor);
    std::int32_t DelVC(std::int32_t id);
    std::int32_t InfoVC(std::int32_t id, std::int32_t* state);
    std::uint32_t NewLogDev(const char* name, std::int32_t size);
    std::int32_t DelLogDev(std::uint32_t device);
    std::uint32_t NewItem(std::uint32_t device, const std::uint8_t* definition);
    std::int32_t DelItem(std::uint32_t device, std::uint32_t item);
    std::int32_t ReadItem(std::uint32_t device, std::uint32_t item, std::uint8_t* buffer, std::int32_t* count,
                          std::int32_t* update);
    std::int32_t WriteItem(std::uint32_t device, std::uint32_t item, const std::uint8_t* data,
                           std::int32_t count);
    std::int32_t WriteItemPart(std::uint32_t device, std::uint32_t item, const std::uint8_t* data,
                               std::int32_t count);
    std::int32_t WriteState(std::uint32_t device, std::uint32_t item, std::int32_t* state,
                            std::uint8_t* stamp);
};

extern TSvClient SvClient;
