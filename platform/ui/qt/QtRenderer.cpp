#include "platform/ui/qt/QtRenderer.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"
#include "platform/ui/qt/ItemModels.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::ui::qt {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Qt's widget code cannot carry an exception: every call from Qt into the model (a signal, an event, a
// timer) goes through here, so an error that a handler raises ends at the application's handler
// (Application::HandleException) and the loop goes on. `f` takes the signal's arguments or none.
template <class F> auto guarded(F f) {
    return [f = std::move(f)](auto&&... args) {
        ui::application().Dispatch([&] {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}

// A command of the user (a button, a check box, a menu item): what is typed into a cell editor that is still
// open is stored first (Application::CommitEdits), as Return stores it, so that the command reads what the
// cells show; a picture button takes no focus from the editor, which would store it. A text the model
// refuses stops the command.
template <class F> auto command(F f) {
    return guarded([f = std::move(f)] {
        if (ui::application().CommitEdits()) f();
    });
}

// While the application object connects to its display. The toolkit aborts the program when its platform
// cannot start (DISPLAY names an X server that is not there); instead the program ends with status 1 and
// one line that names what the toolkit reported. The toolkit's messages of a start that succeeds are
// passed on once it has.
class PlatformStartGuard {
protected:
    explicit PlatformStartGuard(char** argv) {
        program() =
            argv && argv[0] ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString() : "";
        previous_ = qInstallMessageHandler(&hold);
    }
    void EndPlatformStart() {
        qInstallMessageHandler(previous_);
        for (const auto& m : held()) {
            const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
            qt_message_output(m.type, context, m.text);
        }
        held().clear();
    }

private:
    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };
    static std::string& program() {
        static std::string name;
        return name;
    }
    static std::vector<Held>& held() {
        static std::vector<Held> messages;
        return messages;
    }
    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtFatalMsg) {
            held().push_back({type, context.category ? context.category : "", text});
            return;
        }
        const std::string why =
            held().empty() ? "the platform plugin cannot start" : held().front().text.toStdString();
        std::fprintf(stderr,
                     "%s: needs a display for its windows (%s): start it in a desktop session, or without "
                     "windows with QT_QPA_PLATFORM=offscreen\n",
                     program().c_str(), why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    QtMessageHandler previous_ = nullptr;
};

// A QApplication whose event delivery is the last line of the boundary: an error that escaped a handler
// not wrapped by `guarded` still ends at the application's handler instead of ending the program.
class GuardedApplication : private PlatformStartGuard, public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : PlatformStartGuard(argv), QApplication(argc, argv) {
        EndPlatformStart();
    }
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ui::application().HandleException(std::current_exception());
            return false;
        }
    }
};

// The forms were laid out in pixels for an 8-point sans font at 96 dpi, 11 pixels high. A sans font of the
// same metrics at that pixel size keeps every caption within the bounds its layout gives it, whatever
// font the desktop prefers; the fixed-pitch font of the dumps is the matching one of the same family.
constexpr int UiFontPixels = 11;
QFont uiFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(UiFontPixels);
    return font;
}
QFont fixedFont() {
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(UiFontPixels);
    return font;
}

// Qt's Fusion style with the tab padding of the Windows page control (the text and 6 pixels on each side),
// so that the rows of tabs the forms were laid out for fit their page controls.
class LayoutStyle : public QProxyStyle {
public:
    LayoutStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QColor fromColorRef(long c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The Windows key code of a Qt key; 0 for keys the programs never look at. Letters and digits have the
// same codes on both; punctuation gets the Windows codes of its keys (a '.' must never read as Delete).
std::uint16_t virtualKey(int qtKey) {
    static const std::map<int, std::uint16_t> keys = {
        {Qt::Key_Delete, VK_DELETE},  {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Alt, VK_MENU},       {Qt::Key_Space, VK_SPACE},   {Qt::Key_PageUp, VK_PRIOR},
        {Qt::Key_PageDown, VK_NEXT},  {Qt::Key_End, VK_END},       {Qt::Key_Home, VK_HOME},
        {Qt::Key_Left, VK_LEFT},      {Qt::Key_Up, VK_UP},         {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},      {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Menu, VK_APPS},
        {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Plus, 0xBB},        {Qt::Key_Comma, 0xBC},
        {Qt::Key_Minus, 0xBD},        {Qt::Key_Period, 0xBE},      {Qt::Key_Slash, 0xBF},
        {Qt::Key_NumberSign, 0xBF},   {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},
        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},  {Qt::Key_Less, 0xE2},
    };
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
    auto it = keys.find(qtKey);
    if (it != keys.end()) return it->second;
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<std::uint16_t>(qtKey);
    return 0;
}

unsigned shiftState(Qt::KeyboardModifiers m) {
    unsigned s = ShiftNone;
    if (m & Qt::ShiftModifier) s |= ShiftShift;
    if (m & Qt::AltModifier) s |= ShiftAlt;
    if (m & Qt::ControlModifier) s |= ShiftCtrl;
    return s;
}

// "Text|*.kpj|Other|*.x" as Qt writes filters: "Text (*.kpj);;Other (*.x)".
QString qtFilter(const std::string& filter) {
    QStringList parts = qs(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i].trimmed() + " (" + parts[i + 1].replace(';', ' ') + ")";
    return out.join(";;");
}

// The title-bar boxes and the kind of window a form's border asks for.
Qt::WindowFlags windowFlagsOf(const Form& form) {
    Qt::WindowFlags flags = Qt::Window;
    if (form.Border == BorderStyle::ToolWindow) flags = Qt::Tool;
    if (form.Border == BorderStyle::Dialog) flags = Qt::Dialog;
    const unsigned all = biSystemMenu | biMinimize | biMaximize;
    if ((form.BorderIcons & all) != all && form.Border != BorderStyle::Dialog) {
        // Only the boxes the form names: a window without the system menu has no close box.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (form.BorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (form.BorderIcons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
        if (form.BorderIcons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (form.StayOnTop) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// The frame around a window's client area as the window system reports it (none before it is shown).
QMargins frameMarginsOf(QWidget* w) {
    if (!w->isWindow() || !w->windowHandle() || !w->isVisible()) return {};
    return w->windowHandle()->frameMargins();
}

// A picture or label the user can click (the Windows image control has a click event).
class ClickLabel : public QLabel {
public:
    ClickLabel(QWidget* parent, Control& control) : QLabel(parent), control_(control) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        command([this] { control_.Click(); })();
    }

private:
    Control& control_;
};

// The bar of a splitter: dragging it vertically asks the model to move the boundary.
class SplitterBar : public QFrame {
public:
    SplitterBar(QWidget* parent, Splitter& splitter) : QFrame(parent), splitter_(splitter) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setCursor(Qt::SplitVCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        startY_ = e->globalPosition().toPoint().y();
        startHeight_ = splitter_.Above ? splitter_.Above->Height() : 0;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const int height = startHeight_ + e->globalPosition().toPoint().y() - startY_;
        guarded([this, height] { splitter_.UserMoveTo(height); })();
    }

private:
    Splitter& splitter_;
    int startY_ = 0, startHeight_ = 0;
};

// The caption of a label or a panel: "&X" marks its accelerator and shows X underlined, "&&" shows one "&",
// as the Windows controls draw captions. Qt's label does this only for a label with a buddy and shows the
// "&" otherwise, so without one the text is drawn here with the mnemonic shown and no shortcut taken.
class CaptionLabel : public QLabel {
public:
    explicit CaptionLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (buddy() || !text().contains(u'&')) return QLabel::paintEvent(e);
        QPainter painter(this);
        drawFrame(&painter);
        QStyleOption option;
        option.initFrom(this);
        int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextShowMnemonic;
        if (wordWrap()) flags |= Qt::TextWordWrap;
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) flags |= Qt::TextHideMnemonic;
        // The text's place as Qt's label computes it: inside the margin, indented from a frame.
        const int m = margin();
        QRect area = contentsRect().adjusted(m, m, -m, -m);
        int indentation = indent();
        if (indentation < 0 && frameWidth()) indentation = fontMetrics().horizontalAdvance(u'x') / 2 - m;
        if (indentation > 0) {
            if (flags & Qt::AlignLeft) area.setLeft(area.left() + indentation);
            if (flags & Qt::AlignRight) area.setRight(area.right() - indentation);
            if (flags & Qt::AlignTop) area.setTop(area.top() + indentation);
            if (flags & Qt::AlignBottom) area.setBottom(area.bottom() - indentation);
        }
        style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), text(), foregroundRole());
    }
};

// A radio group: its buttons lie within its own bounds, in its columns, below its caption, each row an
// equal share of the height the caption leaves, as the Windows radio group arranges them. No layout of
// Qt's: a layout would ask for the buttons' preferred sizes plus its margins and squeeze them when the
// group is as small as the forms make it. Its frame is drawn as the Windows group draws it, the top line
// through the middle of the caption: the style's frame has its top line below the caption, right through
// the first row of buttons. The property "frameTop" tells where the line runs.
class RadioBox : public QGroupBox {
public:
    explicit RadioBox(QWidget* parent) : QGroupBox(parent) { setProperty("frameTop", frameTop()); }
    void setColumns(int columns) {
        columns_ = std::max(1, columns);
        arrange();
    }
    void arrange() {
        const auto buttons = findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        if (buttons.isEmpty()) return;
        const int count = static_cast<int>(buttons.size());
        const int perColumn = (count + columns_ - 1) / columns_;
        const int lineHeight = fontMetrics().height();
        const int buttonWidth = std::max(1, (width() - 10) / columns_);
        const int free = height() - lineHeight - 5;
        const int buttonHeight = std::max(1, free / perColumn);
        const int topMargin = lineHeight + 1 + (free % perColumn) / 2;
        for (int i = 0; i < count; ++i)
            buttons[i]->setGeometry((i / perColumn) * buttonWidth + 8,
                                    (i % perColumn) * buttonHeight + topMargin, buttonWidth, buttonHeight);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QGroupBox::resizeEvent(e);
        arrange();
    }
    void changeEvent(QEvent* e) override {
        QGroupBox::changeEvent(e);
        if (e->type() == QEvent::FontChange) { // the caption's height moved the rows and the line
            setProperty("frameTop", frameTop());
            arrange();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, frameTop(), -1, -1));
        if (title().isEmpty()) return;
        // The caption on the window's colour, over the line, 8 pixels from the left edge.
        const QRect caption(6, 0, std::min(width() - 12, fontMetrics().horizontalAdvance(shownTitle()) + 4),
                            fontMetrics().height());
        painter.fillRect(caption, palette().color(QPalette::Window));
        style()->drawItemText(&painter, caption.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::TextShowMnemonic,
                              palette(), isEnabled(), title(), QPalette::WindowText);
    }

private:
    int frameTop() const { return fontMetrics().height() / 2; }
    QString shownTitle() const {
        QString out;
        const QString text = title();
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && i + 1 < text.size()) ++i;
            out += text[i];
        }
        return out;
    }
    int columns_ = 1;
};

