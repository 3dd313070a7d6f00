// gsddump FILE [MODULE]: what Topaxa's GSD readers make of a GSD file, one key=value a line:
// Ident_Number= (decimal), Model_Name=, Family=, Module=name|identifiers|inputs|outputs per module, and
// Prm=offset|reference|name|type|mask|default|minimum|maximum|text table|default text per parameter row of
// the module (of the slave itself without MODULE). Status 0; 1 with the message number on standard error
// when a reader fails, or with a line naming the missing key when the file is no GSD file (it lacks
// Vendor_Name, Model_Name or Ident_Number).
#include "configurator/profibus/tools/GsdDump.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: gsddump FILE [MODULE]\n";
        return 2;
    }
    return GsdDump(argv[1], argc > 2 ? argv[2] : "", std::cout, std::cerr);
}
