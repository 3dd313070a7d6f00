// A form's caption setter as data: each row names a text number, a control of the form (or the form
// itself) and what the text becomes (caption, hint, or one item of a list; the caption of a file dialog
// is its title, its filter the kind of file it lists, with its default extension: FileFilter). Applying the
// rows sets the texts from the language library; a row may prefix a fixed word. The names are checked by the
// forms' tests: MissingCaptionTargets lists every row whose control does not exist or is of the wrong kind.
#pragma once

#include "platform/ui/Component.h"

#include <span>
#include <string>
#include <vector>

enum class CaptionTarget { Caption, Hint, Item, Filter };

struct CaptionRow {
    unsigned number;
    const char* control; // "" for the form itself
    CaptionTarget target = CaptionTarget::Caption;
    int item = 0;            // the item index of an Item row
    const char* prefix = ""; // a fixed word before the text
};

void ApplyCaptionRows(platform::ui::Component& form, std::span<const CaptionRow> rows);
// A file dialog's filter of one kind of file: "Project file (*.kpj)|*.kpj" from the kind's text and the
// extension.
std::string FileFilter(const std::string& kind, const std::string& ext);
// The rows whose control is missing or cannot take the target, as "name" texts.
std::vector<std::string> MissingCaptionTargets(const platform::ui::Component& form,
                                               std::span<const CaptionRow> rows);