// A grid cell as the Windows grid draws it: the text 2 pixels from the cell's left edge, vertically
// centred and clipped at the cell's right edge (the grid line takes the last pixel), never shortened with
// an ellipsis. The column widths of the forms were chosen for that; Qt's own margins would cut texts
// that the columns were made to hold.
class GridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int TextLeft = 2;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        if (text.isEmpty()) return;
        const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (item.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        painter->save();
        painter->setClipRect(item.rect);
        painter->setFont(item.font);
        painter->setPen(item.palette.color(
            group, item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(item.rect.adjusted(TextLeft, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

// The view of a string grid: its fixed rows and columns stay in view while the other cells scroll. Views
// of the same model over the fixed rows, the fixed columns and their corner lie on the grid's viewport;
// the fixed rows' view scrolls only sideways with the grid, the fixed columns' view only up and down.
// Scrolled to row v, the grid's own viewport shows rows v to v + FixedRows - 1 under the fixed rows, so the
// first row seen below them is v + FixedRows, the grid's top row (columns alike).
class GridView : public QTableView {
public:
    explicit GridView(QWidget* parent) : QTableView(parent) {
        setItemDelegate(new GridCellDelegate(this));
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
        QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
        QObject::connect(horizontalHeader(), &QHeaderView::sectionResized, this,
                         [this](int col, int, int width) {
                             for (QTableView* o : {top_, left_, corner_})
                                 if (o) o->setColumnWidth(col, width);
                             placeOverlays();
                         });
    }
    // The fixed views and every connection to this view go before the parts that could still signal.
    ~GridView() override {
        for (QObject* sender :
             {static_cast<QObject*>(verticalScrollBar()), static_cast<QObject*>(horizontalScrollBar()),
              static_cast<QObject*>(horizontalHeader())})
            QObject::disconnect(sender, nullptr, this, nullptr);
        delete std::exchange(corner_, nullptr);
        delete std::exchange(left_, nullptr);
        delete std::exchange(top_, nullptr);
    }
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;

    void setFixed(int rows, int cols) {
        if (rows == fixedRows_ && cols == fixedCols_) return;
        fixedRows_ = std::max(rows, 0);
        fixedCols_ = std::max(cols, 0);
        overlay(top_, fixedRows_ > 0);
        overlay(left_, fixedCols_ > 0);
        overlay(corner_, fixedRows_ > 0 && fixedCols_ > 0);
        placeOverlays();
    }
    // The cell under a point of the screen, in a fixed view where one lies there.
    QModelIndex cellAt(const QPoint& global) const {
        for (const QTableView* v : std::initializer_list<const QTableView*>{corner_, top_, left_, this})
            if (v && v->isVisible()) {
                const QPoint at = v->viewport()->mapFromGlobal(global);
                if (v->viewport()->rect().contains(at)) return v->indexAt(at);
            }
        return {};
    }
    // The text typed into the cell editor that is open is stored as Return stores it, and the editor
    // closes. False when the model refused the text (its handler said why; the cell shows its text again).
    bool commitOpenEditor() {
        if (state() != EditingState) return true;
        const QModelIndex index = currentIndex();
        QWidget* editor = index.isValid() ? indexWidget(index) : nullptr;
        if (!editor) return true;
        const QByteArray property = editor->metaObject()->userProperty().name();
        const QVariant typed = editor->property(property.constData());
        // Closed first: a box that the model shows while it takes the text takes the focus from the editor,
        // which would store the text a second time.
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return model()->setData(index, typed, Qt::EditRole);
    }
    // A scrollable cell that would come to lie under the fixed rows or columns comes out beside them.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QTableView::scrollTo(index, hint);
        if (!index.isValid()) return;
        if (index.row() >= fixedRows_ && index.row() < verticalScrollBar()->value() + fixedRows_)
            verticalScrollBar()->setValue(index.row() - fixedRows_);
        if (horizontalScrollMode() == ScrollPerItem && index.column() >= fixedCols_ &&
            index.column() < horizontalScrollBar()->value() + fixedCols_)
            horizontalScrollBar()->setValue(index.column() - fixedCols_);
    }

protected:
    void updateGeometries() override {
        QTableView::updateGeometries();
        placeOverlays();
    }
    // The wheel over a fixed view scrolls the grid.
    bool eventFilter(QObject* watched, QEvent* e) override {
        const bool fixedView = (top_ && watched == top_->viewport()) ||
                               (left_ && watched == left_->viewport()) ||
                               (corner_ && watched == corner_->viewport());
        if (e->type() == QEvent::Wheel && fixedView) {
            QCoreApplication::sendEvent(viewport(), e);
            return true;
        }
        return QTableView::eventFilter(watched, e);
    }

private:
    void overlay(QTableView*& view, bool wanted) {
        if (!wanted) {
            delete view;
            view = nullptr;
            return;
        }
        if (view) return;
        view = new QTableView(this);
        view->setModel(model());
        // A delegate of its own: a delegate tells every view it serves of each editor it commits and
        // closes, and the grid's editors are no editors of this view.
        view->setItemDelegate(new GridCellDelegate(view));
        view->setFocusPolicy(Qt::NoFocus);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->horizontalHeader()->setMinimumSectionSize(1);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->setSelectionMode(NoSelection);
        view->setEditTriggers(NoEditTriggers);
        view->setAutoScroll(false);
        view->setTextElideMode(textElideMode());
        view->setVerticalScrollMode(ScrollPerItem);
        view->setHorizontalScrollMode(horizontalScrollMode());
        for (int c = 0; c < model()->columnCount(); ++c)
            view->setColumnWidth(c, columnWidth(c));
        view->viewport()->installEventFilter(this);
        // A click or double-click on a fixed cell is the grid's (the grid selects no fixed cell).
        QObject::connect(view, &QTableView::clicked, this, &QTableView::clicked);
        QObject::connect(view, &QTableView::doubleClicked, this, &QTableView::doubleClicked);
        // A range set once the view knows its rows puts it back where the grid is.
        QObject::connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                         [this] { followScroll(); });
        QObject::connect(view->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                         [this] { followScroll(); });
        view->show();
    }
    void placeOverlays() {
        if (!top_ && !left_) return;
        const QRect area = viewport()->geometry();
        int height = 0, width = 0;
        for (int r = 0; r < std::min(fixedRows_, model()->rowCount()); ++r)
            height += rowHeight(r);
        for (int c = 0; c < std::min(fixedCols_, model()->columnCount()); ++c)
            width += columnWidth(c);
        height = std::min(height, area.height());
        width = std::min(width, area.width());
        const int rowSize = verticalHeader()->defaultSectionSize();
        for (QTableView* o : {top_, left_, corner_})
            if (o && o->verticalHeader()->defaultSectionSize() != rowSize)
                o->verticalHeader()->setDefaultSectionSize(rowSize);
        if (top_) top_->setGeometry(area.x(), area.y(), area.width(), height);
        if (left_) left_->setGeometry(area.x(), area.y(), width, area.height());
        if (corner_) {
            corner_->setGeometry(area.x(), area.y(), width, height);
            corner_->raise();
        }
        followScroll();
    }
    void followScroll() {
        if (top_) {
            top_->verticalScrollBar()->setValue(0);
            top_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
        }
        if (left_) {
            left_->horizontalScrollBar()->setValue(0);
            left_->verticalScrollBar()->setValue(verticalScrollBar()->value());
        }
        if (corner_) {
            corner_->verticalScrollBar()->setValue(0);
            corner_->horizontalScrollBar()->setValue(0);
        }
    }

    int fixedRows_ = 0, fixedCols_ = 0;
    QTableView* top_ = nullptr;    // the fixed rows
    QTableView* left_ = nullptr;   // the fixed columns
    QTableView* corner_ = nullptr; // where they meet
};

// A scroll box: its controls lie in an area as large as the box's view, or larger where they reach
// further, and the box shows scroll bars for the rest. A control out of view that takes the focus scrolls
// into view.
class ScrollBoxArea : public QScrollArea {
public:
    explicit ScrollBoxArea(QWidget* parent) : QScrollArea(parent) {
        auto* contents = new Contents(this);
        contents->setObjectName("contents");
        setWidget(contents);
        setFocusPolicy(Qt::NoFocus);    // Tab goes to its controls, not to the box
        setFrameShape(QFrame::NoFrame); // its controls fill it to its edges
        // Focus reaches a control in many ways (Tab, a click, the program): each shows it whole.
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!now || !widget()->isAncestorOf(now)) return;
            while (now->parentWidget() != widget())
                now = now->parentWidget();
            const QRect at = now->geometry(); // whole, where Qt's own would show only a text cursor
            ensureVisible(at.x() + at.width() / 2, at.y() + at.height() / 2, (at.width() + 1) / 2,
                          (at.height() + 1) / 2);
        });
    }
    // Makes the area as large as the view and the controls that are shown need.
    void fit() {
        QWidget* contents = widget();
        const QRect used = contents->childrenRect();
        const QSize size(std::max(viewport()->width(), used.right() + 1),
                         std::max(viewport()->height(), used.bottom() + 1));
        if (contents->size() != size) contents->resize(size);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        fit();
    }

private:
    // Follows its controls: one that is added, moved, sized, shown or hidden fits the area anew.
    class Contents : public QWidget {
    public:
        explicit Contents(ScrollBoxArea* area) : area_(area) {}

    protected:
        bool event(QEvent* e) override {
            if (e->type() == QEvent::ChildAdded)
                static_cast<QChildEvent*>(e)->child()->installEventFilter(this);
            return QWidget::event(e);
        }
        bool eventFilter(QObject* watched, QEvent* e) override {
            const auto type = e->type();
            if (watched->parent() == this && (type == QEvent::Move || type == QEvent::Resize ||
                                              type == QEvent::Show || type == QEvent::Hide))
                area_->fit();
            return false;
        }

    private:
        ScrollBoxArea* area_;
    };
};

// The widget a control's own controls lie in: a scroll box's scrolling area, else the control's widget.
QWidget* hostOf(QWidget* w) {
    if (auto* box = dynamic_cast<ScrollBoxArea*>(w)) return box->widget();
    return w;
}

