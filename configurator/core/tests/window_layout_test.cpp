// The window layout in "topaxa.ini": a place off the screen or a size below the form's own (a parameter
// form too short for its buttons) is neither restored at start-up nor stored at the end.
#include "TopaxaFixture.h"

#include "configurator/core/DBForm.h"
#include "configurator/core/EAMapForm.h"

#include <fstream>

namespace {

struct Bounds {
    int left, top, width, height;
    bool operator==(const Bounds&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bounds& b) {
    return out << b.left << "," << b.top << " " << b.width << "x" << b.height;
}
Bounds boundsOf(const platform::ui::Form& f) {
    return {f.Left(), f.Top(), f.Width(), f.Height()};
}

TEST_F(Topaxa, APlaceOffTheScreenOrASizeBelowTheFormsOwnIsNeitherRestoredNorStored) {
    // The screen is 1024 x 768. The tree, I/O map and parameter form keep their width under "High" and
    // their height under "Width".
    std::ofstream(program.path() / "topaxa.ini")
        << "[WINDOWS]\n"
           "DBFormTop=0\nDBFormLeft=0\nDBFormHigh=353\nDBFormWidth=120\n"
           "TVFormTop=2000\nTVFormLeft=-900\nTVFormHigh=300\n"
           "TVFormWidth=500\n"
           "EAFormTop=40\nEAFormLeft=900\nEAFormHigh=10\nEAFormWidth=10\n";
    start();
    EXPECT_EQ(boundsOf(*DBForm), (Bounds{0, 0, 353, 420})) << "too short for OK, Abbrechen and Hilfe";
    EXPECT_EQ(boundsOf(*TVForm1), (Bounds{0, 268, 300, 500})) << "moved onto the screen, its size kept";
    EXPECT_EQ(boundsOf(*EAMapForm), (Bounds{749, 40, 275, 420}));

    // Whatever left the windows so, the end of the run stores them whole and on the screen.
    DBForm->SetBounds(0, 0, 353, 90);
    EAMapForm->SetBounds(5000, -300, 275, 420);
    TVForm1->SetBounds(20, 30, 400, 600); // the user's own place and size stay as they are
    restart();                            // the close handling stores the layout
    const auto ini = program.path() / "topaxa.ini";
    EXPECT_EQ(read(ini, "WINDOWS", "DBFormWidth"), "420");
    EXPECT_EQ(read(ini, "WINDOWS", "EAFormLeft"), "749");
    EXPECT_EQ(read(ini, "WINDOWS", "EAFormTop"), "0");
    EXPECT_EQ(read(ini, "WINDOWS", "TVFormLeft"), "20");
    EXPECT_EQ(read(ini, "WINDOWS", "TVFormWidth"), "600");
    EXPECT_EQ(boundsOf(*DBForm), (Bounds{0, 0, 353, 420}));
    EXPECT_EQ(boundsOf(*EAMapForm), (Bounds{749, 0, 275, 420}));
    EXPECT_EQ(boundsOf(*TVForm1), (Bounds{20, 30, 400, 600}));
}

} // namespace
