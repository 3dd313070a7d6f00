// gsddump FILE [MODULE]: what Topaxa's GSD readers make of a GSD file, one key=value a line:
// Ident_Number= (decimal), Model_Name=, Family=, Module=name|identifiers|inputs|outputs per module, and
// Prm=offset|reference|name|type|mask|default|minimum|maximum|list|text table|default text per parameter
// row of the module (of the slave itself without MODULE). Status 0; 1 with a line on standard error when the file
// is missing, a reader fails (its message number), the file is no GSD file (the missing key: Vendor_Name,
// Model_Name or Ident_Number) or has no module MODULE.
#include "configurator/profibus/tools/GsdDump.h"
#include "platform/process/cmdline.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> words;
    platform::cmdline::Parser args(
        "gsddump", "FILE [MODULE]",
        "What Topaxa's GSD readers make of the GSD file FILE, one key=value a line: Ident_Number=,\n"
        "Model_Name=, Family=, Module=name|identifiers|inputs|outputs per module, and Prm=offset|reference|\n"
        "name|type|mask|default|minimum|maximum|list|text table|default text per parameter row of MODULE (of\n"
        "the slave itself without MODULE). Status 1, with the reason on standard error, for a file that is\n"
        "missing, cannot be read or is no GSD file, and for a module that the file does not have.\n");
    args.Words(words, 1, 2);
    if (auto end = args.Parse(argc, argv)) return *end;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(words[0], ec)) {
        std::cerr << "gsddump: " << words[0] << ": no such file\n";
        return 1;
    }
    return GsdDump(words[0], words.size() > 1 ? words[1] : "", std::cout, std::cerr);
}
