// The command lines of the suite's programs, read one way by all of them: "--help" and "-h" print how to
// call the program on standard output and end it with status 0; an unknown switch, a switch without its
// value, a value that cannot be read, a missing or an extra word is named on standard error with the usage
// line and ends it with status 2. A program reads its whole command line before it does anything else, so
// a refused one has created no file and opened no port.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cmdline {

// The status of a command line that was refused.
constexpr int kUsageStatus = 2;

// A whole decimal number from `min` to `max` (a sign allowed where `min` is negative); nullopt otherwise.
std::optional<long long> ReadNumber(std::string_view text, long long min, long long max);

// For a file that the program will make: "" when the folder it goes into exists (a name without a folder
// goes into the current one), else the fault that names the folder. No folder is made for it.
std::string FolderOfNewFile(const std::string& file);

class Parser {
public:
    // Reads a switch's value (or values); returns "" when it took them, else why not ("is no port").
    using Reader = std::function<std::string(const std::vector<std::string>&)>;

    // `synopsis` follows the program's name in the usage line ("[--port N] [FILE]"); `details` are the
    // lines that --help prints below it (what the program does, what each switch means).
    Parser(std::string program, std::string synopsis, std::string details = {});

    // A switch without a value; it may be given more than once.
    Parser& Flag(std::string name, bool& given);
    // A switch followed by `count` values ("--h1 LOCAL REMOTE"), the first also as "--name=VALUE". The
    // values are taken as they stand, even where they begin with "-".
    Parser& Values(std::string name, std::size_t count, Reader read);
    // A switch with one value of text.
    Parser& Text(std::string name, std::string& value);
    // A switch with a whole decimal number from `min` to `max`.
    template <class Int> Parser& Number(std::string name, long long min, long long max, Int& value) {
        return Values(name, 1, [name, min, max, &value](const std::vector<std::string>& v) -> std::string {
            auto n = ReadNumber(v[0], min, max);
            if (!n) return NumberFault(name, v[0], min, max);
            value = static_cast<Int>(*n);
            return {};
        });
    }
    // A switch whose value may be left out: the next word is its value unless it begins with "-".
    Parser& OptionalText(std::string name, bool& given, std::string& value);
    // Switch names compared ignoring case (the data server's "-DebugLevel3", "/service").
    Parser& IgnoreCase();

    // The words that are no switch: at least `min`, at most `max` of them.
    Parser& Words(std::vector<std::string>& words, std::size_t min = 0,
                  std::size_t max = std::numeric_limits<std::size_t>::max());
    // Commands in place of words: each command word is followed by the number of words the table gives
    // it, taken as they stand (a value may begin with "-"). At least `min` commands.
    struct Command {
        std::string name;
        std::size_t words;
    };
    Parser& Commands(std::vector<Command> table, std::vector<std::vector<std::string>>& commands,
                     std::size_t min = 0);
    // A check of the whole line once it is read (switches that exclude or need each other): "" or the
    // fault.
    Parser& Check(std::function<std::string()> check);

    // Reads argv[1] to argv[argc - 1]. nullopt: the program goes on; otherwise the status it ends with,
    // its text written to standard output (help) or standard error (fault).
    std::optional<int> Parse(int argc, char** argv);
    std::optional<int> Parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    // "usage: PROGRAM SYNOPSIS"
    std::string UsageLine() const;
    const std::string& Program() const { return program_; }

    static std::string NumberFault(const std::string& name, const std::string& text, long long min,
                                   long long max);

private:
    struct Switch {
        std::string name;
        std::size_t count = 0;
        bool optional = false;
        Reader read;
    };
    const Switch* find(std::string_view name) const;

    std::string program_, synopsis_, details_;
    std::vector<Switch> switches_;
    bool ignoreCase_ = false;
    std::vector<std::string>* words_ = nullptr;
    std::size_t minWords_ = 0, maxWords_ = 0;
    std::vector<Command> commandTable_;
    std::vector<std::vector<std::string>>* commands_ = nullptr;
    std::size_t minCommands_ = 0;
    std::vector<std::function<std::string()>> checks_;
};

} // namespace platform::cmdline