// The window of one form: an optional menu bar over a client area in which controls sit at their
// positions. The form's Left, Top, Width and Height are those of the window frame, as on Windows; the
// client area is what the frame leaves. The model decides about closing; keys reach it through the
// renderer's input router.
class FormWindow : public QWidget {
public:
    explicit FormWindow(Form& form) : form_(form) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        menuBar = new QMenuBar(this);
        layout->addWidget(menuBar);
        client = new QWidget(this);
        client->setObjectName(qs(form.Name() + "Client"));
        client->setAutoFillBackground(true);
        layout->addWidget(client, 1);
        menuBar->setVisible(false);
    }
    QMenuBar* menuBar;
    QWidget* client;
    bool syncing = false;
    QMargins frame;                // the frame margins the client size was last computed with
    MainMenu* shownMenu = nullptr; // the menu whose items the menu bar holds
    Qt::WindowFlags flags;         // as last asked for (Qt adds hints of its own to what it reports)
    bool aboveOwner = false;       // opened from a window that stays on top: it stays on top too
    QPointer<QWidget> aboveOf;     // that window, while it is shown
    // The flags the form asks for, on top as well while its owner stays on top.
    Qt::WindowFlags flagsFor(const Form& f) const {
        return windowFlagsOf(f) | (aboveOwner ? Qt::WindowStaysOnTopHint : Qt::WindowFlags());
    }
    void setFlags(Qt::WindowFlags f) {
        flags = f;
        setWindowFlags(f);
    }
    Form& form() { return form_; }

    // The client areas the renderer asked for last. The window system answers each request, some only
    // after a later one (a window shown again, then framed): such an answer is not the user's move or size.
    void asked(const QRect& client) {
        if (!requested.empty() && requested.back() == client) return;
        requested.push_back(client);
        if (requested.size() > 4) requested.erase(requested.begin());
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The close box or the window manager: the form's close query decides; a disabled window stays.
        e->ignore();
        guarded([this] { form_.UserClose(); })();
    }
    // The user moved or sized the window: the form's bounds follow. Only once the window is framed as
    // the renderer last placed it, and not for an answer to one of the renderer's own requests. While the
    // window manager frames a window, the window system can report the client area at the screen's
    // corner, the frame off the screen: no move of the user's puts it there.
    bool settled(QEvent* e) {
        return !syncing && isWindow() && isVisible() && e->spontaneous() && frameMarginsOf(this) == frame;
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        const QPoint client = geometry().topLeft();
        const bool asked = std::any_of(requested.begin(), requested.end(),
                                       [&](const QRect& r) { return r.topLeft() == client; });
        const bool framing = !frame.isNull() && client.isNull();
        if (settled(e) && !asked && !framing)
            guarded([this] { form_.SetBounds(x(), y(), form_.Width(), form_.Height()); })();
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const bool asked = std::any_of(requested.begin(), requested.end(),
                                       [&](const QRect& r) { return r.size() == size(); });
        if (!settled(e) || asked) return;
        guarded([this] {
            form_.SetBounds(form_.Left(), form_.Top(), width() + frame.left() + frame.right(),
                            height() + frame.top() + frame.bottom());
        })();
    }

private:
    Form& form_;
    std::vector<QRect> requested;
};

// While the program shows the hourglass, a box or dialog that asks the user shows the arrow: the program
// waits for the user there, as the system's own dialogs show it over a busy program.
class ArrowWhileAsking {
public:
    ArrowWhileAsking() : pushed_(QGuiApplication::overrideCursor() != nullptr) {
        if (pushed_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking() {
        if (pushed_) QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool pushed_;
};

// The window the user last clicked or typed into (pop-up menus aside): the one whose handler runs.
QPointer<QWidget> lastInputWindow;

// The window a box or dialog belongs to: the window of the user's last input while it is up (the form
// whose handler asks, or a box over it), else the active window, else none. A dialog with an owner opens
// centred on it and the window manager keeps it above it; over a window that stays on top it stays on top
// too, so it never opens beneath its owner.
QWidget* dialogOwner() {
    if (lastInputWindow && lastInputWindow->isVisible()) return lastInputWindow;
    QWidget* w = QApplication::activeWindow();
    return w && w->isVisible() ? w : nullptr;
}

bool staysOnTop(const QWidget* w) {
    for (; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->windowFlags() & Qt::WindowStaysOnTopHint) return true;
    return false;
}

void keepAboveOwner(QWidget& dialog, QWidget* owner) {
    if (staysOnTop(owner)) dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// The stay-on-top window of the program that came up or took the user's input last: the window manager
// stacks it over the program's other stay-on-top windows.
QPointer<QWidget> lastOnTopWindow;

bool isShownOnTop(const QWidget* w) {
    return w && w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup &&
           w->windowType() != Qt::ToolTip && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The window manager's topmost stay-on-top window of the program, or none while none is shown.
QWidget* topmostOnTopWindow() {
    if (isShownOnTop(lastOnTopWindow)) return lastOnTopWindow;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isShownOnTop(w)) return w;
    return nullptr;
}

// The window a box or dialog of the program opens over. While one of the program's stay-on-top windows is
// shown, a box over any other window (or over none: a timer's, or the next of a row of boxes once the
// window manager has moved the focus away) would open beneath it, and the program would seem to hang:
// such a box opens over the topmost stay-on-top window and stays on top with it.
QWidget* boxOwner() {
    QWidget* owner = dialogOwner();
    if (staysOnTop(owner)) return owner;
    if (QWidget* onTop = topmostOnTopWindow()) return onTop;
    return owner;
}

// Answering a box is input for the window it belongs to: when the box goes, the window of the user's last
// input is its owner again, so the next box of the same handler opens over that window too.
class AnswerGoesToOwner {
public:
    AnswerGoesToOwner(QWidget& dialog, QWidget* owner) : dialog_(&dialog), owner_(owner) {}
    ~AnswerGoesToOwner() {
        if (!lastInputWindow || lastInputWindow == dialog_) lastInputWindow = owner_;
    }
    AnswerGoesToOwner(const AnswerGoesToOwner&) = delete;
    AnswerGoesToOwner& operator=(const AnswerGoesToOwner&) = delete;

private:
    QPointer<QWidget> dialog_, owner_;
};

class QtMessageBoxes : public MessageBoxService {
public:
    int show(const BoxRequest& r) override {
        // Where the environment asks for it (SUITE_LOG_BOXES, as the desktop tests set it), every box is
        // also written to standard error, caption and text: a box that holds a program up where nobody
        // reads the screen is named in the program's output.
        if (const char* log = std::getenv("SUITE_LOG_BOXES"); log && *log) {
            std::fprintf(stderr, "%s: box \"%s\": %s\n",
                         QCoreApplication::applicationName().toUtf8().constData(), r.caption.c_str(),
                         r.text.c_str());
            std::fflush(stderr);
        }
        const NestedLoop nested;
        QWidget* owner = boxOwner();
        QMessageBox box(owner);
        keepAboveOwner(box, owner);
        const AnswerGoesToOwner answered(box, owner);
        box.setWindowTitle(qs(r.caption));
        box.setText(qs(r.text));
        switch (r.kind) {
        case BoxKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case BoxKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case BoxKind::Question:
            box.setIcon(QMessageBox::Question);
            break;
        default:
            box.setIcon(QMessageBox::Information);
        }
        switch (r.buttons) {
        case BoxButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case BoxButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case BoxButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case BoxButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        const ArrowWhileAsking arrow;
        switch (box.exec()) {
        case QMessageBox::Ok:
            return IdOk;
        case QMessageBox::Yes:
            return IdYes;
        case QMessageBox::No:
            return IdNo;
        case QMessageBox::Cancel:
            return IdCancel;
        default:
            return r.buttons == BoxButtons::YesNo ? IdNo : IdCancel;
        }
    }
};

// The file dialog's sizes and dates in the program's language: Qt's file model writes them in the
// desktop's locale, which a language switch of the program does not change.
class InProgramLocale : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3)) {
            const QFileInfo info(
                QIdentityProxyModel::data(index.siblingAtColumn(0), QFileSystemModel::FilePathRole)
                    .toString());
            if (index.column() == 3) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
            if (info.isFile()) return QLocale().formattedDataSize(info.size());
        }
        return QIdentityProxyModel::data(index, role);
    }
};

class QtFileDialogs : public FileDialogService {
protected:
    std::optional<std::string> choose(const FileDialogRequest& r) override {
        const NestedLoop nested;
        QWidget* owner = boxOwner();
        QFileDialog dialog(owner, qs(FileDialogTitle(r)), qs(r.initialDir), qtFilter(r.filter));
        keepAboveOwner(dialog, owner);
        const AnswerGoesToOwner answered(dialog, owner);
        dialog.setObjectName("FileDialog");
        auto* inLanguage = new InProgramLocale(&dialog);
        dialog.setProxyModel(inLanguage);
        dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The filter names read as the program gives them (Qt would append the patterns a second time),
        // and the service asks before a file is replaced, in every program alike (Application.h).
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // The open dialog of the system lets the user name a file that does not exist yet (a new project).
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(qs(r.defaultExt));
        if (!r.fileName.empty()) dialog.selectFile(qs(r.fileName));
        const ArrowWhileAsking arrow;
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    }
};

// There is no viewer for the system's help files: a local HTML file of the same name is opened when one
// exists, else a small window names the help file and the context number.
class QtHelp : public HelpService {
public:
    void showContext(const std::string& helpFile, int context) override {
        std::filesystem::path html = helpFile;
        html.replace_extension(".html");
        if (!helpFile.empty() && std::filesystem::exists(html)) {
            QUrl url = QUrl::fromLocalFile(qs(html.string()));
            url.setFragment(QString::number(context));
            QDesktopServices::openUrl(url);
            return;
        }
        QWidget* owner = boxOwner();
        auto* box =
            new QMessageBox(QMessageBox::Information, qs(std::filesystem::path(helpFile).filename().string()),
                            QString("%1\n#%2").arg(qs(helpFile)).arg(context), QMessageBox::Ok, owner);
        keepAboveOwner(*box, owner);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName("HelpWindow");
        box->show();
    }
};

class QtFontDialog : public FontDialogService {
public:
    std::optional<FontRequest> run(const FontRequest& r) override {
        QFont font(qs(r.name), r.size > 0 ? r.size : -1);
        font.setBold(r.style & fsBold);
        font.setItalic(r.style & fsItalic);
        font.setUnderline(r.style & fsUnderline);
        font.setStrikeOut(r.style & fsStrikeOut);
        const NestedLoop nested;
        QWidget* owner = boxOwner();
        QFontDialog dialog(font, owner);
        keepAboveOwner(dialog, owner);
        const AnswerGoesToOwner answered(dialog, owner);
        dialog.setObjectName("FontDialog");
        const ArrowWhileAsking arrow;
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QFont chosen = dialog.selectedFont();
        FontRequest out;
        out.name = chosen.family().toStdString();
        out.size = chosen.pointSize() > 0 ? chosen.pointSize() : r.size;
        out.style = (chosen.bold() ? fsBold : 0u) | (chosen.italic() ? fsItalic : 0u) |
                    (chosen.underline() ? fsUnderline : 0u) | (chosen.strikeOut() ? fsStrikeOut : 0u);
        return out;
    }
};

class QtPrintDialog : public PrintDialogService {
public:
    std::optional<PrintRequest> run(const PrintRequest& r) override {
        QPrinter printer;
        printer.setCopyCount(r.copies);
        if (!r.printer.empty()) printer.setPrinterName(qs(r.printer));
        if (!r.outputFile.empty()) printer.setOutputFileName(qs(r.outputFile));
        const NestedLoop nested;
        QWidget* owner = boxOwner();
        QPrintDialog dialog(&printer, owner);
        keepAboveOwner(dialog, owner);
        const AnswerGoesToOwner answered(dialog, owner);
        const ArrowWhileAsking arrow;
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        PrintRequest chosen{printer.copyCount(), {}, {}};
        if (printer.outputFormat() == QPrinter::PdfFormat)
            chosen.outputFile = printer.outputFileName().toStdString();
        else
            chosen.printer = printer.printerName().toStdString();
        return chosen;
    }
};

} // namespace

std::unique_ptr<FileDialogService> MakeFileDialogs() {
    return std::make_unique<QtFileDialogs>();
}

std::unique_ptr<MessageBoxService> MakeMessageBoxes() {
    return std::make_unique<QtMessageBoxes>();
}

