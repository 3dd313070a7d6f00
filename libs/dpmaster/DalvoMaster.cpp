/*
 * Runs a DP master over four interface calls: start, end, poll and send. Open takes the bus
 * parameters from an image file and sends a fixed row of requests; Execute then handles one
 * service at a time. Each round of Execute polls once: an arrived message goes to Message, and a
 * silent round lets RunStep send the next request once masterState_ is 0x40. The two work together
 * through step_, pending_, waiting_ and result_. Reads and controls are waited for within one
 * call, while transfers return DalvoBusy and need further calls, so the caller's pointers must
 * stay valid until the service ends.
 */
#include "libs/dpmaster/DalvoMaster.h"

#include "libs/dpmaster/include/Dalvo.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace dalvo {

namespace {
// Marks the segment numbered 0 that opens a transfer: a download sends it, an upload expects it.
constexpr std::uint8_t kMarker[4] = {DALVO_TRANSFER_MARKER_0, DALVO_TRANSFER_MARKER_1,
                                     DALVO_TRANSFER_MARKER_2, DALVO_TRANSFER_MARKER_3};
constexpr std::size_t kHeaderBytes = 68;
// In ascending order, so a file that reaches past the last offset holds all four.
constexpr std::size_t kStationOffsets[4] = {5222, 5224, 5226, 5228};
constexpr std::size_t kDataMax = 240;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool isLutrixCode(std::int32_t c) {
    return c == 7 || c == 10 || c == 15 || c == 19 || c == 20 || c == 25;
}
} // namespace

// The image has two blocks, each starting with 0x7070 and carrying its number, 0 or 1, in byte 6.
// The first holds the position of the second at offset 10, and the parameters follow the second
// block's 68-byte header.
std::optional<BusParameters> ReadBusParameters(const std::vector<std::uint8_t>& f) {
    if (f.size() < kHeaderBytes || le16(f.data()) != 0x7070 || f[6] != 0) return std::nullopt;
    const std::size_t second = le16(f.data() + 10);
    // This has to come before the second block is touched, since its position is taken from the
    // file.
    if (second + kHeaderBytes + kParameterBytes > f.size()) return std::nullopt;
    if (le16(f.data() + second) != 0x7070 || f[second + 6] != 1) return std::nullopt;
    if (f.size() <= kStationOffsets[3]) return std::nullopt;
    BusParameters p;
    std::copy_n(f.begin() + static_cast<long>(second + kHeaderBytes), kParameterBytes, p.block.begin());
    // The file holds the set little-endian; the request carries it big-endian.
    for (std::size_t at : {4, 6, 8, 20, 22, 24, 32})
        std::swap(p.block[at], p.block[at + 1]);
    // Bytes 12 to 15 form one 32-bit value, so all four are reversed, not swapped in pairs.
    std::reverse(p.block.begin() + 12, p.block.begin() + 16);
    // The first two bytes are fixed, whatever the file has there.
    p.block[0] = 0x00;
    p.block[1] = 0x42;
    for (int i = 0; i < 4; ++i)
        p.stations[i] = f[kStationOffsets[i]];
    return p;
}

std::optional<BusParameters> ReadBusParameters(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return std::nullopt;
    return ReadBusParameters(f);
}

// 0 when the interface accepted the request and its header's result says so.
bool Master::SendRequest(std::uint8_t layer, std::uint8_t code, const std::vector<std::uint8_t>& data) {
    // The interface reports its result in bytes 6 and 7; they start at zero, so left untouched
    // they count as success.
    std::uint8_t header[8] = {0, 0, layer, code, 0, 0, 0, 0};
    if (calls_.send(header, data.data(), 0) != 0) return false;
    return header[6] == 0 && header[7] == 0;
}

// A layer-11 request to the remote station: count, address, 0x7F, 0, 0, payload.
bool Master::StationRequest(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
    // The count covers the payload alone, low byte first: a one-byte selector is sent as 1, 0,
    // address, 0x7F, 0, 0, selector, seven bytes in all.
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(payload.size()),
                                static_cast<std::uint8_t>(payload.size() >> 8),
                                remote_,
                                0x7F,
                                0,
                                0};
    d.insert(d.end(), payload.begin(), payload.end());
    return SendRequest(11, code, d);
}

// The open's wait for a confirmation: polls until the interface returns non-zero, at most 2000 times.
bool Master::PollUntilMessage() {
    for (int i = 0; i < kMaxPolls; ++i) {
        std::uint8_t header[8] = {};
        std::uint8_t data[kDataMax] = {};
        std::uint32_t size = kDataMax;
        std::int32_t c = calls_.poll(header, data, &size);
        if (c == 1) return header[4] == 1 && header[6] == 0 && header[7] == 0;
        if (c != 0) return false;
    }
    return false;
}

