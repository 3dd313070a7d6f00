// A transaction log that the programs cannot trust turns up beside the tables while Topaxa has the Profibus
// demo open (the program composed in-process): the next OK, new node, delete or paste names the log and what
// is wrong with it, as the open does, and changes no file.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"

#include <functional>

namespace {

namespace pfs = platform::fs;

class RefusedChange : public OpenDemo {
protected:
    void SetUp() override {
        OpenDemo::SetUp();
        ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    }
};

TEST_F(RefusedChange, ALogThatTurnsUpWhileTheProjectIsOpenIsNamedByEveryChange) {
    const stdfs::path log = data / ".tables.txn";
    const std::string named = FormatMessageText(LoadMessage(MsgNo(5383)), {log.string(), LoadMessage(5384)});
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"OK of the master's address",
         [&] {
             select(root()->Item(0));
             DBForm->MasterAdresse.SetFocus();
             DBForm->MasterAdresse.UserType("6");
             DBForm->OKBitBtn.SetFocus();
             ok();
             DBForm->AbbrechenBitBtn.Click();
         }},
        {"new module",
         [&] {
             select(root()->Item(0)->Item(0));
             TVForm1->BBModul.Click();
         }},
        {"delete of a slave",
         [&] {
             select(root()->Item(0)->Item(0));
             boxes->answer(ui::mrYes);
             TVForm1->BBTrash.Click();
         }},
        {"paste of a slave",
         [&] {
             select(root()->Item(0)->Item(0));
             TVForm1->CopyNode.Click();
             select(root()->Item(0));
             TVForm1->PasteNode.Click();
         }},
    };
    ASSERT_TRUE(pfs::atomicReplace(log, "TBLTXN03" + std::string(40, '\x5a')));
    const auto before = import_tools::FolderBytes(demo);
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        boxes->shown.clear();
        ui::application().Dispatch(c.change); // as the event loop runs a click: errors go to its handler
        EXPECT_EQ(lastMessage(), named);
        EXPECT_EQ(import_tools::FolderBytes(demo), before);
    }
}

} // namespace