struct Renderer::Impl {
    int& argc;
    GuardedApplication app;
    QTimer pump;
    std::map<Component*, QWidget*> widgets; // every rendered control and form (its FormWindow)
    std::map<QWidget*, Control*> controls;  // the way back, for focus changes
    std::set<Component*> dirty;             // model objects changed since the last flush
    bool flushQueued = false;
    QTranslator qtTranslator; // Qt's own texts in the program's language, while installed
    bool translatorInstalled = false;
    bool waitCursorShown = false;    // the screen shows the hourglass: our override cursor is on Qt's stack
    QMargins lastFrame;              // the frame margins of the window shown last, for windows not yet shown
    TreeNode* refusedNode = nullptr; // a node whose selection the tree's OnChanging just refused
    // Widgets and actions go while a handler may still run inside them (a menu command that opens a
    // box): they wait here, hidden and nameless, until the top-level loop deletes them.
    int nestedLoops = 0; // boxes, dialogs, modal forms and repaints running their own loop now
    std::vector<QPointer<QObject>> retired;
    std::map<MenuItem*, QAction*> menuActions; // the action of each main-menu item (a submenu's own)

    Impl(int& c, char** v) : argc(c), app(c, v), router(*this) {
        // One look on every desktop: the style whose margins the layouts were checked against, and the
        // font they were designed for (a per-class font of the desktop's theme goes with it).
        QApplication::setStyle(new LayoutStyle);
        QApplication::setFont(uiFont());
        // The program ends when its main form closes (the model's Terminate), never on its own because
        // the last visible window went: a box without an owner, answered from the loop while none of the
        // program's windows is shown, would otherwise end the loop with status 0 without a word.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Every key and context-menu request of a rendered window reaches the model first, through the same
    // user-level calls that the headless tests make; what the model leaves goes on to the widget.
    class InputRouter : public QObject {
    public:
        explicit InputRouter(Impl& impl) : impl_(impl) {}

    protected:
        bool eventFilter(QObject* obj, QEvent* e) override {
            const auto type = e->type();
            if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
                if (auto* w = qobject_cast<QWidget*>(obj); w && w->window()->windowType() != Qt::Popup)
                    lastInputWindow = w->window();
            // The window manager raises a stay-on-top window that comes up or is activated (clicked) over
            // the others of its layer.
            if (type == QEvent::Show || type == QEvent::WindowActivate || type == QEvent::MouseButtonPress)
                if (auto* w = qobject_cast<QWidget*>(obj); w && isShownOnTop(w->window()))
                    lastOnTopWindow = w->window();
            if (type == QEvent::MouseButtonPress) return mousePressed(obj, static_cast<QMouseEvent*>(e));
            if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ContextMenu)
                return false;
            auto* w = qobject_cast<QWidget*>(obj);
            if (!w) return false;
            // An event that Qt passes on to the parent widgets was routed at its first receiver.
            if (e == last_ && type == lastType_ && lastReceiver_ && w != lastReceiver_ &&
                w->isAncestorOf(lastReceiver_))
                return false;
            last_ = e;
            lastType_ = type;
            lastReceiver_ = w;
            Form* form = nullptr;
            Control* target = impl_.targetOf(w, form);
            if (!form) return false;
            if (type == QEvent::ContextMenu)
                return impl_.showPopup(target ? target : form,
                                       static_cast<QContextMenuEvent*>(e)->globalPos());
            auto* k = static_cast<QKeyEvent*>(e);
            const std::uint16_t vk = virtualKey(k->key());
            const unsigned shift = shiftState(k->modifiers());
            // The handlers run inside the application's exception boundary; a key whose handler failed
            // goes on to the widget.
            bool swallow = false;
            ui::application().Dispatch([&] {
                if (type == QEvent::KeyRelease) {
                    if (vk && !k->isAutoRepeat()) form->UserKeyUp(target, vk, shift);
                    return;
                }
                const bool taken = vk && form->UserKeyDown(target, vk, shift) == 0;
                // A key that a handler took does nothing more in the control; a character is still
                // typed unless OnKeyPress takes it, as on Windows. A shortcut took its key whole.
                const QString text = k->text();
                const bool character =
                    text.size() == 1 && text[0].unicode() < 0x100 && !(shift & (ShiftCtrl | ShiftAlt));
                if (taken && !character)
                    swallow = true;
                else if (character && form->UserKeyPress(target, static_cast<char>(text[0].unicode())) == 0)
                    swallow = true;
            });
            return swallow;
        }

    private:
        // A mouse press reaches the control's OnMouseDown with the shift state; on a grid the cell under it
        // is selected first, as the grid selects on the press. The widget handles the press as well.
        bool mousePressed(QObject* obj, QMouseEvent* m) {
            auto* w = qobject_cast<QWidget*>(obj);
            if (!w) return false;
            Form* form = nullptr;
            Control* target = impl_.targetOf(w, form);
            if (!form || !target || !target->OnMouseDown) return false;
            const unsigned shift = shiftState(m->modifiers());
            const QPoint at = impl_.widgets.count(target)
                                  ? impl_.widgets[target]->mapFromGlobal(m->globalPosition().toPoint())
                                  : m->position().toPoint();
            ui::application().Dispatch([&] {
                auto* grid = dynamic_cast<StringGrid*>(target);
                auto* view = grid ? dynamic_cast<GridView*>(impl_.widgets[target]) : nullptr;
                if (view) {
                    const QModelIndex index = view->cellAt(m->globalPosition().toPoint());
                    if (index.isValid()) {
                        grid->UserMouseDownCell(index.column(), index.row(), shift);
                        return;
                    }
                }
                target->MouseDown(at.x(), at.y(), shift);
            });
            return false;
        }

        Impl& impl_;
        QEvent* last_ = nullptr;
        QEvent::Type lastType_ = QEvent::None;
        QPointer<QWidget> lastReceiver_;
    };
    InputRouter router;

    // The control (or nullptr for the form itself) and the form that a widget belongs to; form stays
    // nullptr for widgets of no form (Qt's own dialogs and menus).
    Control* targetOf(QWidget* w, Form*& form) {
        for (; w; w = w->parentWidget()) {
            auto it = controls.find(w);
            if (it != controls.end()) {
                form = it->second->ParentForm();
                return it->second;
            }
            if (auto* fw = dynamic_cast<FormWindow*>(w)) {
                form = &fw->form();
                return form->ActiveControl();
            }
            if (w->isWindow()) break;
        }
        return nullptr;
    }

    // Shows the pop-up menu of the control, or of its nearest parent that has one; false without one.
    bool showPopup(Control* control, const QPoint& at) {
        PopupMenu* popup = nullptr;
        for (Control* c = control; c && !popup;) {
            popup = c->PopupMenu;
            if (dynamic_cast<Form*>(c)) break;
            c = c->Parent() ? c->Parent() : c->ParentForm();
        }
        if (!popup) return false;
        flushNow();
        auto* menu = new QMenu;
        menu->setObjectName(qs(popup->Name()));
        for (auto* item : popup->Items())
            addPopupItem(*item, menu);
        // The menu hides before its command runs; the command may open a box, so the menu is deleted
        // by the top-level loop, not by the box's.
        QObject::connect(menu, &QMenu::aboutToHide, menu, [this, menu] { retire(menu, false); });
        menu->popup(at);
        return true;
    }

    void addPopupItem(MenuItem& item, QMenu* menu) {
        if (!item.Visible()) return;
        if (item.IsSeparator()) {
            menu->addSeparator();
            return;
        }
        if (!item.Items().empty()) {
            QMenu* sub = menu->addMenu(qs(item.Caption()));
            sub->setObjectName(qs(item.Name()));
            sub->setEnabled(item.Enabled());
            for (auto* child : item.Items())
                addPopupItem(*child, sub);
            return;
        }
        // The shortcut is shown beside the caption; the form layer dispatches it (UserKeyDown).
        QString text = qs(item.Caption());
        if (!item.ShortCut.empty()) text += '\t' + qs(item.ShortCut);
        QAction* a = menu->addAction(text);
        a->setObjectName(qs(item.Name()));
        a->setEnabled(item.Enabled());
        a->setCheckable(item.Checked());
        a->setChecked(item.Checked());
        QObject::connect(a, &QAction::triggered, command([&item] { item.Click(); }));
    }

    // Qt's own texts (message box buttons, the file dialog) in the program's language.
    void loadTranslations(const std::string& code) {
        // Qt's own dates, numbers and file types follow the program's language too, not the desktop's.
        QLocale::setDefault(code == "de" ? QLocale(QLocale::German, QLocale::Germany)
                                         : QLocale(QLocale::English, QLocale::UnitedStates));
        if (translatorInstalled) QCoreApplication::removeTranslator(&qtTranslator);
        translatorInstalled = false;
        if (code.empty() || code == "en") return;
        if (qtTranslator.load("qtbase_" + qs(code), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            translatorInstalled = QCoreApplication::installTranslator(&qtTranslator);
    }

    // A window whose frame became known (the window manager framed it) gets its client size again; one
    // not framed yet keeps the frame it was estimated with.
    void checkFrames() {
        for (auto& [c, w] : widgets) {
            auto* fw = dynamic_cast<FormWindow*>(w);
            if (!fw || !fw->isWindow() || !fw->isVisible()) continue;
            const QMargins m = frameMarginsOf(fw);
            if (!m.isNull() && m != fw->frame) {
                fw->syncing = true;
                place(fw->form(), fw);
                fw->syncing = false;
            }
        }
    }

    class QtModal : public ModalService {
    public:
        explicit QtModal(Impl& impl) : impl_(impl) {}
        void run(Form& form) override {
            const NestedLoop nested;
            auto* w = impl_.windowOf(form);
            if (!w) return;
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            QEventLoop loop;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (form.ModalResultValue() != mrNone || !form.Visible()) loop.quit();
            });
            watch.start(20);
            loop.exec();
            w->setWindowModality(Qt::NonModal);
        }

    private:
        Impl& impl_;
    };

