// Whether a rendered window shows its texts whole: every caption, label, check box and radio button text,
// button, group title, tab, grid cell and combo box item is measured with its widget's own font and
// compared with what the window leaves visible of it (its rectangle clipped by every parent and by the
// form's client area). A text that does not fit is cut on the user's screen. Controls that lie over each
// other hide each other's texts: two controls of one parent that share pixels, and a control of a group
// that reaches over the group's frame line, are reported too. Only tests include this header.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QCoreApplication>
#include <QFontDatabase>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::ui::qt::testing {

// One text that the window does not show whole.
struct CutText {
    std::string where; // the widget's object name (its control's name), or its parent's
    std::string page;  // the name of the tab page it lies on, or ""
    std::string text;
    int need = 0; // pixels the text takes
    int have = 0; // pixels shown of it
    // Set for a control that lies over another one or over its group's frame: what it covers.
    std::string covers;
    std::string line() const {
        if (!covers.empty()) return where + " overlaps " + covers;
        return where + " \"" + text + "\" needs " + std::to_string(need) + " px, shows " +
               std::to_string(have);
    }
};

namespace detail {

// "&Datei" as shown: the accelerator's "&" drawn as an underline, "&&" one "&".
inline QString shownText(QString text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The name of the control a widget belongs to: its own object name or its nearest named parent's.
inline std::string nameOf(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
            return w->objectName().toStdString();
    return {};
}

// A widget the user sees when its window is up: neither it nor a parent is hidden.
inline bool shown(const QWidget* w, const QWidget* window) {
    return w->isVisibleTo(window);
}

// The tab page a widget lies on (its innermost), or "".
inline std::string pageOf(const QWidget* w, const QWidget* window) {
    for (; w && w != window; w = w->parentWidget())
        if (qobject_cast<const QStackedWidget*>(w->parentWidget())) return w->objectName().toStdString();
    return {};
}

// What the window shows of a widget, in the widget's coordinates: its rectangle clipped by every parent
// up to `client` and by `area`, the form's client area. A page of a page control is as large as the page
// control's stack, whichever page is up.
inline QRect visibleRect(const QWidget* w, const QWidget* client, QSize area) {
    const QPoint origin = w->mapTo(client, QPoint(0, 0));
    QRect visible(origin, w->size());
    for (const QWidget* at = w; at && at != client; at = at->parentWidget()) {
        const QWidget* parent = at->parentWidget();
        if (!parent) break;
        visible &= QRect(parent->mapTo(client, QPoint(0, 0)), parent->size());
    }
    visible &= QRect(QPoint(0, 0), area);
    return visible.translated(-origin);
}

inline void check(std::vector<CutText>& out, const QWidget* w, const QWidget* window, const QRect& visible,
                  const QRect& textRect, const QString& text) {
    if (text.trimmed().isEmpty() || visible.contains(textRect)) return;
    const QRect seen = visible & textRect;
    // A text is cut sideways (shows less than its width) or from above or below.
    const bool wide = seen.width() < textRect.width();
    out.push_back({nameOf(w),
                   pageOf(w, window),
                   text.toStdString(),
                   wide ? textRect.width() : textRect.height(),
                   wide ? seen.width() : seen.height(),
                   {}});
}

// A control of the window's own (the renderer names each after its control), not a part that Qt builds.
inline bool named(const QWidget* w) {
    return !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_");
}

// The row of a group box's frame line, in the box's coordinates. A box of the renderer's own says where it
// draws it (the property "frameTop": a radio group draws it through the middle of its caption); any other
// box draws it where the style puts it (the Fusion style below the caption).
inline int frameTop(const QGroupBox* box) {
    if (const QVariant top = box->property("frameTop"); top.isValid()) return top.toInt();
    constexpr int styleMargin = 3; // the Fusion style's space above the line
    if (box->title().isEmpty() && !box->isCheckable()) return styleMargin;
    const int indicator = box->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, box);
    return std::max(indicator, box->fontMetrics().height()) + styleMargin;
}

// What a control paints, in its own coordinates: a check box's or radio button's indicator and text, the
// whole rectangle of anything else.
inline QRect paintedRect(const QWidget* w) {
    auto* box = qobject_cast<const QCheckBox*>(w);
    auto* radio = qobject_cast<const QRadioButton*>(w);
    if (!box && !radio) return w->rect();
    auto* button = static_cast<const QAbstractButton*>(w);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle* style = w->style();
    const QRect indicator = style->subElementRect(
        box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, w);
    const QRect contents =
        style->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, w);
    const QString text = shownText(button->text());
    if (text.trimmed().isEmpty()) return indicator;
    return indicator |
           style->itemTextRect(w->fontMetrics(), contents, Qt::AlignLeft | Qt::AlignVCenter, true, text);
}

