// The DDE module: serves requests, advise loops, pokes, unadvises, executes, acknowledgements and
// terminates on every conversation that HandleInitiate opened, in CF_TEXT, XlTable and the blocked format
// (DDEBLOCK), and posts every answer through the conversation's post queue (QPOST). It is the
// framework's DdeSide; everything runs on the framework's main thread.
#pragma once

#include "dataserver/framework/ClientSides.h"
#include "dataserver/framework/UDDBCOMM.h"
#include "dataserver/framework/UDDBPT.h"
#include "dataserver/framework/UDPOPUP.h"
#include "platform/dde/transport.h"

#include <list>
#include <optional>
#include <string>

namespace dataserver::framework {

class Framework;

// Flags of a DDE client record's own part.
constexpr std::uint32_t kDdeAckReqQueued = 1u << 0;   // the queued data wants an acknowledgement
constexpr std::uint32_t kDdeResponseQueued = 1u << 1; // the queued data answers a request
constexpr std::uint32_t kDdeOnDataList = 1u << 2;
constexpr std::uint32_t kDdeAdvise = 1u << 3;
constexpr std::uint32_t kDdeWaitingRequest = 1u << 4;
constexpr std::uint32_t kDdeWriting = 1u << 5;
constexpr std::uint32_t kDdeSettingUp = 1u << 6;
constexpr std::uint32_t kDdeAckAwaited = 1u << 8;
constexpr std::uint32_t kDdeNewData = 1u << 9;
constexpr std::uint32_t kDdeAdviseAckReq = 1u << 11;

struct DdeClientPart : ClientPart {
    platform::msgloop::Hwnd hwnd = 0; // the conversation window
    std::uint32_t clientId = 0;       // the client's own id of a blocked item
    std::uint32_t timeLeft = 0;       // a waiting request's milliseconds left
    std::uint16_t format = 0;
    std::uint32_t flags = 0;
};

// The module's settings, from the WIN.INI section named after the driver name and [ProtlibDebug].
struct DdeSettings {
    bool preventBlockedDde = false;
    bool debugDdeMessages = false;
    bool debugQPost = false;
    bool allowXlTable = true;
    bool allowXlTableForPokes = true;
    std::size_t dataDisplayMax = 20;
    bool debugBlock = false;
    std::size_t blockSize = 8192;
    int maxDataPerBurst = 4;
    bool debugMemoryFailures = false;
};

class DdeServer : public DdeSide {
public:
    DdeServer(Framework& fw, platform::dde::Transport& transport);

    bool StartDde(std::uint32_t dataTimeoutMs) override;
    void DDENewValue(HComm client, IdLogDev idLogDev, HDb hDb) override;
    bool BlockedWithTimeAndQuality(HComm client) override;
    void SendCheck() override;
    void PostQueueCheck() override;
    void AgeRequests(std::uint32_t elapsedMs) override;
    platform::msgloop::LResult ConversationProc(platform::msgloop::Hwnd hwnd, std::uint32_t message,
                                                platform::msgloop::WParam wParam,
                                                platform::msgloop::LParam lParam) override;

    const DdeSettings& Settings() const { return settings_; }
    std::uint16_t BlockedFormat() const { return blockedFormat_; }
    std::uint16_t CsvFormat() const { return csvFormat_; }
    std::uint16_t XlTableFormat() const { return xlTableFormat_; }
    std::size_t WaitingRequests() const { return waiting_.size(); }