    void install() {
        auto& application = ui::application();
        if (auto* screen = QGuiApplication::primaryScreen()) {
            application.ScreenWidth = screen->geometry().width();
            application.ScreenHeight = screen->geometry().height();
        }
        setMessageBoxService(std::make_unique<QtMessageBoxes>());
        application.setFileDialogs(std::make_unique<QtFileDialogs>());
        application.setModal(std::make_unique<QtModal>(*this));
        application.setHelp(std::make_unique<QtHelp>());
        application.setPrintDialog(std::make_unique<QtPrintDialog>());
        application.setFontDialog(std::make_unique<QtFontDialog>());
        setDialogLanguageHook([this](const std::string& code) { loadTranslations(code); });
        loadTranslations(dialogLanguage());
        app.installEventFilter(&router);
        application.FormCreatedHook = [this](Form& f) { watch(f); };
        // A component added to a form that is up (a parameter editor made at run time) is built at the
        // next flush; one added while its form is made only waits for the form.
        application.ComponentAddedHook = [this](Component& c) {
            watch(c);
            markDirty(c);
        };
        application.FormsDestroyingHook = [this] { forgetAll(); };
        application.NestedLoopHook = [this](bool starting) {
            if (starting) flushNow();
            nestedLoops += starting ? 1 : -1;
        };
        application.CommitEditsHook = [this] { return commitOpenEditors(); };
        for (auto& f : application.Forms())
            watch(*f);
        // The pump wakes when the next timer is due (at the latest every 10 ms, for new timers, window
        // frames and the end of the program), so a timer fires at its interval, not at the next multiple
        // of the pump's.
        pump.setSingleShot(true);
        pump.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pump, &QTimer::timeout, [this] { pump.start(pumpOnce()); });
        pump.start(0);
        application.BeepHook = [] { QApplication::beep(); };
        // The screen's hourglass is Qt's override cursor over every window; at most one is ours, so the
        // stack stays balanced however the model's cursor is set.
        screen().CursorHook = [this](ScreenCursor c) { showCursor(c); };
        showCursor(screen().Cursor());
        // A handler that blocks on a request, or runs long, shows its fields first.
        application.RepaintHook = [this](Component* c) {
            flushNow();
            if (c) {
                if (auto it = widgets.find(c); it != widgets.end()) it->second->repaint();
                return;
            }
            {
                const NestedLoop nested; // a handler still runs: nothing is deleted meanwhile
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            flushNow();
        };
        // Calls posted from other threads run on this thread's loop, in order, each guarded.
        application.SetPostedCallHook([this] {
            QMetaObject::invokeMethod(
                &app, [] { ui::application().RunPostedCalls(); }, Qt::QueuedConnection);
        });
        QObject::connect(&app, &QApplication::focusChanged, guarded([this](QWidget*, QWidget* now) {
            for (QWidget* w = now; w; w = w->parentWidget()) {
                auto it = controls.find(w);
                if (it == controls.end()) continue;
                if (auto* form = it->second->ParentForm()) form->SetActiveControl(it->second);
                return;
            }
        }));
    }

    // Every grid's open cell editor stored and closed; false when a text was refused.
    bool commitOpenEditors() {
        std::vector<QPointer<GridView>> views;
        for (const auto& [control, widget] : widgets)
            if (dynamic_cast<StringGrid*>(control))
                if (auto* view = dynamic_cast<GridView*>(widget)) views.emplace_back(view);
        bool taken = true;
        for (const auto& view : views)
            if (view && !view->commitOpenEditor()) taken = false;
        return taken;
    }

    void showCursor(ScreenCursor c) {
        const bool wait = c == crHourGlass;
        if (wait == waitCursorShown) return;
        waitCursorShown = wait;
        if (wait)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }

    int pumpOnce() {
        int next = 10;
        ui::application().Dispatch([&] {
            deleteRetired();
            checkFrames();
            ui::application().ProcessTimers();
            if (ui::application().Terminated()) app.quit();
            if (auto due = ui::application().timers().msUntilNext())
                next = static_cast<int>(std::min<std::uint32_t>(*due, 10));
        });
        return next;
    }

    void forgetAll() {
        for (auto& [c, w] : widgets) {
            c->setViewHook(nullptr);
            if (auto* items = dynamic_cast<ItemsNotifier*>(c)) items->setItemsHook(nullptr);
        }
        // A docked form's window lies inside its host's widget and goes with it: each window is deleted
        // only while it still exists.
        std::vector<QPointer<QWidget>> windows;
        for (auto& [c, w] : widgets)
            if (dynamic_cast<Form*>(c)) windows.emplace_back(w);
        for (auto& w : windows)
            delete w.data();
        widgets.clear();
        controls.clear();
        dirty.clear();
        menuActions.clear();
        for (auto& r : std::exchange(retired, {}))
            delete r.data();
    }

    // Takes a widget or action out of use: hidden (unless it hides already), nameless so that nobody
    // finds it, deleted by the top-level loop.
    void retire(QObject* o, bool hide = true) {
        o->setObjectName(QString());
        o->setProperty("retired", true);
        for (auto* child : o->findChildren<QObject*>())
            child->setObjectName(QString());
        if (auto* w = qobject_cast<QWidget*>(o); w && hide) w->hide();
        if (auto* a = qobject_cast<QAction*>(o); a && hide) a->setVisible(false);
        retired.emplace_back(o);
    }

    // Deletes what was retired, only from the top-level loop: no box or dialog runs, so no handler that
    // could be inside a retired widget is on the stack.
    void deleteRetired() {
        if (retired.empty() || nestedLoops > 0 || QThread::currentThread()->loopLevel() > 1) return;
        for (auto& r : std::exchange(retired, {}))
            delete r.data();
    }

    // Every object of the form reports its changes from now on.
    void watch(Component& c) {
        c.setViewHook([this, &c] { markDirty(c); });
        for (auto& child : c.Components())
            watch(*child);
        if (auto* f = dynamic_cast<Form*>(&c)) markDirty(*f);
    }

    void markDirty(Component& c) {
        dirty.insert(&c);
        if (flushQueued) return;
        flushQueued = true;
        // Widgets change after the handler that changed the model returns, or before it opens a box
        // (NestedLoop). They change in place; what goes is retired, so no widget or menu action is
        // deleted under a signal it is still sending.
        QTimer::singleShot(0, [this] { flushNow(); });
    }

    void flushNow() {
        flushQueued = false;
        while (!dirty.empty()) {
            auto batch = std::move(dirty);
            dirty.clear();
            for (auto* c : batch)
                sync(*c);
        }
    }

    FormWindow* windowOf(Form& form) {
        auto it = widgets.find(&form);
        if (it != widgets.end()) return static_cast<FormWindow*>(it->second);
        auto* w = new FormWindow(form);
        w->setObjectName(qs(form.Name()));
        widgets[&form] = w;
        w->setFlags(windowFlagsOf(form));
        watch(form); // controls added since the form was created report their changes too
        for (auto& child : form.Components())
            build(*child, w->client);
        syncMenuBar(form);
        syncForm(form);
        return w;
    }

    void build(Component& c, QWidget* parent) {
        auto* control = dynamic_cast<Control*>(&c);
        if (!control || widgets.count(&c)) return;
        QWidget* w = create(*control, parent);
        if (!w) return;
        // A control added to its form after the form was created reports its changes from now on too.
        c.setViewHook([this, &c] { markDirty(c); });
        w->setObjectName(qs(c.Name()));
        widgets[&c] = w;
        controls[w] = control;
        QWidget* inner = hostOf(w);
        if (auto* tabs = dynamic_cast<QTabWidget*>(w)) {
            for (auto& child : c.Components()) {
                auto* sheet = dynamic_cast<TabSheet*>(child.get());
                if (!sheet) continue;
                auto* page = new QWidget;
                page->setObjectName(qs(sheet->Name()));
                widgets[sheet] = page;
                controls[page] = sheet;
                tabs->addTab(page, qs(sheet->Caption()));
                for (auto& grand : sheet->Components())
                    build(*grand, page);
            }
        } else {
            for (auto& child : c.Components())
                build(*child, inner);
        }
        sync(c);
    }

    // Tab goes through a container's controls in the order the program made them, also where some were
    // added later (they are built in no particular order).
    void chainTabOrder(Component& container) {
        QWidget* previous = nullptr;
        for (auto& child : container.Components()) {
            auto it = widgets.find(child.get());
            if (it == widgets.end() || !(it->second->focusPolicy() & Qt::TabFocus)) continue;
            if (previous) QWidget::setTabOrder(previous, it->second);
            previous = it->second;
        }
    }