// A control that lies on the fixed corner cell of a grid lies there by design (a button in the corner of a
// status grid).
inline bool onCornerCell(const QWidget* w, const QWidget* grid) {
    auto* view = qobject_cast<const QTableView*>(grid);
    if (!view) return false;
    const QRect corner(view->pos(), QSize(view->columnWidth(0) + 2, view->rowHeight(0) + 2));
    return corner.contains(w->geometry());
}

// Controls that lie over each other: two shown controls of one parent that share pixels (the later one
// hides part of the earlier), and a control inside a group box that reaches over the box's frame line.
// `alternate` names the controls that only stand in another's place (shown when the other is hidden).
inline void checkOverlaps(std::vector<CutText>& out, QWidget* window, QWidget* client,
                          const std::function<bool(const QWidget*)>& alternate) {
    auto counts = [&](const QWidget* w) {
        return shown(w, window) && client->isAncestorOf(w) && !(alternate && alternate(w));
    };
    // An empty panel (a dock site with nothing docked) paints nothing that could hide or be hidden.
    auto empty = [&](const QWidget* w) {
        auto* label = qobject_cast<const QLabel*>(w);
        if (!label || !label->text().isEmpty() || !label->pixmap().isNull()) return false;
        for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (shown(child, window)) return false;
        return true;
    };
    for (QWidget* w : client->findChildren<QWidget*>()) {
        if (!counts(w)) continue;
        QWidget* parent = w->parentWidget();
        // The parts of Qt's own widgets (a tab bar's scroll buttons) are laid out by Qt.
        if (!parent || qobject_cast<QAbstractItemView*>(parent) || qobject_cast<QComboBox*>(parent) ||
            qobject_cast<QTabBar*>(parent))
            continue;
        if (auto* group = qobject_cast<QGroupBox*>(parent)) {
            // Inside the frame: below its top line, clear of its sides and bottom.
            const QRect inside = group->rect().adjusted(1, frameTop(group) + 1, -1, -1);
            const QRect painted = paintedRect(w).translated(w->pos());
            auto* button = qobject_cast<QAbstractButton*>(w);
            if (!inside.contains(painted))
                out.push_back({nameOf(w), pageOf(w, window),
                               button ? shownText(button->text()).toStdString() : std::string(), 0, 0,
                               "the frame of " + nameOf(group)});
        }
        if (!named(w) || empty(w)) continue;
        // Each pair once: with the siblings that come after it.
        bool after = false;
        for (QObject* o : parent->children()) {
            if (o == w) {
                after = true;
                continue;
            }
            auto* other = qobject_cast<QWidget*>(o);
            if (!after || !other || !named(other) || !counts(other) || empty(other)) continue;
            if (w->geometry().intersects(other->geometry()) && !onCornerCell(w, other) &&
                !onCornerCell(other, w))
                out.push_back({nameOf(w), pageOf(w, window), {}, 0, 0, nameOf(other)});
        }
    }
}

} // namespace detail

