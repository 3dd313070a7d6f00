// The client's side of the DDE transport: one conversation with a server over its socket in the runtime
// folder. The client works with frames (atoms and registered formats as names, memory as bytes); its own
// window is always window 1 of its connection.
#pragma once

#include "platform/dde/transport.h"
#include "platform/ipc/ipc.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::dde {

class Client {
public:
    static constexpr std::uint32_t kWindow = 1;

    // Initiates on the topic with the server of `application`, or with every server when it is empty;
    // the first server that acknowledges within `timeoutMs` holds the conversation (the others are let
    // go). False when none answered.
    bool Connect(std::string_view application, std::string_view topic, std::uint32_t timeoutMs);
    // Posts a message to the conversation's server window (frame.to and frame.from are set here).
    bool Post(Frame frame);
    // The next message from the server within `timeoutMs`; nullopt on time-out or once the server has
    // gone (Closed()).
    std::optional<Frame> Receive(std::uint32_t timeoutMs);
    bool Closed() const { return closed_; }
    // The application and topic that the server acknowledged with.
    const std::string& Application() const { return application_; }
    const std::string& Topic() const { return topic_; }
    ipc::Connection& Connection() { return conn_; }

private:
    ipc::Connection conn_;
    std::uint32_t server_ = 0;
    bool closed_ = false;
    std::string application_, topic_;
};

} // namespace platform::dde
