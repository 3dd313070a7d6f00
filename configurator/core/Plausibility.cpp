/*
 * Decides whether a record may be accepted by handing it to the record class of its node kind,
 * which answers with a message number. CheckNodeRecord shows a positive number itself, while
 * CheckNodeRecordIndexed returns it to the caller. CheckConnectionPages works apart from both: it
 * reads the connection pages through the dispatch host and acts on the sheet that is showing.
 */
#include "configurator/core/Plausibility.h"

#include "common/MMessage.h"
#include "configurator/core/DispatchHost.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "platform/ui/MessageBoxService.h"

#include <charconv>
#include <string>

bool CheckNodeRecord(int kind) {
    if (kind < 0 || kind > NodeCpu) return true;
    TRecordClass* c = RecordClassOf(kind);
    const int message = c ? c->CheckRecord(kind) : 0;
    if (message == 0) return true;
    if (message > 0) ShowMessageById(static_cast<unsigned>(message)); // a negative one has been shown
    return false;
}

int CheckNodeRecordIndexed(int kind, int position) {
    if (kind < NodeTransport || kind > NodeModul) return 0;
    TRecordClass* c = RecordClassOf(kind);
    if (!c) return 0;
    return c->CheckRecordIndexed(kind, kind == NodeDPSlave ? 0 : position);
}

namespace {

bool IsSendOrReceive(const std::string& text) {
    return text == "Send" || text == "Receive";
}

// The priority as a number; a text that is not one gets the platform's conversion error report and
// ends the check.
bool ParsePriority(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    // The number must fill the whole text: "2" passes, while "2 ", " 2" and "+2" are reported, as
    // from_chars takes neither blanks nor a plus sign.
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (!text.empty() && ec == std::errc() && p == end) return true;
    platform::ui::BoxRequest box;
    box.kind = platform::ui::BoxKind::Error;
    box.text = "'" + text + "' is not a valid integer value";
    platform::ui::messageBoxes().show(box);
    return false;
}

} // namespace

void CheckConnectionPages() {
    struct Page {
        int kind;
        const char* multiSheet;
        bool indirect;
    };
    // The captions are compared exactly, and the transport page alone has the plural form. The
    // false for NodeUdp keeps the operand edits of that page untouched.
    static const Page pages[] = {{NodeTransport, "Multiverbindungen", true},
                                 {NodeTcp, "Multiverbindung", true},
                                 {NodeIcp, "Multiverbindung", true},
                                 {NodeUdp, "Multiverbindung", false}};
    for (const Page& page : pages) {
        TConnectionPageView* view = DispatchHost().ConnectionPage(page.kind);
        if (!view) continue;
        const std::string sheet = view->ActiveSheetCaption();
        if (sheet == page.multiSheet) {
            int priority = 0;
            if (!ParsePriority(view->PriorityText(), priority)) return;
            // Both conditions are tested, so priority 3 with a wrong order type shows 7003 and
            // then 7005.
            if (priority != 1 && priority != 2) {
                view->ShowFirstSheet();
                ShowMessageById(MsgNo(7003));
            }
            if (!IsSendOrReceive(view->OrderTypeText())) {
                view->ShowFirstSheet();
                ShowMessageById(MsgNo(7005));
            }
        } else if (page.indirect && sheet == "Indirekte Adressierung") {
            // Called for either outcome, so that changing from "Send" to another order type gives
            // the operands back.
            view->SetOperandEdits(!IsSendOrReceive(view->OrderTypeText()));
        }
    }
}