// The texts of the rendered window `window` that are not shown whole. `client` is the widget that holds
// the form's controls and `area` the size of the form's client area on the user's desktop (the window's
// bounds less its frame, title bar and menu bar). Grids are checked with the cells they hold: the first
// `gridRows` rows of each (fixed rows included), each text within its column less the cell's margins.
// Controls that lie over each other are reported as well (`alternate`: see detail::checkOverlaps).
inline std::vector<CutText> CutTexts(QWidget* window, QWidget* client, QSize area, int gridRows = 100,
                                     const std::function<bool(const QWidget*)>& alternate = {}) {
    using detail::check;
    std::vector<CutText> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!detail::shown(w, window) || !client->isAncestorOf(w)) continue;
        // The views that a grid lays over its fixed rows and columns show the grid's own cells.
        if (auto* p = w->parentWidget(); p && qobject_cast<QAbstractItemView*>(p)) continue;
        if (auto* p = w->parentWidget();
            p && p->parentWidget() && qobject_cast<QAbstractItemView*>(p->parentWidget()))
            continue;
        const QRect visible = detail::visibleRect(w, client, area);
        const QFontMetrics fm = w->fontMetrics();
        QStyle* style = w->style();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->pixmap().isNull() || label->text().isEmpty()) continue;
            const QString text = detail::shownText(label->text());
            const int m = label->margin();
            const QRect area2 = label->contentsRect().adjusted(m, m, -m, -m);
            check(out, w, window, visible,
                  style->itemTextRect(fm, area2, static_cast<int>(label->alignment()), true, text), text);
        } else if (auto* box = qobject_cast<QCheckBox*>(w); box || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents = style->subElementRect(
                box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, w);
            const QString text = detail::shownText(button->text());
            check(out, w, window, visible,
                  style->itemTextRect(fm, contents, Qt::AlignLeft | Qt::AlignVCenter, true, text), text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A push button or a tool button that shows its text (a picture alone has none to cut).
            auto* tool = qobject_cast<QToolButton*>(w);
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents = tool ? w->rect().adjusted(3, 3, -3, -3)
                                        : style->subElementRect(QStyle::SE_PushButtonContents, &option, w);
            const QString text = detail::shownText(button->text());
            check(out, w, window, visible, style->itemTextRect(fm, contents, Qt::AlignCenter, true, text),
                  text);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            option.textAlignment = group->alignment();
            const QRect label =
                style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
            const QString text = detail::shownText(group->title());
            const QRect textRect(label.left(), label.top(), fm.horizontalAdvance(text), label.height());
            check(out, w, window, visible, textRect, text);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            const int space = style->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, w);
            // A row of tabs wider than its bar scrolls with the bar's arrow buttons: a tab out of view
            // is reached through them, as a grid's columns are through its scroll bar.
            int rowWidth = 0;
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i)) rowWidth += bar->tabRect(i).width();
            const bool scrolls = rowWidth > bar->width();
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i)) continue;
                const QString text = detail::shownText(bar->tabText(i));
                const QRect tab = bar->tabRect(i);
                // The text needs its width and the tab's own padding; the tab itself must lie on the bar.
                const int need = fm.horizontalAdvance(text) + space;
                if (need > tab.width())
                    out.push_back({detail::nameOf(w),
                                   detail::pageOf(w, window),
                                   text.toStdString(),
                                   need,
                                   tab.width(),
                                   {}});
                else if (!scrolls && !visible.contains(tab))
                    out.push_back({detail::nameOf(w),
                                   detail::pageOf(w, window),
                                   text.toStdString(),
                                   tab.width(),
                                   (visible & tab).width(),
                                   {}});
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Each item shows, when chosen, in the combo's edit field: a line edit's text keeps 2 pixels
            // from each side and a cursor's width, a drop-down list's label 1 pixel on each side.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field =
                style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            const int have =
                combo->lineEdit() ? combo->lineEdit()->contentsRect().width() - 4 - 1 : field.width() - 2;
            const QRect seen = visible & field;
            for (int i = 0; i < combo->count(); ++i) {
                const QString text = combo->itemText(i);
                if (text.trimmed().isEmpty()) continue;
                const int need = fm.horizontalAdvance(text);
                if (need <= have && seen.width() >= field.width()) continue;
                out.push_back({detail::nameOf(w),
                               detail::pageOf(w, window),
                               text.toStdString(),
                               need,
                               std::min(have, seen.width()),
                               {}});
            }
        } else if (auto* view = qobject_cast<QTableView*>(w)) {
            // A cell's text starts 2 pixels from its left edge; the grid line takes the cell's last pixel.
            const int margin = 2 + (view->showGrid() ? 1 : 0);
            auto* model = view->model();
            if (!model) continue;
            const QFontMetrics cellMetrics(view->font());
            const int rows = std::min(model->rowCount(), gridRows);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QString text = model->data(model->index(r, c), Qt::DisplayRole).toString();
                    if (text.trimmed().isEmpty() || view->isColumnHidden(c)) continue;
                    const int need = cellMetrics.horizontalAdvance(text) + margin;
                    const int have = view->columnWidth(c);
                    const int height = view->rowHeight(r);
                    if (need <= have && cellMetrics.height() <= height) continue;
                    out.push_back({detail::nameOf(w) + " cell " + std::to_string(c) + "," + std::to_string(r),
                                   detail::pageOf(w, window),
                                   text.toStdString(),
                                   need <= have ? cellMetrics.height() : need,
                                   need <= have ? height : have,
                                   {}});
                }
        }
    }
    detail::checkOverlaps(out, window, client, alternate);
    return out;
}

