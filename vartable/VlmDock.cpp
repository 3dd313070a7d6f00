/*
 * Docks the registered forms to two panels of the main bar or joins them in floating host forms,
 * side by side, stacked or as tabs. DropOnForm chooses between these from the place of the drop,
 * and DropOnPanel serves the main bar's own panels. Which form sits where is not stored here: it
 * is read each time from the form's HostDockSite, so the order of docking, counting and resizing
 * matters throughout.
 */
#include "vartable/VlmDock.h"

#include "platform/ui/Application.h"

#include <algorithm>

TTabDockHost::TTabDockHost(std::string name)
    : ui::Form(std::move(name)), Pages(add<ui::PageControl>("Pages")) {
    SetCaption(TabHostCaption);
    Border = ui::BorderStyle::ToolWindow;
}

// Each form gets a page of its own, which takes the form's caption as it is now. The page added
// last ends up in front.
void TTabDockHost::AddClient(ui::Form& form) {
    auto& page = Pages.add<ui::TabSheet>(Name() + "Page" + std::to_string(Pages.Pages().size() + 1));
    page.SetCaption(form.Caption());
    page.SetBounds(0, 0, Width(), Height());
    form.ManualDock(&page);
    form.SetVisible(true);
    Pages.SetActivePage(&page);
}

TSideDockHost::TSideDockHost(std::string name, bool horizontal)
    : ui::Form(std::move(name)), Horizontal(horizontal) {
    Border = ui::BorderStyle::ToolWindow;
}

void TSideDockHost::AddClient(ui::Form& form) {
    // Counts the panels already there, so that the new one gets the next number in its name.
    int n = 0;
    for (auto& c : Components())
        if (dynamic_cast<ui::Panel*>(c.get())) ++n;
    auto& panel = add<ui::Panel>(Name() + "Site" + std::to_string(n + 1));
    form.ManualDock(&panel);
    form.SetVisible(true);
    Layout();
}

// Shares the area equally among the panels in the order they were added. Multiplying before
// dividing keeps rounding errors from adding up: three panels in a width of 200 start at 0, 66 and
// 133, each 66 wide.
void TSideDockHost::Layout() {
    std::vector<ui::Panel*> panels;
    for (auto& c : Components())
        if (auto* p = dynamic_cast<ui::Panel*>(c.get())) panels.push_back(p);
    if (panels.empty()) return;
    const int n = static_cast<int>(panels.size());
    for (int i = 0; i < n; ++i) {
        if (Horizontal)
            panels[i]->SetBounds(i * Width() / n, 0, Width() / n, Height());
        else
            panels[i]->SetBounds(0, i * Height() / n, Width(), Height() / n);
    }
}

VlmDocking::VlmDocking(ui::Form& mainBar, ui::Panel& left, ui::Panel& bottom)
    : Left(left), Bottom(bottom), mainBar_(mainBar) {}

// Keeps only the pointer, so the form must outlive this object. Register a form once: a second
// entry would make ClientsOf list it twice and upset the tests for a single client.
void VlmDocking::RegisterDockable(ui::Form& form) {
    dockable_.push_back(&form);
}

bool VlmDocking::IsDockable(const ui::Form* form) const {
    return form && std::find(dockable_.begin(), dockable_.end(), form) != dockable_.end();
}

// Includes hidden forms. A null host would select the forms that are docked nowhere.
std::vector<ui::Form*> VlmDocking::ClientsOf(const ui::Control* host) const {
    std::vector<ui::Form*> clients;
    for (auto* f : dockable_)
        if (f->HostDockSite() == host) clients.push_back(f);
    return clients;
}

int VlmDocking::VisibleClientCount(const ui::Control* host) const {
    int n = 0;
    for (auto* f : ClientsOf(host))
        if (f->Visible()) ++n;
    return n;
}

bool VlmDocking::GetSiteInfo(const ui::Form* client) const {
    return IsDockable(client) && DockingOn;
}

// Computes the preview in screen coordinates. A third of the main bar is used because a collapsed
// panel has no extent of its own: with the main bar 300 high and the bottom panel at height 0, the
// preview covers the 100 pixels above the panel's top edge.
bool VlmDocking::DockOver(const ui::Panel& panel, const ui::Form* client, DockRect& rect) const {
    if (!IsDockable(client)) return false;
    // The panel's client origin on the screen: the main bar's position plus the panel's.
    const int ox = mainBar_.Left() + panel.Left(), oy = mainBar_.Top() + panel.Top();
    if (&panel == &Left)
        rect = {ox, oy, ox + mainBar_.Width() / 3, oy + panel.Height()};
    else
        rect = {ox, oy - mainBar_.Height() / 3, ox + panel.Width(), oy + panel.Height()};
    return true;
}

void VlmDocking::DropOnPanel(ui::Panel& panel, ui::Form& client) {
    client.ManualDock(&panel);
    // The form is docked by now and counts itself, so 1 means it is the first and the panel has to
    // be opened.
    if (ClientsOf(&panel).size() == 1) ShowDockPanel(panel, true, nullptr);
}

