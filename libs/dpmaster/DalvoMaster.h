// The class-2 master: the bus-parameter record from the image, the start requests and the services of
// execute_master_class2, over the four calls of the Profibus interface (bound by the library, faked by
// the tests).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace dalvo {

struct InterfaceCalls {
    std::function<std::int32_t(std::uint32_t, std::uint32_t, std::uint32_t)> start;
    std::function<std::int32_t()> end;
    std::function<std::int32_t(std::uint8_t*, std::uint8_t*, std::uint32_t*)> poll;
    std::function<std::int32_t(std::uint8_t*, const std::uint8_t*, std::uint32_t)> send;
};

constexpr std::size_t kParameterBytes = 66;
constexpr int kMaxPolls = 2000;

// The 66-byte parameter block as request 11/225 carries it (its 16- and 32-bit fields big-endian, the
// first two bytes 0x00 0x42) and the station byte; nullopt when the file cannot be read or is not a DP
// master image long enough for the fields.
struct BusParameters {
    std::array<std::uint8_t, kParameterBytes> block{};
    std::array<std::uint8_t, 4> stations{}; // file offsets 5222, 5224, 5226, 5228; the first is used
};
std::optional<BusParameters> ReadBusParameters(const std::vector<std::uint8_t>& file);
std::optional<BusParameters> ReadBusParameters(const std::filesystem::path& path);

class Master {
public:
    explicit Master(InterfaceCalls calls) : calls_(std::move(calls)) {}
    std::uint8_t Open(const std::filesystem::path& path);
    std::uint8_t Execute(std::uint8_t service, std::uint8_t remote, std::uint8_t* buffer,
                         std::uint32_t* length, std::uint8_t* state);
    std::uint8_t Close();
    std::uint8_t masterState() const { return masterState_; }

private:
    enum class Step { None, Read, Control, Wait, DownloadStart, DownloadNext, UploadStart, UploadNext };
    bool SendRequest(std::uint8_t layer, std::uint8_t code, const std::vector<std::uint8_t>& data);
    bool StationRequest(std::uint8_t code, const std::vector<std::uint8_t>& payload);
    bool PollUntilMessage();
    void Message(const std::uint8_t* header, const std::uint8_t* data, std::uint32_t size);
    void UploadSegment(const std::uint8_t* data, std::uint32_t size);
    void RunStep();
    void EndService(std::uint8_t result);

    InterfaceCalls calls_;
    BusParameters parameters_;
    std::uint8_t masterState_ = 0;
    std::uint8_t result_ = 1;
    bool accept_ = true;
    bool waiting_ = false;
    int waitPolls_ = 0;
    Step step_ = Step::None;
    std::uint8_t service_ = 0;
    std::uint8_t remote_ = 0;
    std::uint8_t* buffer_ = nullptr;
    std::uint32_t* length_ = nullptr;
    std::uint8_t* state_ = nullptr;
    std::uint8_t mode_ = 0;
    // Segment transfer.
    std::uint32_t total_ = 0;    // download: bytes to send; upload: the buffer's capacity
    std::uint16_t segments_ = 0; // number of segments after segment 0
    std::uint16_t counter_ = 0;  // download: segments sent; upload: last segment received
    std::uint32_t position_ = 0; // upload: bytes received
    bool pending_ = false;
    bool complete_ = false;
};

} // namespace dalvo
