// The environment a test gives a program it starts: the test's own variables replace the inherited ones of
// the same name (a desktop session has its own XDG_RUNTIME_DIR, and of two entries the first would win).
#pragma once

#include <algorithm>
#include <string>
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