// An unreadable image returns before any state changes or the interface is called. After that a
// failed step does not cut the sequence short: the later requests are still sent, and result stays
// DalvoError.
std::uint8_t Master::Open(const std::filesystem::path& path) {
    auto p = ReadBusParameters(path);
    if (!p) return DalvoError;
    parameters_ = *p;
    // Zero holds back every service: Execute starts none until the confirmation of the last
    // request below, or a message with code 194, brings the state to 0x40.
    masterState_ = 0;
    result_ = DalvoIdle;
    accept_ = true;
    waiting_ = false;
    step_ = Step::None;
    std::uint8_t result = 0;
    if (calls_.start(0xD0000000u, 576, 0) != 0) result = DalvoError;

    std::vector<std::uint8_t> b27(46, 0);
    b27[1] = 0xFF;
    b27[4] = 12;
    b27[6] = 0, b27[7] = 1; // 256
    b27[30] = 125;
    b27[31] = b27[32] = b27[33] = ' ';
    // A 16-bit value, low byte first: 300 is 0x012C, sent as 0x2C, 0x01.
    b27[34] = 300 & 0xFF, b27[35] = 300 >> 8;
    b27[36] = 128;
    b27[38] = 160;
    if (!SendRequest(5, 27, b27) || !PollUntilMessage()) result = DalvoError;

    std::vector<std::uint8_t> b193(40, 0);
    b193[1] = 0xFF;
    b193[2] = 32;
    b193[34] = 1;
    b193[35] = 3;
    b193[36] = 0xFF;
    b193[38] = 0xFF;
    if (!SendRequest(11, 193, b193) || !PollUntilMessage()) result = DalvoError;

    // The same layout as in StationRequest, written out because it goes to stations[0]; remote_ is
    // set only when a service is accepted.
    std::vector<std::uint8_t> b225{kParameterBytes, 0, parameters_.stations[0], 0x7F, 0, 0};
    b225.insert(b225.end(), parameters_.block.begin(), parameters_.block.end());
    if (!SendRequest(11, 225, b225) || !PollUntilMessage()) result = DalvoError;

    // Its confirmation is taken up by the calls of execute_master_class2.
    if (!SendRequest(11, 194, {parameters_.stations[0], 0x80, 0x40, 0})) result = DalvoError;
    return result;
}

std::uint8_t Master::Close() {
    return calls_.end() == 0 ? 0 : DalvoError;
}

// Ends a service with its final result. Clearing waiting_ lets Execute return, and accept_ lets a
// later round take a new service.
void Master::EndService(std::uint8_t result) {
    result_ = result;
    accept_ = true;
    waiting_ = false;
    pending_ = false;
    step_ = Step::None;
}

void Master::UploadSegment(const std::uint8_t* data, std::uint32_t size) {
    // The received form: two bytes, the 16-bit length of what follows, then the segment.
    if (size < 6) return EndService(DalvoError);
    // The stated length is cut to what arrived: 300 stated in a message of 240 bytes leaves 236.
    std::uint32_t n = std::min<std::uint32_t>(le16(data + 2), size - 4);
    const std::uint8_t* seg = data + 4;
    if (n < 2) return EndService(DalvoError);
    std::uint16_t number = le16(seg);
    // The opening segment needs 8 bytes: number 0, the marker and the segment count. A number 0
    // without the marker falls through to the order check and fails there, as counter_ + 1 is at
    // least 1.
    if (number == 0 && n >= 8 && std::equal(kMarker, kMarker + 4, seg + 2)) {
        segments_ = le16(seg + 6);
        // Every announced segment is counted as full, the last one too, against the room the
        // caller gave; the 64-bit product cannot overflow.
        if (std::uint64_t(DALVO_SEGMENT_BYTES) * segments_ > total_) return EndService(DalvoError);
        counter_ = 0;
        position_ = 0;
        pending_ = false;
        complete_ = segments_ == 0;
        return;
    }
    // Segments must arrive in unbroken order; a repeated or skipped number ends the upload.
    if (number != counter_ + 1 || number > segments_) return EndService(DalvoError);
    std::uint32_t payload = n - 2;
    if (position_ + payload > total_ || (payload && !buffer_)) return EndService(DalvoError);
    if (payload) std::memcpy(buffer_ + position_, seg + 2, payload);
    position_ += payload;
    counter_ = number;
    pending_ = false;
    if (counter_ == segments_) {
        // The service is not ended here: the next silent round finds complete_ set and reports
        // DalvoDone.
        complete_ = true;
        if (length_) *length_ = position_;
    }
}

