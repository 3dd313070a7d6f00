#include "tools/kiola/Installation.h"

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/ui/Application.h"

#include <cerrno>
#include <filesystem>

namespace {
// A window of 547 x 510 (a client area of 539 x 483): the picture over most of it and the tool bar at the
// bottom with the Install button between two separators; the version label stands in the tool bar behind
// the second separator, so that the bar's box beside the button holds it.
const ControlRow Controls[] = {
    {ControlKind::Image, "Image1", "", 10, 8, 527, 387},
    {ControlKind::Panel, "ToolBar1", "", 0, 403, 539, 80},
    {ControlKind::Panel, "ToolButton2", "ToolBar1", 0, 0, 8, 80},
    {ControlKind::Button, "ToolButton1", "ToolBar1", 8, 8, 360, 64, "        Install        "},
    {ControlKind::Panel, "ToolButton3", "ToolBar1", 368, 0, 8, 80},
    {ControlKind::Label, "Label1", "ToolBar1", 392, 30, 140, 20, "Version 2.3", 0, {}, true, ui::fsBold},
};
} // namespace

std::span<const ControlRow> TForm1::Layout() {
    return Controls;
}

TForm1::TForm1(const std::string& iconDir)
    : ui::Form("Form1"), Image1((BuildControls(*this, Layout()), Need<ui::Image>(*this, "Image1"))),
      Label1(Need<ui::Label>(*this, "Label1")), ToolButton1(Need<ui::Button>(*this, "ToolButton1")) {
    SetCaption("Install");
    Border = ui::BorderStyle::Single;
    BorderIcons = ui::biSystemMenu | ui::biMinimize;
    Position = ui::FormPosition::ScreenCenter;
    SetColor(0xFFFFFF);
    SetBounds(0, 0, 547, 510);
    const std::filesystem::path icons(iconDir);
    Image1.Stretch = true;
    Image1.SetPicture((icons / "install.xpm").string());
    Label1.FontName = "Arial";
    ToolButton1.Glyph = (icons / "setup.xpm").string();
    ToolButton1.BitBtn = true; // captions shown beside the picture
    ToolButton1.FontName = "Arial";
    ToolButton1.FontHeight = 21;
    OnCreate = [this](ui::Component& s) { FormCreate(s); };
    ToolButton1.OnClick = [this](ui::Component& s) { ToolButton1Click(s); };
}

void TForm1::FormCreate(ui::Component&) {}

void TForm1::ToolButton1Click(ui::Component&) {
    LastStartResult = StartSetupProgram();
    // Kiola ends in every case, silently.
    ui::application().Terminate();
}

int StartSetupProgram() {
    const std::string here = platform::process::CurrentDirectory();
    if (here.empty()) return ENOENT;
    auto setup = platform::fs::findCaseInsensitive(here, "Setup.exe");
    if (!setup) return ENOENT;
    return platform::process::SpawnDetached(setup->string(), {}, here);
}

TForm1& CreateKiola(const std::string& programDir) {
    ui::application().Title = "Install";
    auto& form = ui::application().CreateForm<TForm1>((std::filesystem::path(programDir) / "icon").string());
    form.Show();
    return form;
}
