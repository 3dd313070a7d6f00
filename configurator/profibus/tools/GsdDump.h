// What Topaxa's GSD readers make of a GSD file, one key=value a line (the test tool gsddump prints it):
// Ident_Number= (decimal), Model_Name=, Family=, Module=name|identifiers|inputs|outputs per module, and
// Prm=offset|reference|name|type|mask|default|minimum|maximum|list|text table|default text per parameter
// row of the module (of the slave itself when `module` is empty). The file is read once for all of it.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

// 0; 1 with a line on `err` (and nothing on `out`) when the file has a fault (the file, the line and why),
// when a reader fails (the file and the message number),
// when the file is no GSD file (the missing key: Vendor_Name, Model_Name or Ident_Number), or when it has
// no module `module`.
int GsdDump(const std::filesystem::path& path, const std::string& module, std::ostream& out,
            std::ostream& err);