// Sorts a message by header byte 4. Kind 1 confirms a request and can move or end the service;
// kind 2 touches only result_, masterState_ and waiting_, so a transfer in progress keeps its
// place.
void Master::Message(const std::uint8_t* header, const std::uint8_t* data, std::uint32_t size) {
    const std::uint8_t code = header[3], primitive = header[4];
    const std::uint16_t result = le16(header + 6);
    if (primitive == 1) {
        if (result == 1 && (code == 104 || code == 105)) return EndService(DalvoError);
        if (result != 0) return EndService(DalvoError);
        // A confirmation answers the service in progress; one that answers none (late, or never asked
        // for) is unexpected, and nothing is copied into a caller's buffer for it.
        const bool downloading = step_ == Step::DownloadNext && pending_;
        const bool uploading = step_ == Step::UploadNext && pending_;
        const bool awaiting = step_ == Step::Wait && waiting_;
        // Code 108 answers the controls, services 5 to 7, and code 109 the reads, services 1 to 4.
        // A mismatch sets the result but leaves the service running.
        if ((code == 104 && !downloading) || (code == 105 && !uploading) ||
            ((code == 108 || code == 109) && !awaiting) || (code == 108 && service_ < 5) ||
            (code == 109 && service_ > 4)) {
            result_ = DalvoError;
            return;
        }
        switch (code) {
        case 104:
            // The next silent round may now send the following segment, or finish after the last
            // one.
            pending_ = false;
            return;
        case 105:
            return UploadSegment(data, size);
        case 108:
            return EndService(DalvoDone);
        case 109: {
            // Only what the poll delivered is copied.
            std::uint32_t n = size >= 4 ? std::min<std::uint32_t>(le16(data + 2), size - 4) : 0;
            if (buffer_ && n) std::memcpy(buffer_, data + 4, n);
            if (length_) *length_ = n;
            // Service 3 also hands out its first byte as the state, but only one of these four
            // values; otherwise *state_ stays as it was.
            if (service_ == 3 && state_ && n) {
                std::uint8_t m = data[4];
                if (m == 0 || m == 0x40 || m == 0x80 || m == 0xC0) *state_ = m;
            }
            return EndService(DalvoDone);
        }
        case 194:
            // Only the initial 0 is raised, so a state already reported by a kind 2 message
            // survives a later confirmation.
            if (masterState_ == 0) masterState_ = 0x40;
            return;
        default:
            result_ = DalvoError;
            return;
        }
    }
    if (primitive == 2) {
        if (result == 1) {
            result_ = DalvoError;
            return;
        }
        if (result != 0) {
            result_ = DalvoError;
            waiting_ = false;
            return;
        }
        const std::uint8_t* contents = data + 4;
        const std::uint32_t n = size >= 4 ? std::min<std::uint32_t>(le16(data + 2), size - 4) : 0;
        if (code == 19) {
            // Contents too short for a word become 0xFFFF and end as DalvoError; the words 3, 5
            // and 6 leave the result unchanged.
            std::uint16_t word = n >= 2 ? le16(contents) : 0xFFFF;
            if (word == 1)
                result_ = DalvoEvent1;
            else if (word == 2 || word == 4)
                result_ = DalvoEvent2Or4;
            else if (word != 3 && word != 5 && word != 6)
                result_ = DalvoError;
            return;
        }
        if (code == 194 && n >= 3) {
            masterState_ = contents[2];
            return;
        }
        result_ = DalvoError;
        return;
    }
    result_ = DalvoError;
}