void VlmDocking::Undock(ui::Form& client) {
    ui::Control* host = client.HostDockSite();
    // Tested before ManualFloat, while the form still counts as a client; 1 means the panel is
    // about to become empty.
    if ((host == &Left || host == &Bottom) && ClientsOf(host).size() == 1)
        ShowDockPanel(*static_cast<ui::Panel*>(host), false, nullptr);
    client.ManualFloat();
}

void VlmDocking::ShowDockPanel(ui::Panel& panel, bool show, ui::Form* client) {
    // A form that is just closing may still count as visible, so the panel stays open only when
    // there is more than one.
    if (!show && VisibleClientCount(&panel) > 1) return;
    // Only the bottom panel changes its size here: a third of the main bar's height, or 0 when
    // closed.
    if (&panel == &Bottom) panel.SetHeight(show ? mainBar_.Height() / 3 : 0);
    if (show && client) client->Show();
}

TTabDockHost* VlmDocking::TabHostOf(const ui::Form& client) const {
    auto* host = client.HostDockSite();
    // The docking site is a page inside the host, so the host is the form around it. For a panel
    // of the main bar the cast gives null.
    return host ? dynamic_cast<TTabDockHost*>(host->ParentForm()) : nullptr;
}

TSideDockHost* VlmDocking::SideHostOf(const ui::Form& client) const {
    auto* host = client.HostDockSite();
    return host ? dynamic_cast<TSideDockHost*>(host->ParentForm()) : nullptr;
}

ui::Form* VlmDocking::HostFormOf(const ui::Form& client) const {
    if (auto* t = TabHostOf(client)) return t;
    return SideHostOf(client);
}

// Joins the captions of the visible forms with blanks. `except` leaves out a form that is closing
// but may still report itself as visible.
void VlmDocking::RetitleSideHost(TSideDockHost& host, const ui::Form* except) const {
    // In the host's order of places.
    std::string caption;
    for (auto& c : host.Components())
        if (auto* place = dynamic_cast<ui::Panel*>(c.get()))
            for (auto* f : ClientsOf(place))
                if (f != except && f->Visible()) caption += (caption.empty() ? "" : " ") + f->Caption();
    host.SetCaption(caption);
}

// Returns the site the dropped form ends up in, or null when docking is off, either form is not
// registered or both are the same. A target on a main bar panel passes the drop on to that panel,
// whatever the position.
ui::Control* VlmDocking::DropOnForm(ui::Form& target, ui::Form& dropped, int x, int y) {
    if (!GetSiteInfo(&dropped) || !IsDockable(&target) || &target == &dropped) return nullptr;
    ui::Control* site = target.HostDockSite();
    if (site == &Left || site == &Bottom) {
        DropOnPanel(*static_cast<ui::Panel*>(site), dropped);
        return site;
    }
    auto& app = ui::application();
    const int w = target.Width(), h = target.Height();
    // The outer fifth on each side docks beside the target and the middle makes tabs: at a width
    // of 500, x below 100 is left, from 400 on is right.
    const bool left = x < w / 5, right = x >= w - w / 5, top = y < h / 5, bottom = y >= h - h / 5;
    // The counter never goes back, so each host made here gets a name of its own.
    const std::string name = "VlmDockHost" + std::to_string(++hosts_);
    if (left || right || top || bottom) {
        auto& host = app.CreateForm<TSideDockHost>(name, left || right);
        // Needed before AddClient, because Layout divides the size of the host among the panels.
        host.SetBounds(target.Left(), target.Top(), w, h);
        // The order of adding is the order of places, so a drop at the left or top edge puts the
        // dropped form first.
        if (left || top) {
            host.AddClient(dropped);
            host.AddClient(target);
        } else {
            host.AddClient(target);
            host.AddClient(dropped);
        }
        // Comes after both AddClient calls, which make the forms visible; hidden forms would be
        // missing from the caption.
        RetitleSideHost(host);
        host.Show();
        return dropped.HostDockSite();
    }
    auto& host = app.CreateForm<TTabDockHost>(name);
    host.SetBounds(target.Left(), target.Top(), w, h);
    host.Pages.SetBounds(0, 0, w, h);
    // The target goes in first, so the dropped form's page is the active one.
    host.AddClient(target);
    host.AddClient(dropped);
    host.Show();
    return dropped.HostDockSite();
}

// A floating form needs nothing, and for a main bar panel ShowDockPanel decides whether it can
// collapse. Forms in a tab host are left as they are.
void VlmDocking::ClientClosed(ui::Form& client) {
    ui::Control* site = client.HostDockSite();
    if (!site) return;
    if (site == &Left || site == &Bottom) {
        ShowDockPanel(*static_cast<ui::Panel*>(site), false, nullptr);
        return;
    }
    if (auto* side = SideHostOf(client)) {
        RetitleSideHost(*side, &client);
        int visible = 0;
        for (auto* f : dockable_)
            if (f != &client && f->Visible() && f->HostDockSite() && f->HostDockSite()->ParentForm() == side)
                ++visible;
        if (visible <= 1) side->Hide();
    }
}
