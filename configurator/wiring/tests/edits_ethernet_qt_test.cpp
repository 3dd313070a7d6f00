// The Ethernet pages of the parameter window as a user meets them: a new Ethernet project with a station and
// one connection of each kind, driven by real keys on the Qt widgets under the offscreen platform.
#include "configurator/wiring/tests/ParameterWindowFixture.h"

#include <QLabel>

namespace {

class EditsEthernet : public ParameterWindow {
protected:
    // A new Ethernet project: its LAN, a station, and one connection of each kind with the jobs 1 to 5.
    void makeProject() {
        ASSERT_NO_FATAL_FAILURE(ethernetProject({"BBTrans", "BBData", "BBTCP", "BBICP", "BBUdp"}));
        (*qtBoxes)->shown.clear();
    }
    static Path station() { return {0, 0}; }
};

// The station page's huge-packet and PDU-size labels read as the catalogue has them, in German and in
// English, as the window shows them (they kept an English design text in German).
TEST_F(EditsEthernet, StationPageLabelsComeFromTheCatalogue) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    reselect(station());
    const struct {
        const char* label;
        const char* german;
        const char* english;
    } cases[] = {
        {"StationHugePacketsNumLabel", "Anzahl sehr große Pakete", "Number of huge packets"},
        {"StationHugePacketsSizeLabel", "Größe sehr große Pakete", "Size of huge packets"},
        {"LSysH1PduSize", "H1-PDU-Größe (Byte)", "H1 PDU size (bytes)"},
        {"LSysIpPduSize", "IP-PDU-Größe (Byte)", "IP PDU size (bytes)"},
    };
    for (const bool english : {false, true}) {
        if (english) MForm->MMenu_Englisch.Click();
        for (const auto& c : cases) {
            showSheetOf(c.label);
            auto* label = formWidget<QLabel>(c.label);
            ASSERT_NE(label, nullptr) << c.label;
            EXPECT_EQ(label->text().toStdString(), english ? c.english : c.german) << c.label;
        }
    }
}

} // namespace