// Takes the service one step on and sends at most one request per call. The step changes only
// after the interface has accepted the request.
void Master::RunStep() {
    switch (step_) {
    case Step::Read: {
        static constexpr std::uint8_t kSelectors[5] = {0, 0, 126, 127, 128};
        // Service 1 takes its selector from the caller's *state, or 0 without one; services 2, 3
        // and 4 use 126, 127 and 128.
        std::uint8_t selector = service_ == 1 ? (state_ ? *state_ : 0) : kSelectors[service_];
        if (!StationRequest(109, {selector})) return EndService(DalvoError);
        step_ = Step::Wait;
        waiting_ = true;
        waitPolls_ = 0;
        return;
    }
    case Step::Control:
        if (!StationRequest(108, {0x80, mode_})) return EndService(DalvoError);
        step_ = Step::Wait;
        waiting_ = true;
        waitPolls_ = 0;
        return;
    case Step::Wait:
        // Only silent rounds are counted; at the limit the service ends with an error, which also
        // ends the loop in Execute.
        if (waiting_ && ++waitPolls_ >= kMaxPolls) EndService(DalvoError);
        return;
    case Step::DownloadStart: {
        if (!length_ || *length_ == 0 || !buffer_) return EndService(DalvoError);
        total_ = *length_;
        // Rounded up, so a remainder gets a segment of its own.
        segments_ = static_cast<std::uint16_t>((total_ + DALVO_SEGMENT_BYTES - 1) / DALVO_SEGMENT_BYTES);
        counter_ = 0;
        std::vector<std::uint8_t> seg{0,
                                      0,
                                      kMarker[0],
                                      kMarker[1],
                                      kMarker[2],
                                      kMarker[3],
                                      static_cast<std::uint8_t>(segments_),
                                      static_cast<std::uint8_t>(segments_ >> 8)};
        if (!StationRequest(104, seg)) return EndService(DalvoError);
        pending_ = true;
        step_ = Step::DownloadNext;
        result_ = DalvoBusy;
        return;
    }
    case Step::DownloadNext: {
        if (pending_) {
            result_ = DalvoBusy;
            return;
        }
        // Reached only with nothing pending, so the last segment has been confirmed before the
        // download is reported done.
        if (counter_ >= segments_) return EndService(DalvoDone);
        ++counter_;
        // Segments count from 1, so the first starts at offset 0; the last carries what remains.
        // The caller's buffer is read anew for each segment and must not change before the end.
        std::uint32_t from = std::uint32_t(counter_ - 1) * DALVO_SEGMENT_BYTES;
        std::uint32_t n = std::min<std::uint32_t>(DALVO_SEGMENT_BYTES, total_ - from);
        std::vector<std::uint8_t> seg{static_cast<std::uint8_t>(counter_),
                                      static_cast<std::uint8_t>(counter_ >> 8)};
        seg.insert(seg.end(), buffer_ + from, buffer_ + from + n);
        if (!StationRequest(104, seg)) return EndService(DalvoError);
        pending_ = true;
        result_ = DalvoBusy;
        return;
    }
    case Step::UploadStart:
        // For an upload *length is the room in the buffer on entry; without a length the room is
        // 0.
        total_ = length_ ? *length_ : 0;
        counter_ = 0;
        segments_ = 0;
        position_ = 0;
        complete_ = false;
        if (!StationRequest(105, {0, 0, 232, 0})) return EndService(DalvoError);
        pending_ = true;
        step_ = Step::UploadNext;
        result_ = DalvoBusy;
        return;
    case Step::UploadNext:
        if (pending_) {
            result_ = DalvoBusy;
            return;
        }
        if (complete_) {
            // Also covers an upload of no segments, for which UploadSegment sets no length.
            if (length_) *length_ = position_;
            return EndService(DalvoDone);
        }
        if (!StationRequest(105, {1, 0, 232, 0})) return EndService(DalvoError);
        pending_ = true;
        result_ = DalvoBusy;
        return;
    case Step::None:
        return;
    }
}

// Loops only while a read or control awaits its answer. While a service is running the arguments
// are ignored; those given when it was accepted stay in use.
std::uint8_t Master::Execute(std::uint8_t service, std::uint8_t remote, std::uint8_t* buffer,
                             std::uint32_t* length, std::uint8_t* state) {
    for (;;) {
        std::uint8_t header[8] = {};
        std::uint8_t data[kDataMax] = {};
        std::uint32_t size = kDataMax;
        const std::int32_t c = calls_.poll(header, data, &size);
        // Anything but "nothing arrived" keeps this call from starting or stepping a service.
        const bool brought = c != 0;
        // Codes outside 0 to 25 and unlisted ones from 2 up give DalvoError: 7 is listed and
        // becomes DalvoLutrixCode, 8 is not.
        if (c > 25 || c < 0) {
            result_ = DalvoError;
            waiting_ = false;
        } else if (isLutrixCode(c)) {
            result_ = DalvoLutrixCode;
            waiting_ = false;
        } else if (c >= 2) {
            result_ = DalvoError;
            waiting_ = false;
        } else if (c == 1) {
            Message(header, data, std::min<std::uint32_t>(size, kDataMax));
        }
        // A message takes up the whole round, so a transfer needs one call to receive a
        // confirmation and another to send the next segment.
        if (masterState_ == 0x40 && !brought) {
            if (accept_) {
                if (service == 0) {
                    result_ = DalvoIdle;
                } else if (service <= 9) {
                    accept_ = false;
                    service_ = service;
                    remote_ = remote;
                    buffer_ = buffer;
                    length_ = length;
                    state_ = state;
                    static constexpr std::uint8_t kModes[3] = {0x40, 0x80, 0xC0};
                    if (service <= 4) {
                        step_ = Step::Read;
                    } else if (service <= 7) {
                        // Service 5 gives 0x40, 6 gives 0x80 and 7 gives 0xC0.
                        mode_ = kModes[service - 5];
                        step_ = Step::Control;
                    } else {
                        step_ = service == 8 ? Step::DownloadStart : Step::UploadStart;
                    }
                }
            }
            // Runs in the round that accepted the service, so its first request leaves at once.
            RunStep();
        }
        if (!waiting_) return result_;
    }
}

} // namespace dalvo
