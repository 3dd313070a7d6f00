/*
 * Reads a command line against the switches, words or commands a caller has registered and writes
 * the results into the caller's own variables. The registering calls store closures and pointers
 * to those variables, so they must outlive the parse. Parse walks the arguments once from left to
 * right: help first, then a known switch, an unknown one, a command, a word. Switch values land as
 * they are read, words and commands only once their minimum counts are met; the registered checks
 * run last and see the outputs filled in.
 */
#include "platform/process/cmdline.h"

#include <cctype>
#include <iostream>

namespace platform::cmdline {

namespace {

bool sameName(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is defined only for unsigned char values and EOF, and a
        // plain char above 127 may be negative.
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (ignoreCase ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

// "-5" and "-0.5" are words (a value, a number), not switches; so is "-" alone.
bool looksLikeSwitch(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    // Only the start of the text decides: "-5x" is a word too, and so is "-.5", but "-." is a
    // switch.
    const auto next = static_cast<unsigned char>(arg[1]);
    return !(std::isdigit(next) || (next == '.' && arg.size() > 2));
}

} // namespace

std::optional<long long> ReadNumber(std::string_view text, long long min, long long max) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    // Beyond 18 digits every value of ours is out of range; stopping there keeps the sum from overflowing.
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        // The test comes before the multiplication: 100000000000000000 may still grow to
        // 1000000000000000009, well inside long long, and anything larger stops here. It goes by
        // value, so leading zeros do no harm.
        if (value > 100000000000000000LL) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::string FolderOfNewFile(const std::string& file) {
    if (file.empty()) return "an empty file name";
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code ec;
    // A bare "log.txt" has an empty parent path and passes. With the error code overload a folder
    // that cannot be examined counts as absent and nothing is thrown for it.
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    return file + ": the folder " + folder.string() + " does not exist";
}

Parser::Parser(std::string program, std::string synopsis, std::string details)
    : program_(std::move(program)), synopsis_(std::move(synopsis)), details_(std::move(details)) {}

std::string Parser::NumberFault(const std::string& name, const std::string& text, long long min,
                                long long max) {
    return name + " " + text + ": not a whole number from " + std::to_string(min) + " to " +
           std::to_string(max);
}

// The count of 0 also keeps "--name=VALUE" from matching a flag in Parse.
Parser& Parser::Flag(std::string name, bool& given) {
    switches_.push_back({std::move(name), 0, false, [&given](const std::vector<std::string>&) {
                             given = true;
                             return std::string();
                         }});
    return *this;
}

// Parse calls the reader with exactly `count` strings, which is why a reader for one value may use
// v[0] without a size check.
Parser& Parser::Values(std::string name, std::size_t count, Reader read) {
    switches_.push_back({std::move(name), count, false, std::move(read)});
    return *this;
}

Parser& Parser::Text(std::string name, std::string& value) {
    return Values(std::move(name), 1, [&value](const std::vector<std::string>& v) {
        value = v[0];
        return std::string();
    });
}

Parser& Parser::OptionalText(std::string name, bool& given, std::string& value) {
    switches_.push_back({std::move(name), 1, true, [&given, &value](const std::vector<std::string>& v) {
                             given = true;
                             // Without a value the variable is emptied, so a default stored there
                             // before the parse survives only if the switch is absent.
                             value = v.empty() ? std::string() : v[0];
                             return std::string();
                         }});
    return *this;
}

Parser& Parser::IgnoreCase() {
    // Read only while parsing, so it may be set before or after the switches are registered;
    // "--help", "-h" and command names stay case-sensitive.
    ignoreCase_ = true;
    return *this;
}

Parser& Parser::Words(std::vector<std::string>& words, std::size_t min, std::size_t max) {
    words_ = &words;
    minWords_ = min;
    maxWords_ = max;
    return *this;
}

Parser& Parser::Commands(std::vector<Command> table, std::vector<std::vector<std::string>>& commands,
                         std::size_t min) {
    commandTable_ = std::move(table);
    commands_ = &commands;
    minCommands_ = min;
    return *this;
}

Parser& Parser::Check(std::function<std::string()> check) {
    checks_.push_back(std::move(check));
    return *this;
}

std::string Parser::UsageLine() const {
    return "usage: " + program_ + (synopsis_.empty() ? "" : " " + synopsis_);
}

// The first registered switch of that name wins. The pointer leads into switches_ and may dangle
// after a further registration.
const Parser::Switch* Parser::find(std::string_view name) const {
    for (const auto& s : switches_)
        if (sameName(s.name, name, ignoreCase_)) return &s;
    return nullptr;
}

std::optional<int> Parser::Parse(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return Parse(args, std::cout, std::cerr);
}

std::optional<int> Parser::Parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto refuse = [&](const std::string& fault) {
        err << program_ << ": " << fault << "\n" << UsageLine() << "\n";
        err.flush();
        return std::optional<int>(kUsageStatus);
    };
    // Gathered locally first, so a line refused during the walk leaves the caller's words and
    // commands untouched.
    std::vector<std::string> words;
    std::vector<std::vector<std::string>> commands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help counts wherever an argument is looked at, but not where it was taken as a value:
        // "get --help" hands the command its word. A fault further left wins.
        if (arg == "--help" || arg == "-h") {
            out << UsageLine() << "\n" << details_;
            if (!details_.empty() && details_.back() != '\n') out << "\n";
            out.flush();
            return 0;
        }
        // "--name=VALUE" for a switch with a value.
        std::string_view name = arg;
        std::optional<std::string> attached;
        // Only the first "=" splits: "--name=a=b" gives "--name" and "a=b".
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = std::string_view(arg).substr(0, eq);
            attached = arg.substr(eq + 1);
        }
        if (const Switch* s = find(name); s && (!attached || s->count > 0)) {
            std::vector<std::string> values;
            if (attached) values.push_back(*attached);
            if (s->optional) {
                if (!attached && i + 1 < args.size() && !looksLikeSwitch(args[i + 1]))
                    values.push_back(args[++i]);
            } else {
                while (values.size() < s->count) {
                    if (i + 1 >= args.size())
                        return refuse(
                            s->name + " needs " +
                            (s->count == 1 ? std::string("a value") : std::to_string(s->count) + " values"));
                    values.push_back(args[++i]);
                }
            }
            if (std::string fault = s->read(values); !fault.empty()) return refuse(fault);
            continue;
        }
        // Reached only when no registered switch took the argument; numbers such as "-5" pass on
        // to the commands or words.
        if (looksLikeSwitch(arg)) return refuse("unknown switch " + arg);
        if (commands_) {
            const Command* command = nullptr;
            for (const auto& c : commandTable_)
                if (c.name == arg) command = &c;
            if (!command) return refuse("unknown command " + arg);
            std::vector<std::string> one{arg};
            for (std::size_t k = 0; k < command->words; ++k) {
                if (i + 1 >= args.size())
                    return refuse(arg + " needs " + std::to_string(command->words) +
                                  (command->words == 1 ? " word" : " words"));
                one.push_back(args[++i]);
            }
            commands.push_back(std::move(one));
            continue;
        }
        // Without Words() an argument that gets here is refused; with a maximum of 2 the third one
        // is.
        if (!words_ || words.size() >= maxWords_) return refuse("unexpected argument " + arg);
        words.push_back(arg);
    }
    if (words_ && words.size() < minWords_) return refuse("an argument is missing");
    if (commands_ && commands.size() < minCommands_) return refuse("a command is missing");
    if (words_) *words_ = std::move(words);
    if (commands_) *commands_ = std::move(commands);
    // Checks run in the order they were added, and the first fault refuses the line although the
    // outputs are already written.
    for (const auto& check : checks_)
        if (std::string fault = check(); !fault.empty()) return refuse(fault);
    return std::nullopt;
}

} // namespace platform::cmdline