    // ---- QPOST
    // Posts, or queues behind what waits (when `mayWait`); 1 when posted or queued. The message's atom
    // and memory belong to the queue from here on: what is neither posted nor queued is freed.
    bool QpostMessage(DdeConversation& conv, platform::msgloop::Hwnd target, std::uint32_t message,
                      std::uint32_t low, std::uint32_t high, bool mayWait);
    // Posts what waits, in order; true when the queue is empty afterwards.
    bool Flush(PostQueue& queue);
    // After a conversation has ended: destroys it now, or marks it terminating until its queue drains.
    void Teardown(platform::msgloop::Hwnd window);

private:
    DdeClientPart* Part(HComm client);
    DdeClientPart& MakePart(HComm client, DdeConversation& conv, std::uint16_t format);
    std::string AtomName(platform::dde::Atom atom);
    platform::dde::Atom Ref(platform::dde::Atom atom);
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void MemoryFailure(const std::string& text);
    platform::dde::HGlobal Alloc(std::size_t size);
    bool Accepted(std::uint16_t format, bool poke) const;

    void PostAck(DdeConversation& conv, bool positive, std::uint32_t atomOrHandle, const char* debugText);
    void OnRequest(DdeConversation& conv, std::uint16_t format, platform::dde::Atom atom);
    void OnAdvise(DdeConversation& conv, platform::dde::HGlobal options, platform::dde::Atom atom);
    void OnUnadvise(DdeConversation& conv, platform::dde::Atom atom);
    void OnPoke(DdeConversation& conv, platform::dde::HGlobal data, platform::dde::Atom atom);
    void OnExecute(DdeConversation& conv, platform::dde::HGlobal command);
    void OnAck(DdeConversation& conv, std::uint16_t status, platform::dde::Atom atom);
    // Ends a conversation (terminate posted when the client is there); false when no terminate was posted.
    bool EndConversation(DdeConversation& conv);
    // Ends a waiting request and an advise of one record (unadvise of every item, the end of a conversation).
    void EndClient(DdeConversation& conv, HComm client);
    void TakeOffDataList(DdeConversation& conv, HComm client);
    void RemoveWaiting(HComm client);
    HComm FindClient(DdeConversation& conv, const std::string& item);

    // Sends a client's data: now, or on the data list (plain), or into the open block (blocked).
    bool HandleData(HComm client, bool response, bool ackReq, platform::dde::Atom atom);
    bool PostData(DdeConversation& conv, HComm client, bool response, bool ackReq, platform::dde::Atom atom);
    std::optional<ddeformat::Bytes> DataBlock(const PointRecord& p, std::uint16_t format, bool response,
                                              bool ackReq);
    std::string ValueText(const PointRecord& p);
    // Text to the point's value; nullopt when the point has no type or the text is no number.
    std::optional<std::uint32_t> TextToValue(const PointRecord& p, const std::string& text);
    std::optional<std::uint32_t> NumberToValue(const PointRecord& p, double x, const std::string& asText);
    void DestroyNow(platform::msgloop::Hwnd window);
    void FreeQueue(PostQueue& queue);

    // ---- DDEBLOCK
    void TurnBlocked(DdeConversation& conv, std::uint16_t kind, platform::dde::Atom atom);
    void HandleBlockData(DdeConversation& conv, ddeformat::ByteSpan block);
    void AppendEntry(DdeConversation& conv, std::uint8_t code, ddeformat::ByteSpan entry);
    void FinishBlock(DdeConversation& conv);
    void SendNextBlock(DdeConversation& conv);
    void BlockAcknowledged(DdeConversation& conv);
    // Appends the value of a blocked client (with a time base first where kind 3 needs one).
    void AppendData(DdeConversation& conv, HComm client);
    HComm BlockClient(DdeConversation& conv, std::uint32_t handle);

    Framework& fw_;
    platform::dde::Transport& transport_;
    DdeSettings settings_;
    std::uint32_t dataTimeout_ = 0;
    std::uint16_t blockedFormat_ = 0, csvFormat_ = 0, xlTableFormat_ = 0;
    std::list<HComm> waiting_;                // requests that wait for a first value, oldest first
    platform::msgloop::Hwnd lastServed_ = 0;  // the send check's last conversation
    platform::msgloop::Hwnd lastChecked_ = 0; // the post-queue check's last conversation
};

} // namespace dataserver::framework