// The check over a whole form: each page of each page control is put up in turn, and the controls a form
// hides until a record or command needs them are shown for it, so every text the form can show is
// measured where it lies. The form's own state comes back after each page.
class FormTextFit {
public:
    // One page as checked: the form with the page up (pages null: the form without page controls).
    struct Page {
        Form* form = nullptr;
        QSize area;
        PageControl* pages = nullptr;
        TabSheet* sheet = nullptr;
        std::vector<CutText> cut;
        std::string name() const { return form->Name() + (sheet ? "_" + sheet->Name() : std::string()); }
    };

    // `scratch` is the file the windows are rendered into to lay them out; it goes with the check.
    FormTextFit(Renderer& renderer, std::filesystem::path scratch)
        : renderer_(renderer), scratch_(std::move(scratch)) {}
    ~FormTextFit() {
        std::error_code ignored;
        std::filesystem::remove(scratch_, ignored);
    }
    FormTextFit(const FormTextFit&) = delete;
    FormTextFit& operator=(const FormTextFit&) = delete;

    // Every page of the form, each with the texts it cuts; `area` is the form's client area on the
    // user's desktop.
    std::vector<Page> check(Form& form, QSize area) {
        std::vector<PageControl*> pageControls;
        collect(form, pageControls);
        std::vector<Page> out;
        if (pageControls.empty()) {
            Page page{&form, area, nullptr, nullptr, {}};
            page.cut = cutOf(page);
            out.push_back(std::move(page));
        }
        for (PageControl* pc : pageControls)
            for (TabSheet* sheet : pc->Pages()) {
                Page page{&form, area, pc, sheet, {}};
                page.cut = cutOf(page);
                out.push_back(std::move(page));
            }
        return out;
    }

    // Writes the picture of a page as the check sees it.
    bool grab(const Page& page, const std::filesystem::path& file) {
        Up up(*this, page);
        return renderer_.grabToPng(*page.form, file);
    }

private:
    // The form with a page up and every hidden control shown, for as long as it lives: the page's page
    // control and the pages it lies on are up; other page controls that the form hides stay hidden (they
    // lie in the same place and come with their own pages).
    class Up {
    public:
        Up(FormTextFit& fit, const Page& page) : fit_(fit), page_(page) {
            if (page.pages) {
                for (Control* c = page.sheet; c && c != page.form; c = c->Parent()) {
                    auto* sheet = dynamic_cast<TabSheet*>(c);
                    auto* pc = sheet ? dynamic_cast<PageControl*>(sheet->Owner()) : nullptr;
                    if (!pc) continue;
                    pages_.push_back({pc, pc->ActivePage()});
                    pc->SetActivePage(sheet);
                    show(*pc);
                }
            }
            showAll(*page.form);
            fit_.renderer_.grabToPng(*page.form, fit_.scratch_); // built, shown and laid out
        }
        ~Up() {
            for (auto& [pc, old] : pages_)
                pc->SetActivePage(old);
            for (Control* c : hidden_)
                c->SetVisible(false);
            fit_.renderer_.flush();
        }
        Up(const Up&) = delete;
        Up& operator=(const Up&) = delete;

        // A control that the form keeps hidden and that is up only for the check: it stands in another's
        // place when that one is hidden (an identifier edit for a master file, a page control per node
        // kind), so it may lie where the other lies.
        bool upForCheck(const QWidget* w) const {
            const std::string name = w->objectName().toStdString();
            return std::any_of(hidden_.begin(), hidden_.end(),
                               [&](const Control* c) { return c->Name() == name; });
        }

    private:
        void show(Control& c) {
            if (c.Visible()) return;
            hidden_.push_back(&c);
            c.SetVisible(true);
        }
        void showAll(Component& owner) {
            for (auto& child : owner.Components()) {
                auto* c = dynamic_cast<Control*>(child.get());
                if (!c || dynamic_cast<Form*>(c)) continue;
                if (dynamic_cast<PageControl*>(c) && !c->Visible() && page_.pages) continue;
                if (!dynamic_cast<TabSheet*>(c)) show(*c);
                showAll(*c);
            }
        }
        FormTextFit& fit_;
        const Page& page_;
        std::vector<std::pair<PageControl*, TabSheet*>> pages_; // the pages put up, with the one that was up
        std::vector<Control*> hidden_;
    };

