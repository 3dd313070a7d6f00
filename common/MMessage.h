// Messages by number. A message number is at once the status that operations return (0 for success)
// and the number of a text in the language library; its range decides the box:
// 5000..5999 error with OK, 6000..6999 question with Yes and No, 7000..7999 information with OK, any
// other number shows the text of 5318 as an error.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace platform::fs {
enum class Refusal; // platform/fs/userfile.h
}

inline constexpr const char* MessageNotFound = "Int. Err. Message not found!";

// Marks a message number that code returns or stores as a status, so that the catalogue check finds it:
// `return MsgNo(5301);`.
constexpr std::uint16_t MsgNo(std::uint16_t n) {
    return n;
}
// Marks a caption or hint number kept in a table: `{TextNo(1100), "LanTabSheet1"}`.
constexpr std::uint16_t TextNo(std::uint16_t n) {
    return n;
}

// The whole text of the number from the language library; "Int. Err. Message not found!" when there is
// no library, no such text or an empty one.
std::string LoadMessage(unsigned number);

// Shows the text of the number in the box of its range; returns OK 1, Yes 6, No 7, or 0 when the text is
// missing (no box is shown then). Callers of a question go on only on 6.
int ShowMessageById(unsigned number);

// A question of the 6000..6999 range with Yes, No and Cancel; returns Yes 6, No 7, Cancel 2, or 0 when
// the text is missing (no box is shown then).
int ShowQuestionWithCancel(unsigned number);

// As ShowMessageById with the text's one "%s" replaced by `argument`; every range shows OK only
// (6000..6999 as a warning with OK).
int ShowMessageByIdFmt(unsigned number, const std::string& argument);

// As ShowMessageByIdFmt with `name` (a file's path) put after the text and one blank: the texts that end
// on ":" name their file this way.
int ShowMessageByIdWithName(unsigned number, const std::string& name);

// The replacement of the first "%s" in a text (nothing else of the text is interpreted).
std::string FormatMessageText(const std::string& text, const std::string& argument);
// Each "%s" of the text replaced by the next argument, in order (an argument's own "%s" stays as it is).
std::string FormatMessageText(const std::string& text, std::initializer_list<std::string> arguments);
// As ShowMessageByIdFmt with several arguments.
int ShowMessageByIdFmt(unsigned number, std::initializer_list<std::string> arguments);

// Why a file could not be made, written or opened, from the errno of the failed call, in the catalogue's
// words (a read-only folder, a full disk, a missing folder; any other error by its symbolic name and
// number, never the system's English words).
std::string FileErrorReason(int error);

// Why a user's file was not opened (platform::fs::openUserFile's refusal), in the catalogue's words: the
// reason of 5806 "Die Datei %s wird nicht geöffnet: %s.", also given to a program's own messages.
std::string FileRefusalReason(platform::fs::Refusal why);
// Shows 5806 for `file` with the reason of `why`.
void ShowFileNotOpened(const std::string& file, platform::fs::Refusal why);
