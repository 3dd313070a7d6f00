// The command-line reader as a table of command lines: what it takes, and the fault it names for what it
// refuses, with the status the program then ends with.
#include "platform/process/cmdline.h"

#include <gtest/gtest.h>

#include <sstream>

using platform::cmdline::Parser;

// Each row is parsed by a new parser with the same three switches, and `fault` sorts the rows into
// three kinds: taken, help or refused. Taken rows are compared through one string built from the
// variables the parser filled.
TEST(CommandLineReader, TakesSwitchesValuesWordsAndCommandsAndNamesEachFault) {
    struct Case {
        std::vector<std::string> args;
        bool words;        // the line takes 0 to 2 words; else commands "set NAME VALUE" and "get NAME"
        std::string fault; // "" when taken; "help" for the usage on standard output
        // Empty for help and refused rows, where it is not looked at.
        std::string seen;  // what was taken, as the check below writes it
    } cases[] = {
        {{}, true, "", "port=7|words=|commands="},
        {{"--port", "0", "a", "-"}, true, "", "port=0|words=a,-|commands="},
        {{"--port=65535", "-5"}, true, "", "port=65535|words=-5|commands="},
        {{"--verbose", "--name", "-x"}, true, "", "port=7|name=-x|verbose|words=|commands="},
        {{"--port", "65536"}, true, "--port 65536: not a whole number from 0 to 65535", ""},
        {{"--port", "1e3"}, true, "--port 1e3: not a whole number from 0 to 65535", ""},
        {{"--port", "99999999999999999999999"}, true, "not a whole number", ""},
        {{"--port"}, true, "--port needs a value", ""},
        {{"--verbose=1"}, true, "unknown switch --verbose=1", ""},
        {{"--portx", "1"}, true, "unknown switch --portx", ""},
        {{"a", "b", "c"}, true, "unexpected argument c", ""},
        {{"a", "--help"}, true, "help", ""},
        {{"-h"}, false, "help", ""},
        {{"set", "A", "-1", "get", "--help"}, false, "", "port=7|words=|commands=set A -1;get --help;"},
        {{"set", "A"}, false, "set needs 2 words", ""},
        {{"put", "A"}, false, "unknown command put", ""},
        {{"--port", "3"}, false, "a command is missing", ""},
        {{"set", "A", "1", "--port", "4", "get", "B"}, false, "", "port=4|words=|commands=set A 1;get B;"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that nothing carries over from row to row; a 7 in the result
        // shows the default untouched, since no row passes it.
        int port = 7;
        bool verbose = false;
        std::string name;
        std::vector<std::string> words;
        std::vector<std::vector<std::string>> commands;
        Parser parser("prog", "[--port N] [--name TEXT] [--verbose] WORDS", "What prog does.\n");
        parser.Number("--port", 0, 65535, port).Text("--name", name).Flag("--verbose", verbose);
        // No words at all are enough for the first row, but at least one command is required, so
        // "--port 3" alone is refused in that mode.
        if (c.words)
            parser.Words(words, 0, 2);
        else
            parser.Commands({{"set", 2}, {"get", 1}}, commands, 1);
        // String streams take the place of the standard ones, so the text of each row can be
        // compared.
        std::ostringstream out, err;
        auto end = parser.Parse(c.args, out, err);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        if (c.fault.empty()) {
            // ASSERT ends the test here, because after a refusal the comparison of the outputs
            // below would mean little.
            ASSERT_FALSE(end) << line << err.str();
            std::string seen = "port=" + std::to_string(port) + (name.empty() ? "" : "|name=" + name) +
                               (verbose ? "|verbose" : "") + "|words=";
            for (std::size_t i = 0; i < words.size(); ++i)
                seen += (i ? "," : "") + words[i];
            seen += "|commands=";
            // The command {"set", "A", "-1"} is written as "set A -1;".
            for (const auto& command : commands) {
                for (std::size_t i = 0; i < command.size(); ++i)
                    seen += (i ? " " : "") + command[i];
                seen += ";";
            }
            EXPECT_EQ(seen, c.seen) << line;
        } else if (c.fault == "help") {
            // An empty optional is unequal to 0, so this also fails when the parser lets the
            // program go on.
            EXPECT_EQ(end, 0) << line;
            EXPECT_EQ(out.str(), "usage: prog [--port N] [--name TEXT] [--verbose] WORDS\nWhat prog does.\n")
                << line;
            EXPECT_EQ(err.str(), "") << line;
        } else {
            EXPECT_EQ(end, platform::cmdline::kUsageStatus) << line;
            EXPECT_NE(err.str().find("prog: "), std::string::npos) << line;
            // Looks for a part of the text, so a row may give only the telling words, as the one
            // with the over-long number does.
            EXPECT_NE(err.str().find(c.fault), std::string::npos) << line << err.str();
            // The leading line break makes sure the usage starts on a line of its own after the
            // fault.
            EXPECT_NE(err.str().find("\nusage: prog "), std::string::npos) << line;
            EXPECT_EQ(out.str(), "") << line;
        }
    }
}
