// A scripted class-2 master library for the transfer window's tests, built as "Dalvo.so" (and once more
// without execute_master_class2). Beside the three entry points it exports fake_dalvo_script, through which
// a test that loaded the same file sets what the calls answer and reads back what they were given.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct FakeDalvoCall {
    std::uint8_t service, remote;
    std::uint32_t parameter;
    bool buffer, length, state;
    std::uint32_t lengthValue; // *length when given
};

struct FakeDalvoScript {
    // open_master_class2: its answer, the paths it was given, and the bytes of the image at the open.
    std::uint8_t openResult = 0;
    std::vector<std::string> opened;
    std::vector<std::uint8_t> openedImage;
    int closes = 0;
    // execute_master_class2 answers these statuses in order, then 1 (idle) for service 0 and 0 otherwise.
    std::deque<std::uint8_t> statuses;
    // The master's state byte, given to the state argument of a service 3.
    std::uint8_t stateByte = 0;
    // The bytes of the last download, taken when its first call came.
    std::vector<std::uint8_t> downloaded;
    // An upload's bytes, written into the buffer it was given at the call that answers 0 for it.
    std::vector<std::uint8_t> uploadBytes;
    std::uint8_t* uploadBuffer = nullptr;
    std::uint32_t* uploadLength = nullptr;
    std::vector<FakeDalvoCall> calls;

    void reset() { *this = FakeDalvoScript{}; }
    // The calls of services other than 0.
    std::vector<FakeDalvoCall> services() const {
        std::vector<FakeDalvoCall> out;
        for (const auto& c : calls)
            if (c.service != 0) out.push_back(c);
        return out;
    }
};

using fake_dalvo_script_type = FakeDalvoScript* (*)();