    QWidget* create(Control& c, QWidget* parent) {
        if (auto* spin = dynamic_cast<SpinEdit*>(&c)) {
            auto* w = new QSpinBox(parent);
            // Typed values are taken when the box is left or Enter is pressed; the arrows at once.
            w->setKeyboardTracking(false);
            QObject::connect(w, &QSpinBox::valueChanged, guarded([this, spin](int v) {
                                 spin->UserSetValue(v);
                                 markDirty(*spin); // the model's clamped value goes back on the box
                             }));
            return w;
        }
        if (auto* track = dynamic_cast<TrackBar*>(&c)) {
            auto* w = new QSlider(Qt::Horizontal, parent);
            w->setTickPosition(QSlider::TicksBelow);
            QObject::connect(w, &QSlider::valueChanged,
                             guarded([track](int v) { track->UserSetPosition(v); }));
            return w;
        }
        if (auto* split = dynamic_cast<Splitter*>(&c)) return new SplitterBar(parent, *split);
        if (auto* e = dynamic_cast<Edit*>(&c)) {
            auto* w = new QLineEdit(parent);
            QObject::connect(w, &QLineEdit::textEdited,
                             guarded([e](const QString& t) { e->UserSetText(t.toStdString()); }));
            return w;
        }
        if (auto* m = dynamic_cast<Memo*>(&c)) {
            auto* w = new QPlainTextEdit(parent);
            QObject::connect(w, &QPlainTextEdit::textChanged, guarded([m, w] {
                                 std::vector<std::string> lines;
                                 for (auto& l : w->toPlainText().split('\n'))
                                     lines.push_back(l.toStdString());
                                 if (!lines.empty() && lines.back().empty()) lines.pop_back();
                                 m->SetLines(std::move(lines));
                             }));
            return w;
        }
        if (auto* b = dynamic_cast<Button*>(&c)) {
            QAbstractButton* w;
            if (!b->Glyph.empty()) {
                auto* t = new QToolButton(parent);
                t->setToolButtonStyle(b->BitBtn ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
                w = t;
            } else {
                w = new QPushButton(parent);
            }
            QObject::connect(w, &QAbstractButton::clicked, command([b] { b->Click(); }));
            return w;
        }
        if (auto* cb = dynamic_cast<CheckBox*>(&c)) {
            auto* w = new QCheckBox(parent);
            QObject::connect(w, &QCheckBox::clicked, command([cb] { cb->Click(); }));
            return w;
        }
        if (auto* rg = dynamic_cast<RadioGroup*>(&c)) {
            // Its buttons are rebuilt when its items change.
            rg->setItemsHook([this, rg](const ItemsChange& change) {
                if (change.phase == ItemsChange::After) markDirty(*rg);
            });
            return new RadioBox(parent);
        }
        if (auto* combo = dynamic_cast<ComboBox*>(&c)) {
            auto* w = new QComboBox(parent);
            w->setEditable(combo->ComboStyle == ComboBox::DropDown);
            auto* model = new ListModel(*combo, w);
            model->afterStructureChange = [this, combo] { markDirty(*combo); };
            w->setModel(model);
            QObject::connect(w, &QComboBox::activated, guarded([combo](int i) { combo->UserSelect(i); }));
            if (w->lineEdit())
                QObject::connect(w->lineEdit(), &QLineEdit::textEdited,
                                 guarded([combo](const QString& t) { combo->UserType(t.toStdString()); }));
            return w;
        }
        if (auto* list = dynamic_cast<ListBox*>(&c)) {
            auto* w = new QListView(parent);
            // The lines of a list box are all of one height, so the view lays out without asking each.
            w->setUniformItemSizes(true);
            w->setEditTriggers(QAbstractItemView::NoEditTriggers);
            auto* model = new ListModel(*list, w);
            model->afterStructureChange = [this, list] { markDirty(*list); };
            w->setModel(model);
            model->setView(w);
            if (list->MultiSelect) {
                // Shift and Ctrl clicks: the whole selection goes to the model, first row first.
                w->setSelectionMode(QAbstractItemView::ExtendedSelection);
                QObject::connect(w->selectionModel(), &QItemSelectionModel::selectionChanged,
                                 guarded([this, list, w] {
                                     std::vector<int> rows;
                                     for (const auto& index : w->selectionModel()->selectedRows())
                                         rows.push_back(index.row());
                                     std::sort(rows.begin(), rows.end());
                                     list->UserSetSelection(rows);
                                 }));
                return w;
            }
            QObject::connect(w, &QListView::clicked,
                             guarded([list](const QModelIndex& index) { list->UserSelect(index.row()); }));
            QObject::connect(w, &QListView::doubleClicked, guarded([list] { list->DblClick(); }));
            return w;
        }
        if (dynamic_cast<GroupBox*>(&c)) return new QGroupBox(parent);
        if (dynamic_cast<Image*>(&c)) return new ClickLabel(parent, c);
        if (dynamic_cast<ProgressBar*>(&c)) return new QProgressBar(parent);
        if (dynamic_cast<PageControl*>(&c)) {
            auto* w = new QTabWidget(parent);
            auto* pc = static_cast<PageControl*>(&c);
            QObject::connect(w, &QTabWidget::currentChanged, guarded([this, pc, w](int i) {
                                 auto* page = dynamic_cast<TabSheet*>(controls[w->widget(i)]);
                                 if (page && page != pc->ActivePage()) pc->UserSelectPage(page);
                                 markDirty(*pc); // a refused change goes back to the model's page
                             }));
            return w;
        }
        if (auto* tree = dynamic_cast<TreeView*>(&c)) {
            auto* w = new QTreeView(parent);
            w->setHeaderHidden(true);
            w->setUniformRowHeights(true);
            w->setEditTriggers(QAbstractItemView::NoEditTriggers);
            auto* model = new TreeModel(*tree, w);
            model->afterStructureChange = [this, tree] { markDirty(*tree); };
            w->setModel(model);
            model->setView(w);
            model->expandAsModel();
            // The highlight moved (arrow keys, a click): the model's selection follows with its
            // OnChanging and OnChange; a refused change puts the highlight back.
            QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged,
                             guarded([this, tree](const QModelIndex& current, const QModelIndex&) {
                                 TreeNode* node = TreeModel::nodeOf(current);
                                 if (!node || node == tree->Selected()) return;
                                 tree->UserSelectByKey(node);
                                 refusedNode = tree->Selected() == node ? nullptr : node;
                                 if (refusedNode) markDirty(*tree);
                             }));
            QObject::connect(w, &QTreeView::clicked, guarded([this, tree](const QModelIndex& index) {
                                 TreeNode* node = TreeModel::nodeOf(index);
                                 if (node == std::exchange(refusedNode, nullptr)) return; // asked once
                                 tree->UserSelect(node);
                                 markDirty(*tree); // a refused change goes back to the model's node
                             }));
            // Expanding reads the node's children in the model (it may rebuild them); a refused expansion
            // folds the node again. Collapsing hides them.
            QObject::connect(w, &QTreeView::expanded, guarded([w, model](const QModelIndex& index) {
                                 TreeNode* node = TreeModel::nodeOf(index);
                                 if (node && !node->Expanded()) node->SetExpanded(true);
                                 const QModelIndex now = model->indexOf(node);
                                 if (node && !node->Expanded() && now.isValid()) {
                                     QSignalBlocker block(w);
                                     w->collapse(now);
                                 }
                             }));
            QObject::connect(w, &QTreeView::collapsed, guarded([](const QModelIndex& index) {
                                 TreeNode* node = TreeModel::nodeOf(index);
                                 if (node && node->Expanded()) node->SetExpanded(false);
                             }));
            return w;
        }
        if (auto* grid = dynamic_cast<StringGrid*>(&c)) {
            auto* w = new GridView(parent);
            w->horizontalHeader()->setVisible(false);
            w->horizontalHeader()->setMinimumSectionSize(1); // the widths the program gives, however narrow
            // A dump in a fixed-pitch font lines up its columns: a cell is clipped, never shortened.
            if (grid->FontFixedPitch) w->setTextElideMode(Qt::ElideNone);
            w->verticalHeader()->setVisible(false);
            // Rows of one height, as the system's grids have them: no row is measured.
            w->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            w->setEditTriggers(grid->Editing
                                   ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
            if (grid->DefaultRowHeight > 0)
                w->verticalHeader()->setDefaultSectionSize(grid->DefaultRowHeight);
            auto* model = new GridModel(*grid, w);
            model->afterStructureChange = [this, grid] { markDirty(*grid); };
            w->setModel(model);
            model->setView(w);
            // The user selects a cell: the grid selects it (OnSelectCell, OnClick); a shift-click or shift
            // and an arrow key extended the view's range, which the grid takes whole. A refused or fixed
            // cell goes back to the model's cell.
            const auto select = [this, grid, w](const QModelIndex& index) {
                const QItemSelection range = w->selectionModel()->selection();
                grid->UserSelectCell(index.column(), index.row());
                if (grid->RangeSelect && range.size() == 1 && range[0].contains(index) &&
                    grid->Row() == index.row() && grid->Col() == index.column())
                    grid->UserSelectRange(
                        {range[0].left(), range[0].top(), range[0].right(), range[0].bottom()});
                markDirty(*grid);
            };
            QObject::connect(w, &QTableView::clicked, guarded(select));
            // The arrow, page and Tab keys move the current cell: the grid follows as for a click, so that
            // a key command (Ctrl+Del) acts on the row the user sees. The selection model is quiet while the
            // renderer puts the grid's cell on the view, so this is the user's move; a move by the mouse is
            // the click's.
            QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged,
                             guarded([grid, select](const QModelIndex& current, const QModelIndex&) {
                                 if (!current.isValid() || QApplication::mouseButtons() != Qt::NoButton)
                                     return;
                                 if (current.row() == grid->Row() && current.column() == grid->Col()) return;
                                 select(current);
                             }));
            // Scrolled to the top row r, the view shows the fixed rows over the FixedRows rows above r, and
            // r comes next (GridView).
            w->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
            w->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
            QObject::connect(w->verticalScrollBar(), &QScrollBar::valueChanged,
                             guarded([grid](int value) { grid->UserScrollTopRow(value + grid->FixedRows); }));
            if (grid->RangeSelect) {
                w->setSelectionMode(QAbstractItemView::ContiguousSelection);
                QObject::connect(w->selectionModel(), &QItemSelectionModel::selectionChanged,
                                 guarded([w, grid](const QItemSelection&, const QItemSelection&) {
                                     const QModelIndexList cells = w->selectionModel()->selectedIndexes();
                                     if (cells.isEmpty()) return;
                                     StringGrid::Rect r{cells[0].column(), cells[0].row(), cells[0].column(),
                                                        cells[0].row()};
                                     for (const QModelIndex& i : cells) {
                                         r.Left = std::min(r.Left, i.column());
                                         r.Right = std::max(r.Right, i.column());
                                         r.Top = std::min(r.Top, i.row());
                                         r.Bottom = std::max(r.Bottom, i.row());
                                     }
                                     grid->UserSelectRange(r);
                                 }));
            }
            // The first click of a double-click selected the cell; the second is the grid's OnDblClick.
            QObject::connect(w, &QTableView::doubleClicked,
                             guarded([grid](const QModelIndex&) { grid->DblClick(); }));
            return w;
        }
        if (dynamic_cast<StatusBar*>(&c)) {
            auto* w = new QLabel(parent);
            w->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return w;
        }
        if (dynamic_cast<TabSheet*>(&c)) return nullptr; // built with its page control
        if (dynamic_cast<Label*>(&c)) return new CaptionLabel(parent);
        if (dynamic_cast<ScrollBox*>(&c)) return new ScrollBoxArea(parent);
        if (dynamic_cast<Panel*>(&c)) {
            // A panel holds controls and shows its caption in its middle.
            auto* w = new CaptionLabel(parent);
            w->setFrameStyle(QFrame::Panel | QFrame::Raised);
            w->setAlignment(Qt::AlignCenter);
            return w;
        }
        return new QFrame(parent); // anything else that only holds controls
    }

    void sync(Component& c) {
        if (auto* form = dynamic_cast<Form*>(&c)) return syncForm(*form);
        if (auto* item = dynamic_cast<MenuItem*>(&c)) return syncMenuItem(*item);
        auto it = widgets.find(&c);
        if (it == widgets.end()) {
            // A control added after its form was rendered: build it now, from its outermost new owner
            // down, so that it lands inside its parent's widget.
            auto* control = dynamic_cast<Control*>(&c);
            auto* form = control ? control->ParentForm() : nullptr;
            if (!form || form == control || !widgets.count(form)) return;
            Control* top = control;
            while (top->Parent() && top->Parent() != form && !widgets.count(top->Parent()))
                top = top->Parent();
            auto* parentControl = top->Parent();
            QWidget* parent = parentControl && parentControl != form && widgets.count(parentControl)
                                  ? hostOf(widgets[parentControl])
                                  : windowOf(*form)->client;
            watch(*top);
            build(*top, parent);
            chainTabOrder(parentControl && parentControl != form ? *parentControl
                                                                 : static_cast<Component&>(*form));
            return;
        }
        syncControl(static_cast<Control&>(c), it->second);
    }

    void syncForm(Form& form) {
        auto it = widgets.find(&form);
        if (it == widgets.end()) {
            if (!form.Visible()) return;
            windowOf(form);
            it = widgets.find(&form);
        }
        auto* w = static_cast<FormWindow*>(it->second);
        w->syncing = true;
        w->setWindowTitle(qs(form.Caption()));
        if (w->shownMenu != form.Menu) syncMenuBar(form);
        if (dock(form, w)) {
            // Docked: it fills its host and follows the host's visibility.
        } else {
            if (w->flags != w->flagsFor(form)) w->setFlags(w->flagsFor(form));
            place(form, w);
        }
        if (form.Color() != -1) {
            QPalette p = w->client->palette();
            p.setColor(QPalette::Window, fromColorRef(form.Color()));
            w->client->setPalette(p);
        }
        w->setEnabled(form.Enabled());
        if (form.Visible() && !w->isVisible() && w->isWindow()) openOver(form, w);
        const bool hiding = !form.Visible() && w->isVisible() && w->isWindow();
        w->setVisible(form.Visible());
        if (hiding) dropBackFrom(w);
        if (w->isWindow() && w->isVisible() && !frameMarginsOf(w).isNull() && frameMarginsOf(w) != w->frame)
            place(form, w);
        w->syncing = false;
    }

