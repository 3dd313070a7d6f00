// A Velmo whose tables reach the simulated PLC on 127.0.0.1 port 7778 (the port every table connects to)
// through the real Nimbo.so and wenlo.so: the PLC in this process, its memory read back by the cases.
#pragma once

#include "vartable/tests/VelmoFixture.h"

#include "protocol/s5/ItemAddress.h"
#include "sim/S5PlcSim.h"

#include <chrono>
#include <functional>
#include <thread>

namespace velmo_testing {

class LiveTable : public Velmo {
protected:
    void SetUp() override {
        Velmo::SetUp();
        portLock_ = plcPortLock();
        using namespace std::chrono_literals;
        // Another suite's run on this computer may hold the port for a moment.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while ((listen = plc.start(7778)) != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100ms);
    }
    void TearDown() override {
        Velmo::TearDown();
        plc.stop();
        portLock_.release();
    }
    // Lets the tables' timers run on the fake clock, 100 ms a step, until the condition holds or the real
    // time is up (Nimbo's threads work in real time).
    bool until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            clock.advance(100);
            ui::application().ProcessTimers();
            renderer().flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::vector<std::uint8_t> plcBytes(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                       std::uint32_t n) {
        return plc.bytes(area, db, offset, n);
    }
    // The write requests the PLC received since the last clearReceived().
    std::vector<sim::ReceivedTelegram> plcWrites() {
        std::vector<sim::ReceivedTelegram> w;
        for (const auto& r : plc.received())
            if (r.header[5] == dataserver::OpWrite) w.push_back(r);
        return w;
    }
    // Shows table n with the address typed, connects it with a click and waits for the watch to see the
    // PLC; false when it never did.
    bool connected(int n, const std::string& address = "127.0.0.1") {
        TSSVForm& t = *DynamicForms.Table(n);
        t.IpAdresse.SetText(address);
        t.Show();
        click(t.Name().c_str(), "Connect");
        return until([&] { return t.StatVar.Enabled(); });
    }

    sim::S5PlcSim plc;
    int listen = -1;

private:
    platform::fs::FileLock portLock_;
};

} // namespace velmo_testing
