// A CP that answers from a script, for the client's edge cases: each request header read is answered
// with the next reply (header, data), or with silence.
#pragma once

#include "protocol/cprequest/CpRequestHeader.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <atomic>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class ScriptedCp {
public:
    struct Reply {
        cponline::CpRequestHeader header;
        std::vector<std::uint8_t> data;
        bool silent = false; // read the request, answer nothing
    };
    ScriptedCp() {
        listener.listen({0x7F000001, 0});
        thread = std::thread([this] { Run(); });
    }
    ~ScriptedCp() {
        stop = true;
        thread.join();
    }
    void Add(Reply r) {
        std::lock_guard lock(m);
        replies.push_back(std::move(r));
    }
    std::uint16_t Port() const { return listener.port(); }
    std::vector<std::vector<std::uint8_t>> requests; // headers and data as received

private:
    void Run() {
        while (!stop) {
            auto c = listener.accept(50);
            if (!c) continue;
            while (!stop) {
                std::uint8_t head[10];
                int e = c->recvExact(head, 50);
                if (e == platform::net::WSAETIMEDOUT) continue;
                if (e) break;
                auto h = *cponline::CpRequestHeader::decode(head);
                std::vector<std::uint8_t> req(head, head + 10), data(h.length);
                if (h.length && c->recvExact(data, 5000)) break;
                req.insert(req.end(), data.begin(), data.end());
                Reply r;
                {
                    std::lock_guard lock(m);
                    requests.push_back(req);
                    if (replies.empty()) break;
                    r = replies.front();
                    replies.pop_front();
                }
                if (r.silent) continue;
                auto rh = r.header.encode();
                c->sendAll(rh, 5000);
                if (!r.data.empty()) c->sendAll(r.data, 5000);
            }
        }
    }
    platform::net::TcpListener listener;
    std::mutex m; // guards replies and requests
    std::deque<Reply> replies;
    std::atomic<bool> stop{false};
    std::thread thread;
};