    // A window opened from another (its handler runs in the active window) belongs to it. Over a window that
    // stays above the others (a stay-on-top window or one of its own), the window manager keeps it above
    // its owner instead of beneath. A form that has no place of its own (designed at the screen's corner)
    // opens beside its owner.
    void openOver(Form& form, FormWindow* w) {
        auto* owner = dynamic_cast<FormWindow*>(dialogOwner());
        if (owner == w) return;
        if (owner && !owner->isVisible()) owner = nullptr;
        if (owner && form.Position == FormPosition::Designed && form.Left() == 0 && form.Top() == 0 &&
            &form != ui::application().MainForm()) {
            placeBeside(form, owner->form());
            place(form, w);
        }
        // The window manager stacks a plain window by its own layer only: a window that the user opens
        // from a stay-on-top window (a command of that window), or a modal one over it, stays on top as
        // well while that window is shown (and names it as its transient parent). A window that merely
        // comes up while a stay-on-top window is shown or active (the program's windows at start-up,
        // under its info window) keeps its own layer.
        const bool opensFrom = owner && (owner == lastInputWindow || form.Modal());
        w->aboveOwner = opensFrom && (owner->flags & Qt::WindowStaysOnTopHint);
        w->aboveOf = w->aboveOwner ? owner : nullptr;
        if (w->flags != w->flagsFor(form)) w->setFlags(w->flagsFor(form));
        w->winId();
        if (w->windowHandle())
            w->windowHandle()->setTransientParent(w->aboveOwner ? owner->windowHandle() : nullptr);
    }

    // A stay-on-top window went: the windows that stayed on top only with it drop back to their own
    // layer, where they are (their window flags change in place, without hiding them).
    void dropBackFrom(QWidget* gone) {
        for (auto& [component, widget] : widgets) {
            auto* w = dynamic_cast<FormWindow*>(widget);
            if (!w || w == gone || !w->aboveOwner || (w->aboveOf && w->aboveOf != gone)) continue;
            w->aboveOwner = false;
            w->aboveOf = nullptr;
            if (!w->isWindow()) continue;
            const Qt::WindowFlags flags = w->flagsFor(w->form());
            if (!w->isVisible() || !w->windowHandle()) {
                w->setFlags(flags);
                continue;
            }
            w->flags = flags;
            w->overrideWindowFlags(flags);
            w->windowHandle()->setFlags(flags);
            // A window that stayed over it no longer sits above another of the program's windows.
            w->windowHandle()->setTransientParent(nullptr);
        }
    }

    // Right of the owner where the form fits on the screen, else left of it, else over it at its top.
    static void placeBeside(Form& form, const Form& owner) {
        const int sw = ui::application().ScreenWidth, sh = ui::application().ScreenHeight;
        int left = owner.Left() + owner.Width();
        if (left + form.Width() > sw) left = owner.Left() - form.Width();
        if (left < 0) left = std::max(0, std::min(owner.Left(), sw - form.Width()));
        const int top = std::max(0, std::min(owner.Top(), sh - form.Height()));
        form.SetBounds(left, top, form.Width(), form.Height());
    }

    // Left and Top place the frame, the client area is what the frame leaves of the form's bounds; until
    // the window manager has framed a window, its frame is estimated from the last window framed. The
    // window is placed by its client area: the window manager then puts the frame around it (static
    // gravity), also when the window is shown again. Placed by its frame, Qt would tell the window manager
    // the client area's position as the frame's when the window is shown again, and the window would move
    // by the frame's width and title each time.
    void place(Form& form, FormWindow* w) {
        if (form.Width() <= 0 || form.Height() <= 0) return;
        QMargins m = frameMarginsOf(w);
        if (m.isNull())
            m = lastFrame;
        else
            lastFrame = m;
        w->frame = m;
        const QRect client(form.Left() + m.left(), form.Top() + m.top(),
                           std::max(1, form.Width() - m.left() - m.right()),
                           std::max(1, form.Height() - m.top() - m.bottom()));
        w->asked(client);
        if (form.Border == BorderStyle::Single || form.Border == BorderStyle::Dialog ||
            form.Border == BorderStyle::ToolWindow)
            w->setFixedSize(client.size());
        w->setGeometry(client);
    }

    // Puts a docked form's window into its host's widget, or a floating one back on the desktop; true
    // while it is docked.
    bool dock(Form& form, FormWindow* w) {
        Control* host = form.HostDockSite();
        QWidget* hostWidget = nullptr;
        if (host) {
            if (auto* hostForm = host->ParentForm(); hostForm && !widgets.count(host)) windowOf(*hostForm);
            auto it = widgets.find(host);
            if (it != widgets.end()) hostWidget = it->second;
        }
        if (hostWidget) {
            if (w->parentWidget() != hostWidget) {
                w->setParent(hostWidget, Qt::Widget);
                w->setMinimumSize(0, 0);
                w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            }
            w->setGeometry(hostWidget->rect());
            return true;
        }
        if (w->parentWidget()) {
            w->flags = w->flagsFor(form);
            w->setParent(nullptr, w->flags);
        }
        return false;
    }

    // The menu bar shows the form's main menu. It is built once; later changes of an item (text, enabled,
    // visible, checked) go onto its action, added and removed items are put into and taken out of their
    // menu, so no menu that may be showing or sending a command is rebuilt.
    void syncMenuBar(Form& form) {
        auto it = widgets.find(&form);
        if (it == widgets.end()) return;
        auto* w = static_cast<FormWindow*>(it->second);
        if (w->shownMenu && w->shownMenu != form.Menu) {
            for (QAction* a : w->menuBar->actions())
                dropMenuAction(a, w->menuBar);
        }
        w->shownMenu = form.Menu;
        w->menuBar->setVisible(form.Menu != nullptr);
        if (!form.Menu) return;
        watch(*form.Menu);
        syncMenuEntries(*form.Menu, w->menuBar);
    }

    // An item of a form's main menu changed: its action follows; an item not shown yet is put in by its
    // parent. Items of pop-up menus are read when the pop-up opens.
    void syncMenuItem(MenuItem& item) {
        MenuItem* root = &item;
        while (root->ParentItem())
            root = root->ParentItem();
        Form* form = dynamic_cast<Form*>(root->Owner());
        if (!form || form->Menu != root || !widgets.count(form)) return;
        auto* w = static_cast<FormWindow*>(widgets[form]);
        if (w->shownMenu != root) return syncMenuBar(*form);
        if (&item == root) return syncMenuEntries(item, w->menuBar);
        auto it = menuActions.find(&item);
        const bool isMenu = !item.Items().empty();
        if (it == menuActions.end() || (it->second->menu() != nullptr) != isMenu)
            return syncMenuItem(*item.ParentItem());
        showMenuItem(item, it->second);
        if (isMenu) syncMenuEntries(item, it->second->menu());
    }

    // Puts the actions of `parent`'s items into `host` (a menu bar or a menu) in their order; actions of
    // items no longer there leave it.
    void syncMenuEntries(MenuItem& parent, QWidget* host) {
        QList<QAction*> wanted;
        for (auto* child : parent.Items())
            wanted.push_back(menuActionOf(*child, host));
        for (QAction* a : host->actions())
            if (!wanted.contains(a)) dropMenuAction(a, host);
        for (int i = 0; i < wanted.size(); ++i) {
            const QList<QAction*> now = host->actions();
            if (i < now.size() && now[i] == wanted[i]) continue;
            host->insertAction(i < now.size() ? now[i] : nullptr, wanted[i]);
        }
    }

    // The action of a menu item, made when needed (a submenu's action for an item with items).
    QAction* menuActionOf(MenuItem& item, QWidget* host) {
        const bool isMenu = !item.Items().empty();
        auto it = menuActions.find(&item);
        if (it != menuActions.end() && (it->second->menu() != nullptr) != isMenu) {
            dropMenuAction(it->second, host);
            it = menuActions.end();
        }
        QAction* a;
        if (it != menuActions.end()) {
            a = it->second;
        } else if (isMenu) {
            auto* sub = new QMenu(host);
            a = sub->menuAction();
            menuActions[&item] = a;
        } else {
            a = new QAction(host);
            QObject::connect(a, &QAction::triggered, command([&item] { item.Click(); }));
            menuActions[&item] = a;
        }
        showMenuItem(item, a);
        if (isMenu) syncMenuEntries(item, a->menu());
        return a;
    }

    static void showMenuItem(MenuItem& item, QAction* a) {
        if (QMenu* sub = a->menu()) {
            sub->setObjectName(qs(item.Name()));
            sub->setTitle(qs(item.Caption()));
            sub->setEnabled(item.Enabled());
        } else {
            a->setObjectName(qs(item.Name()));
            a->setSeparator(item.IsSeparator());
            a->setCheckable(item.Checked());
            a->setChecked(item.Checked());
            a->setToolTip(qs(item.Hint()));
            a->setShortcut(item.ShortCut.empty() ? QKeySequence() : QKeySequence(qs(item.ShortCut)));
        }
        if (!item.IsSeparator()) a->setText(qs(item.Caption()));
        a->setEnabled(item.Enabled());
        // A separator on the bar itself shows nothing.
        const bool onBar = qobject_cast<QMenuBar*>(a->parent()) != nullptr ||
                           (a->menu() && qobject_cast<QMenuBar*>(a->menu()->parent()) != nullptr);
        a->setVisible(item.Visible() && !(item.IsSeparator() && onBar));
    }

    // Takes an action (and its submenu with all its entries) out of the menu bar or menu that holds it.
    void dropMenuAction(QAction* a, QWidget* host) {
        host->removeAction(a);
        for (auto it = menuActions.begin(); it != menuActions.end();)
            it = it->second == a ? menuActions.erase(it) : std::next(it);
        if (QMenu* sub = a->menu()) {
            for (QAction* child : sub->actions())
                dropMenuAction(child, sub);
            retire(sub);
        } else {
            retire(a);
        }
    }