    static void collect(Component& owner, std::vector<PageControl*>& out) {
        for (auto& child : owner.Components()) {
            if (dynamic_cast<Form*>(child.get())) continue;
            if (auto* pc = dynamic_cast<PageControl*>(child.get())) out.push_back(pc);
            collect(*child, out);
        }
    }

    std::vector<CutText> cutOf(const Page& page) {
        Up up(*this, page);
        const std::string name = page.form->Name();
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName().toStdString() == name &&
                w->findChild<QWidget*>(QString::fromStdString(name + "Client"))) {
                window = w;
                break;
            }
        if (!window) return {{name, "", "(no window)", 0, 0, {}}};
        auto* client = window->findChild<QWidget*>(QString::fromStdString(name + "Client"));
        std::vector<CutText> cut =
            CutTexts(window, client, page.area, 100, [&up](const QWidget* w) { return up.upForCheck(w); });
        // Only what lies on the page that is up counts for a page (the others come with their own).
        if (page.sheet)
            std::erase_if(cut,
                          [&](const CutText& c) { return !c.page.empty() && c.page != page.sheet->Name(); });
        return cut;
    }

    Renderer& renderer_;
    std::filesystem::path scratch_;
};

// The desktop's own font in place of the one the layouts were designed for, while it lives: what the
// windows looked like before the renderer chose their font.
class DesktopFont {
public:
    DesktopFont() : saved_(QApplication::font()) {
        QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    }
    ~DesktopFont() { QApplication::setFont(saved_); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont saved_;
};

// Every page of every form the application made, in the language it shows now; `area` gives each form's
// client area on the user's desktop. Forms named in `skip` are left out.
inline std::vector<FormTextFit::Page> CheckAllForms(FormTextFit& fit, const std::function<QSize(Form&)>& area,
                                                    const std::vector<std::string>& skip = {}) {
    std::vector<FormTextFit::Page> out;
    std::vector<Form*> forms;
    for (auto& f : application().Forms())
        forms.push_back(f.get());
    for (Form* form : forms) {
        if (std::find(skip.begin(), skip.end(), form->Name()) != skip.end()) continue;
        for (auto& page : fit.check(*form, area(*form)))
            out.push_back(std::move(page));
    }
    return out;
}

// The cut texts of the pages, one line each, named by form and control (a text that shows on several
// pages once). With TEXTFIT_DUMP naming a file, the lines are also appended there whole (a failed
// expectation prints only the first of them).
inline std::vector<std::string> CutLines(const std::vector<FormTextFit::Page>& pages) {
    std::vector<std::string> out;
    for (const auto& page : pages)
        for (const auto& cut : page.cut) {
            std::string line =
                page.form->Name() + (cut.page.empty() ? "" : "/" + cut.page) + ": " + cut.line();
            if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
        }
    if (const char* dump = std::getenv("TEXTFIT_DUMP")) {
        std::ofstream file(dump, std::ios::app);
        for (const auto& line : out)
            file << line << "\n";
    }
    return out;
}

// The pictures of the `count` pages that cut the most texts in `before` (checked with the desktop's font):
// "<prefix>_<page>_before.png" with the desktop's font and "..._after.png" with the layouts' font.
inline void WriteWorstPages(FormTextFit& fit, std::vector<FormTextFit::Page> before,
                            const std::filesystem::path& folder, const std::string& prefix, int count = 3) {
    std::stable_sort(before.begin(), before.end(),
                     [](const auto& a, const auto& b) { return a.cut.size() > b.cut.size(); });
    if (static_cast<int>(before.size()) > count) before.resize(static_cast<std::size_t>(count));
    std::filesystem::create_directories(folder);
    {
        DesktopFont desktop;
        for (const auto& page : before)
            fit.grab(page, folder / (prefix + "_" + page.name() + "_before.png"));
    }
    for (const auto& page : before)
        fit.grab(page, folder / (prefix + "_" + page.name() + "_after.png"));
}

// Checks every form with the desktop's font, then writes the pictures of the `count` pages that cut the
// most texts, as WriteWorstPages does.
inline void WriteWorstPagesOfAllForms(FormTextFit& fit, const std::function<QSize(Form&)>& area,
                                      const std::filesystem::path& folder, const std::string& prefix,
                                      int count = 3) {
    std::vector<FormTextFit::Page> before;
    {
        DesktopFont desktop;
        before = CheckAllForms(fit, area);
    }
    WriteWorstPages(fit, std::move(before), folder, prefix, count);
}

} // namespace platform::ui::qt::testing
