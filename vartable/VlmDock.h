// Docking of Velmo's tool windows (the tables and the message list): onto the main bar's two dock panels,
// onto one another into a tabbed host "VLM-Controll" (a drop into the centre) or a side-by-side host (a
// drop into a border band of a fifth of the target's width or height). The rules are model rules; the
// renderer shows a docked window inside its host's control.
#pragma once

#include "platform/ui/Form.h"

#include <string>
#include <vector>

namespace ui = platform::ui;

inline constexpr const char* TabHostCaption = "VLM-Controll";

// A rectangle in screen coordinates.
struct DockRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The tabbed host: a page control whose pages hold the docked windows.
class TTabDockHost : public ui::Form {
public:
    explicit TTabDockHost(std::string name);
    ui::PageControl& Pages;
    // Docks the form into a new page.
    void AddClient(ui::Form& form);
};

// The side-by-side host: a panel per docked window, left to right (a drop into the left or right band)
// or top to bottom (top or bottom band).
class TSideDockHost : public ui::Form {
public:
    TSideDockHost(std::string name, bool horizontal);
    bool Horizontal;
    void AddClient(ui::Form& form);
    void Layout();
};

class VlmDocking {
public:
    // `mainBar` holds the two panels; `dockable` tells whether docking is on (menu DockbareFenster).
    VlmDocking(ui::Form& mainBar, ui::Panel& left, ui::Panel& bottom);

    void RegisterDockable(ui::Form& form);
    bool IsDockable(const ui::Form* form) const;
    bool DockingOn = false;

    // The clients docked into a host control (a panel, a page, a host's panel), and the visible ones.
    std::vector<ui::Form*> ClientsOf(const ui::Control* host) const;
    int VisibleClientCount(const ui::Control* host) const;

    // LeftDockPanelGetSiteInfo: docking allowed for a dockable window while docking is on.
    bool GetSiteInfo(const ui::Form* client) const;
    // DockOver of the two panels: accepted for a dockable window; the drop rectangle.
    bool DockOver(const ui::Panel& panel, const ui::Form* client, DockRect& rect) const;
    // Drops onto a main-bar panel (DockDrop: the panel opens when it now has exactly one client).
    void DropOnPanel(ui::Panel& panel, ui::Form& client);
    // Undocks from whatever host; a panel with exactly one client closes before it.
    void Undock(ui::Form& client);
    // Opens or closes a panel; closing a panel with more than one visible client does nothing. The bottom
    // panel opens to a third of the main bar's client height; the left one keeps its width.
    void ShowDockPanel(ui::Panel& panel, bool show, ui::Form* client);
    // Drops `dropped` onto `target` (a dockable window) at the point (x, y) of the target's client area;
    // returns the host it now sits in (a panel, a tabbed or a side-by-side host), or nullptr when refused.
    ui::Control* DropOnForm(ui::Form& target, ui::Form& dropped, int x, int y);
    // A docked window closes: its side-by-side host retitles or hides, its panel closes when it was the
    // panel's last visible client.
    void ClientClosed(ui::Form& client);

    // The host form of a docked window (the tabbed or side-by-side host), or nullptr.
    ui::Form* HostFormOf(const ui::Form& client) const;
    TTabDockHost* TabHostOf(const ui::Form& client) const;
    TSideDockHost* SideHostOf(const ui::Form& client) const;
    // The host caption of a side-by-side host: its visible clients' captions joined with blanks.
    void RetitleSideHost(TSideDockHost& host, const ui::Form* except = nullptr) const;
    ui::Panel& Left;
    ui::Panel& Bottom;

private:
    ui::Form& mainBar_;
    std::vector<ui::Form*> dockable_;
    int hosts_ = 0;
};