    void syncControl(Control& c, QWidget* w) {
        QSignalBlocker block(w);
        if (!dynamic_cast<TabSheet*>(&c)) {
            if (c.Width() > 0 && c.Height() > 0) w->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
            w->setVisible(c.Visible());
        }
        w->setEnabled(c.Enabled());
        w->setToolTip(c.ShowHint ? qs(c.Hint()) : QString());
        w->setToolTipDuration(ui::application().HintHidePause);
        if (c.Color() != -1) {
            QPalette p = w->palette();
            p.setColor(QPalette::Window, fromColorRef(c.Color()));
            p.setColor(QPalette::Base, fromColorRef(c.Color()));
            w->setPalette(p);
            w->setAutoFillBackground(true);
        }
        if (c.FontFixedPitch || !c.FontName.empty() || c.FontHeight > 0 || c.FontStyle != 0) {
            QFont font = c.FontFixedPitch ? fixedFont() : uiFont();
            if (!c.FontName.empty() && !c.FontFixedPitch) font.setFamily(qs(c.FontName));
            if (c.FontHeight > 0) font.setPixelSize(c.FontHeight);
            font.setBold(c.FontStyle & fsBold);
            font.setItalic(c.FontStyle & fsItalic);
            font.setUnderline(c.FontStyle & fsUnderline);
            font.setStrikeOut(c.FontStyle & fsStrikeOut);
            w->setFont(font);
        }
        if (auto* spin = dynamic_cast<SpinEdit*>(&c)) {
            auto* box = static_cast<QSpinBox*>(w);
            box->setRange(spin->MinValue(), spin->MaxValue());
            box->setSingleStep(spin->Increment);
            box->setValue(spin->Value());
        } else if (auto* track = dynamic_cast<TrackBar*>(&c)) {
            auto* slider = static_cast<QSlider*>(w);
            slider->setRange(track->Min(), track->Max());
            slider->setTickInterval(track->Frequency);
            slider->setValue(track->Position());
        } else if (auto* e = dynamic_cast<Edit*>(&c)) {
            auto* le = static_cast<QLineEdit*>(w);
            le->setReadOnly(e->ReadOnly);
            // Qt puts the text in anew when the limit is set, its cursor at its end.
            const int limit = e->MaxLength > 0 ? e->MaxLength : 32767; // 0: no limit but Qt's own
            bool put = le->maxLength() != limit;
            if (put) le->setMaxLength(limit);
            if (le->text() != qs(e->Text())) {
                le->setText(qs(e->Text()));
                put = true;
            }
            // A text the program puts into an edit reads from its start where it is longer than the edit
            // (Qt would show its end, the cursor's place); the user's own cursor stays.
            if (put && !le->hasFocus()) le->setCursorPosition(0);
        } else if (auto* m = dynamic_cast<Memo*>(&c)) {
            auto* pe = static_cast<QPlainTextEdit*>(w);
            QString text = qs(m->Text());
            if (text.endsWith('\n')) text.chop(1);
            if (pe->toPlainText() != text) pe->setPlainText(text);
            pe->setReadOnly(m->ReadOnly);
            pe->setLineWrapMode(m->WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        } else if (auto* b = dynamic_cast<Button*>(&c)) {
            auto* ab = static_cast<QAbstractButton*>(w);
            ab->setText(qs(b->Caption()));
            if (!b->Glyph.empty() && qobject_cast<QToolButton*>(w)) {
                QIcon icon(qs(b->Glyph));
                if (icon.isNull() || icon.availableSizes().isEmpty()) {
                    static_cast<QToolButton*>(w)->setToolButtonStyle(Qt::ToolButtonTextOnly);
                    ab->setText(qs(b->Caption().empty() ? b->Name() : b->Caption()));
                } else {
                    ab->setIcon(icon);
                }
            }
            ab->setCheckable(b->AllowAllUp);
            ab->setChecked(b->Down());
            if (b->AllowAllUp) {
                // A button that stays down (a table started, a connection made) looks down in every
                // style: its face takes the colours of a selection while it is down.
                QPalette face = ab->parentWidget() ? ab->parentWidget()->palette() : QApplication::palette();
                if (b->Down()) {
                    face.setColor(QPalette::Button, face.color(QPalette::Highlight));
                    face.setColor(QPalette::ButtonText, face.color(QPalette::HighlightedText));
                }
                ab->setPalette(face);
            }
        } else if (auto* cb = dynamic_cast<CheckBox*>(&c)) {
            auto* box = static_cast<QCheckBox*>(w);
            box->setText(qs(cb->Caption()));
            box->setChecked(cb->Checked());
        } else if (auto* rg = dynamic_cast<RadioGroup*>(&c)) {
            syncRadioGroup(*rg, static_cast<RadioBox*>(w));
        } else if (auto* combo = dynamic_cast<ComboBox*>(&c)) {
            // The items come from its model; only the choice and the typed text are put on the widget.
            auto* box = static_cast<QComboBox*>(w);
            if (box->currentIndex() != combo->ItemIndex()) box->setCurrentIndex(combo->ItemIndex());
            if (box->isEditable() && box->currentText() != qs(combo->Text())) {
                box->setEditText(qs(combo->Text()));
                // As in an edit: a text the program puts in reads from its start (Qt would show its end,
                // "isable" of a long value text); the user's own cursor stays.
                if (box->lineEdit() && !box->lineEdit()->hasFocus()) box->lineEdit()->setCursorPosition(0);
            }
        } else if (auto* list = dynamic_cast<ListBox*>(&c)) {
            auto* view = static_cast<QListView*>(w);
            syncCurrent(view, view->model()->index(list->ItemIndex(), 0));
        } else if (auto* gb = dynamic_cast<GroupBox*>(&c)) {
            static_cast<QGroupBox*>(w)->setTitle(qs(gb->Caption()));
        } else if (auto* img = dynamic_cast<Image*>(&c)) {
            auto* label = static_cast<QLabel*>(w);
            QPixmap pix(qs(img->Picture()));
            label->setScaledContents(img->Stretch);
            if (pix.isNull())
                label->setText(qs(img->Caption()));
            else
                label->setPixmap(pix);
        } else if (auto* pb = dynamic_cast<ProgressBar*>(&c)) {
            auto* bar = static_cast<QProgressBar*>(w);
            bar->setRange(pb->Min, pb->Max);
            bar->setValue(pb->Position());
        } else if (auto* pc = dynamic_cast<PageControl*>(&c)) {
            auto* tabs = static_cast<QTabWidget*>(w);
            for (auto* page : pc->Pages()) {
                int i = tabs->indexOf(widgets[page]);
                if (i < 0) continue;
                tabs->setTabText(i, qs(page->Caption()));
                tabs->setTabVisible(i, page->TabVisible());
            }
            if (pc->ActivePage()) tabs->setCurrentWidget(widgets[pc->ActivePage()]);
        } else if (auto* tree = dynamic_cast<TreeView*>(&c)) {
            auto* view = static_cast<QTreeView*>(w);
            auto* model = static_cast<TreeModel*>(view->model());
            view->setIconSize(QSize(tree->ImageSize, tree->ImageSize));
            model->refresh();
            syncCurrent(view, model->indexOf(tree->Selected()));
        } else if (auto* grid = dynamic_cast<StringGrid*>(&c)) {
            auto* view = static_cast<GridView*>(w);
            view->setFixed(grid->FixedRows, grid->FixedCols);
            for (int col = 0; col < grid->ColCount(); ++col)
                if (grid->ColWidth(col) > 0 && view->columnWidth(col) != grid->ColWidth(col))
                    view->setColumnWidth(col, grid->ColWidth(col));
            // The top row first, then the current cell, which scrolls into view (and so moves the top
            // row) when it is outside. A view not laid out yet scrolls nothing: it would take its first
            // rows for the whole view.
            const bool laidOut = view->isVisible() && view->viewport()->height() >= view->rowHeight(0);
            QScrollBar* bar = view->verticalScrollBar();
            const int value = std::min(grid->TopRow() - grid->FixedRows, bar->maximum());
            if (laidOut && bar->value() != value) bar->setValue(value);
            syncCurrent(view, view->model()->index(grid->Row(), grid->Col()), laidOut);
            syncRange(view, *grid);
        } else if (auto* sb = dynamic_cast<StatusBar*>(&c)) {
            static_cast<QLabel*>(w)->setText(qs(sb->SimpleText()));
        } else if (dynamic_cast<ScrollBox*>(&c)) {
            // no caption: it only holds controls
        } else if (dynamic_cast<Label*>(&c) || dynamic_cast<Panel*>(&c)) {
            static_cast<QLabel*>(w)->setText(qs(c.Caption()));
        } else if (auto* tab = dynamic_cast<TabSheet*>(&c)) {
            if (auto* pc2 = dynamic_cast<PageControl*>(tab->Owner())) markDirty(*pc2);
        }
    }

    void syncRadioGroup(RadioGroup& rg, RadioBox* box) {
        box->setTitle(qs(rg.Caption()));
        auto buttons = box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        buttons.removeIf([](QRadioButton* b) { return b->property("retired").toBool(); });
        if (buttons.size() != static_cast<int>(rg.Items().size())) {
            for (auto* b : buttons) // the button clicked may be the one whose signal runs
                retire(b);
            buttons.clear();
            for (int i = 0; i < static_cast<int>(rg.Items().size()); ++i) {
                auto* b = new QRadioButton(box);
                QObject::connect(b, &QRadioButton::clicked, guarded([&rg, i] { rg.UserSelect(i); }));
                b->show();
                buttons.push_back(b);
            }
        }
        for (int i = 0; i < buttons.size(); ++i) {
            QSignalBlocker block(buttons[i]);
            buttons[i]->setText(qs(rg.Items()[static_cast<std::size_t>(i)]));
            buttons[i]->setAutoExclusive(false);
            buttons[i]->setChecked(i == rg.ItemIndex());
            buttons[i]->setAutoExclusive(true);
        }
        box->setColumns(rg.Columns);
    }

    // Puts the control's own selection on an item view. The view's selection model keeps quiet: its
    // signals are the user's input, this is the model's.
    // Puts a grid's selected range on its view (after its current cell, which selected that cell alone).
    static void syncRange(QTableView* view, const StringGrid& grid) {
        QItemSelectionModel* selection = view->selectionModel();
        const StringGrid::Rect r = grid.Selection();
        const QModelIndex from = view->model()->index(r.Top, r.Left),
                          to = view->model()->index(r.Bottom, r.Right);
        if (!selection || !from.isValid() || !to.isValid()) return;
        const QItemSelection range(from, to);
        if (selection->selection() == range) return;
        QSignalBlocker block(selection);
        selection->select(range, QItemSelectionModel::ClearAndSelect);
        view->viewport()->update();
    }

    static void syncCurrent(QAbstractItemView* view, const QModelIndex& index, bool scroll = true) {
        QItemSelectionModel* selection = view->selectionModel();
        if (!selection || selection->currentIndex() == index) return;
        {
            QSignalBlocker block(selection);
            if (index.isValid())
                selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            else
                selection->clear();
        }
        if (index.isValid() && scroll) view->scrollTo(index);
        view->viewport()->update();
    }
};

Renderer::Renderer(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    impl_->install();
}

Renderer::~Renderer() {
    setDialogLanguageHook(nullptr);
    impl_->app.removeEventFilter(&impl_->router);
    auto& application = ui::application();
    application.FormCreatedHook = nullptr;
    application.ComponentAddedHook = nullptr;
    application.FormsDestroyingHook = nullptr;
    application.RepaintHook = nullptr;
    application.CommitEditsHook = nullptr;
    application.SetPostedCallHook(nullptr);
    screen().CursorHook = nullptr;
    impl_->showCursor(crDefault);
    impl_->forgetAll();
}

int Renderer::exec() {
    flush();
    if (ui::application().Terminated()) return 0;
    return impl_->app.exec();
}

void Renderer::flush() {
    impl_->flushNow();
    QCoreApplication::processEvents();
    impl_->flushNow();
}

int Renderer::pumpTimers() {
    return impl_->pumpOnce();
}

bool Renderer::grabToPng(Form& form, const std::filesystem::path& file) {
    flush();
    auto* w = impl_->windowOf(form);
    impl_->syncForm(form);
    w->ensurePolished();
    if (!w->isVisible()) w->show();
    QCoreApplication::processEvents();
    // The picture has the form's size: the client area inside a plain frame of the window's margins.
    const QPixmap client = w->grab();
    const QMargins m = w->isWindow() ? w->frame : QMargins();
    QImage image(client.width() + m.left() + m.right(), client.height() + m.top() + m.bottom(),
                 QImage::Format_RGB32);
    image.fill(w->palette().color(QPalette::Dark));
    QPainter painter(&image);
    painter.drawPixmap(m.left(), m.top(), client);
    painter.end();
    return image.save(qs(file.string()), "PNG");
}

} // namespace platform::ui::qt
