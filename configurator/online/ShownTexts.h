// The texts an online window shows at run time in its fields (connection, CP state, transfer results, the
// protocol window's local addresses), kept as how they are made: a message number and what follows it.
// The window's caption setter makes them again, so that a language switch shows them in the new language.
// Main thread only.
#pragma once

#include "platform/ui/Controls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui = platform::ui;

class ShownTexts {
public:
    using Make = std::function<std::string()>;
    // Shows the text in the field and keeps how it was made (one text per field, the last shown).
    void show(ui::Edit& field, Make make);
    void show(ui::ComboBox& box, Make make);
    // Makes every kept text again; a field whose text was changed since (by the user or by a window that
    // did not keep it) keeps that text.
    void remake();

private:
    struct Kept {
        ui::Control* field;
        std::function<void(const std::string&)> set;
        Make make;
        std::string shown;
    };
    void keep(ui::Control& field, std::function<void(const std::string&)> set, Make make);
    std::vector<Kept> kept_;
};

// A message by number with what follows it ("612 1234 Bytes"), and a literal text (a file name, "").
ShownTexts::Make MessageText(unsigned number, std::string tail = {});
ShownTexts::Make LiteralText(std::string text);
// A result's text under the protocol of the moment it is shown: IP's texts under IP, else H1's.
ShownTexts::Make ResultText(std::uint16_t result);
