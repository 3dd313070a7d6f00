// The scripted class-2 master library of the transfer window's tests (FakeDalvo.h).
#include "configurator/profibus/tests/FakeDalvo.h"
#include "libs/dpmaster/include/Dalvo.h"
#include "platform/export/export.h"

#include <algorithm>
#include <fstream>
#include <iterator>

extern "C" SUITE_EXPORT FakeDalvoScript* fake_dalvo_script() {
    static FakeDalvoScript script;
    return &script;
}

SUITE_C_EXPORT uint8_t open_master_class2(const char* path) {
    FakeDalvoScript& s = *fake_dalvo_script();
    s.opened.push_back(path ? path : "");
    std::ifstream in(path ? path : "", std::ios::binary);
    s.openedImage.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return s.openResult;
}

#ifndef FAKE_DALVO_WITHOUT_EXECUTE
SUITE_C_EXPORT uint8_t execute_master_class2(uint8_t service, uint8_t remote, uint32_t parameter,
                                             uint8_t* buffer, uint32_t* length, uint8_t* state) {
    FakeDalvoScript& s = *fake_dalvo_script();
    s.calls.push_back({service, remote, parameter, buffer != nullptr, length != nullptr, state != nullptr,
                       length ? *length : 0});
    if (service == 3 && state) *state = s.stateByte;
    if (service == 8 && buffer && length) s.downloaded.assign(buffer, buffer + *length);
    // An upload that runs goes on into its own buffer: a new one is taken only when none runs.
    if (service == 9 && !s.uploadBuffer) {
        s.uploadBuffer = buffer;
        s.uploadLength = length;
    }
    std::uint8_t status = service == 0 ? 1 : 0;
    if (!s.statuses.empty()) {
        status = s.statuses.front();
        s.statuses.pop_front();
    }
    // A finished upload: its bytes into the buffer of the upload call, up to the capacity given there.
    if (status == 0 && s.uploadBuffer && s.uploadLength) {
        const std::size_t n = std::min<std::size_t>(s.uploadBytes.size(), *s.uploadLength);
        std::copy_n(s.uploadBytes.begin(), n, s.uploadBuffer);
        *s.uploadLength = static_cast<std::uint32_t>(n);
        s.uploadBuffer = nullptr;
        s.uploadLength = nullptr;
    }
    if (status >= 4) s.uploadBuffer = nullptr, s.uploadLength = nullptr;
    return status;
}
#endif

SUITE_C_EXPORT uint8_t close_master_class2(void) {
    ++fake_dalvo_script()->closes;
    return 0;
}
