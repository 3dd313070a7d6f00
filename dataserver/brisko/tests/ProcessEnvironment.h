// What the tests that start a program share: the environment they give it, where the test's own variables
// replace the inherited ones of the same name (a desktop session has its own XDG_RUNTIME_DIR, and of two
// entries the first would win), and the wait for what the program does.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h> // environ
#include <vector>

inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& env) {
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (std::none_of(env.begin(), env.end(), [&](auto& x) { return nameOf(x) == nameOf(entry); }))
            envText.push_back(std::move(entry));
    }
    envText.insert(envText.end(), env.begin(), env.end());
    return envText;
}

// Polls until `done` holds or 20 s have passed.
template <class F> bool Eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}
