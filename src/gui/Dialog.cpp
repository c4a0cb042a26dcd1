// CDialog on Qt Widgets: a QDialog with one child widget per template control, positioned by the
// dialog units of the dialog's font as the classic window system computes them.
#include "gui/Dialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <exception>
#include <map>
#include <vector>

#include "gui/GuiThread.h"
#include "gui/Translations.h"

namespace azimbra {

// Rounds a * b / c to the nearest integer, halves away from zero, with the product held in 64 bits
// so it cannot overflow int. The sign is taken from the operands and the magnitudes are divided.
// For example, (7, 3, 2) gives 21 plus 1, divided by 2, which is 11, and (-7, 3, 2) gives -11. A
// zero divisor yields 0 instead of trapping.
int MulDivRound(int a, int b, int c) {
    if (c == 0)
        return 0;
    const int64_t p = static_cast<int64_t>(a) * b;
    const int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const int64_t q = ((p < 0 ? -p : p) + half) / (c < 0 ? -c : c);
    return static_cast<int>(negative ? -q : q);
}

DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int fontHeight) {
    // Average of 52 letters, rounded: (sum / 26 + 1) / 2.
    return DialogBaseUnits{(widthOf52Letters / 26 + 1) / 2, fontHeight};
}

namespace {

// The size is the count of UTF-16 units, so embedded zero units are kept.
QString ToQ(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The length is QString::size(), the count of UTF-16 units, not of characters.
std::u16string FromQ(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

// The shell dialog font names stand for the system's user-interface font.
QFont DialogFont(const std::string& face, int pointSize) {
    QString family = QString::fromStdString(face);
    // Only these three names are replaced; any other face is passed to Qt as written, with a
    // sans-serif style hint as fallback.
    if (face == "MS Shell Dlg" || face == "MS Shell Dlg 2" || face == "MS Sans Serif") {
#ifdef _WIN32
        family = QStringLiteral("Segoe UI");
#else
        family = QStringLiteral("DejaVu Sans");
#endif
    }
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    // A template point size of zero or less falls back to 8 points.
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    return font;
}

void ReportEscapedException(const char* where, const char* what) {
    std::fprintf(stderr, "azimbra: exception escaped %s: %s\n", where, what);
}

// Text typed into a combo box's edit field is never read, only the selected entry counts. Qt
// would match typed text against the entries when Return is pressed or the field is left, and
// select (or insert) one; the field shows the selected entry again before it can.
class TypedTextGuard : public QObject {
public:
    // Parented to the combo box, so the guard is deleted along with it.
    explicit TypedTextGuard(QComboBox* combo) : QObject(combo) {}

protected:
    // Event filters run before the watched object's own handler, so the edit text is reset before
    // Qt acts on Return, Enter or focus loss. Returning false always lets the event through
    // afterwards.
    bool eventFilter(QObject*, QEvent* event) override {
        bool restore = event->type() == QEvent::FocusOut;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // A key press restores the text only for Return or Enter; any other key leaves it
            // alone.
            restore = key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        // Found anew each time: while the box is being destroyed it is no combo box any more.
        auto* combo = restore ? qobject_cast<QComboBox*>(parent()) : nullptr;
        QLineEdit* edit = combo ? combo->lineEdit() : nullptr;
        if (edit) {
            const int index = combo->currentIndex();
            // With no selection (index -1) the field is emptied.
            const QString selected = index >= 0 ? combo->itemText(index) : QString();
            if (edit->text() != selected)
                edit->setText(selected);
        }
        return false;
    }
};

} // namespace

class DialogWidget;

// Paints a picture control either from a fixed image set by SetImage or, until one is set, by
// asking the dialog's OnPaint for a fresh canvas on every paint.
class PictureWidget : public QWidget {
public:
    PictureWidget(QWidget* parent, CDialog::Impl* impl, int id, bool border)
        : QWidget(parent), m_impl(impl), m_id(id), m_border(border) {}
    void SetImage(const QImage& image) {
        m_image = image;
        // Once set, the flag is never cleared, so OnPaint is no longer called for this control.
        m_hasImage = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CDialog::Impl* m_impl;
    int m_id;
    bool m_border;
    bool m_hasImage = false;
    QImage m_image;
};

namespace {
// The dialogs built and not yet destroyed, oldest first; touched on the GUI thread only.
std::vector<CDialog::Impl*> g_built;
} // namespace

// State shared by every CDialog method: the template, the built window, and each control by id.
// The Command, Cancel, Close and Paint wrappers run the virtual handlers so that no exception
// reaches the Qt event loop.
struct CDialog::Impl {
    CDialog* self = nullptr;
    DialogTemplate tmpl;
    QPointer<DialogWidget> widget;
    // Holds only the first control built for each id; later controls with the same id are not
    // reachable through it.
    std::map<int, QWidget*> items;
    std::map<int, ControlKind> kinds;
    std::map<int, QAction*> menuCommands; // the window's own menu, by command id
    DialogBaseUnits base{};
    QFont font;
    // Set by EndDialog and never cleared. DoModal, IsEnded and NewestOpenDialog read it.
    bool ended = false;
    int code = 0;
    bool inLoop = false;
    // Lets calls posted from other threads see whether the dialog still exists; read and written
    // on the GUI thread only.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    QWidget* Item(int id) const {
        auto it = items.find(id);
        return it == items.end() ? nullptr : it->second;
    }
    QAction* MenuCommand(int id) const {
        auto it = menuCommands.find(id);
        return it == menuCommands.end() ? nullptr : it->second;
    }

    void Command(int id, int notification) {
        try {
            self->OnCommand(id, notification);
        } catch (const std::exception& e) {
            ReportEscapedException("OnCommand", e.what());
        } catch (...) {
            ReportEscapedException("OnCommand", "unknown");
        }
    }

    void Cancel() {
        try {
            self->OnCancel();
        } catch (...) {
            ReportEscapedException("OnCancel", "unknown");
        }
    }

    void Close() {
        try {
            self->OnClose();
        } catch (...) {
            ReportEscapedException("OnClose", "unknown");
        }
    }

    void Paint(int id, CCanvas& canvas) {
        try {
            self->OnPaint(id, canvas);
        } catch (...) {
            ReportEscapedException("OnPaint", "unknown");
        }
    }

    // Runs fn now on the GUI thread, or later there when called from another thread and the
    // dialog still exists then.
    template <class F> void OnGui(F fn) {
        if (IsGuiThread()) {
            fn();
            return;
        }
        // The lambda captures the token, not this, so the check is valid after the dialog is gone.
        // The work itself runs only on the GUI thread.
        std::shared_ptr<bool> token = alive;
        PostToGui([token, fn] {
            if (*token)
                fn();
        });
    }

    // Returns a default-constructed R when the dialog no longer exists by the time the call runs.
    // Because result is captured by reference, this relies on SendToGui having run the call before
    // it returns.
    template <class R, class F> R ReadOnGui(F fn) {
        if (IsGuiThread())
            return fn();
        R result{};
        std::shared_ptr<bool> token = alive;
        SendToGui([&] {
            if (*token)
                result = fn();
        });
        return result;
    }

    bool Build();
};

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(CDialog::Impl* impl) : m_impl(impl) {}
    // Esc reaches QDialog::reject. Overriding it sends Esc to OnCancel, so the dialog closes only
    // if the handler ends it.
    void reject() override { m_impl->Cancel(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        // Only the dialog's own handler decides whether the close box ends it.
        event->ignore();
        // The default OnClose leads through OnCancel to EndDialog, whose done() then hides the
        // window.
        m_impl->Close();
    }

private:
    CDialog::Impl* m_impl;
};

void PictureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_hasImage) {
        painter.drawImage(0, 0, m_image);
    } else {
        // A new canvas the size of the control is made for each paint, so OnPaint must draw the
        // whole picture each time.
        CCanvas canvas(width(), height());
        m_impl->Paint(m_id, canvas);
        painter.drawImage(0, 0, *static_cast<const QImage*>(canvas.NativeImage()));
    }
    if (m_border) {
        painter.setPen(palette().color(QPalette::WindowText));
        // Drawn last, inside the widget's own area, so the one-pixel border lies over the
        // picture's outermost pixels.
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
}

bool CDialog::Impl::Build() {
    // Building twice keeps the existing window and its controls.
    if (widget)
        return true;
    if (!InitGui())
        return false;
    SyncToolkitLanguage();
    widget = new DialogWidget(this);
    // A fixed size: no maximize or minimize button, and on Windows the thin frame of a dialog
    // that cannot be resized.
    widget->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    font = DialogFont(tmpl.fontFace, tmpl.pointSize);
    widget->setFont(font);
    const QFontMetrics metrics(font);
    // Qt's height() is used as the vertical base unit; the horizontal one is the average width of
    // the 52 letters.
    base = BaseUnitsFromMetrics(metrics.horizontalAdvance(QStringLiteral(
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                                metrics.height());
    widget->setWindowTitle(ToQ(tmpl.title));
    // Template width and height are in dialog units and are converted with the base units just
    // computed, so the font must be set first.
    widget->setFixedSize(DluToPixelsX(tmpl.width, base), DluToPixelsY(tmpl.height, base));

    // The group that the next radio button joins. It is null whenever a new group must start.
    QButtonGroup* radioGroup = nullptr;
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* w = nullptr;
        const QString text = ToQ(c.text);
        switch (c.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(text, widget);
            label->setTextFormat(Qt::PlainText);
            Qt::Alignment align = Qt::AlignTop;
            align |= (c.style & kStyleCentre)  ? Qt::AlignHCenter
                     : (c.style & kStyleRight) ? Qt::AlignRight
                                               : Qt::AlignLeft;
            label->setAlignment(align);
            label->setWordWrap((c.style & kStyleMultiLine) != 0);
            if (c.style & kStyleBorder) {
                label->setFrameStyle(QFrame::Box | QFrame::Plain);
                label->setLineWidth(1);
                label->setMargin(1);
            }
            w = label;
            break;
        }
        case ControlKind::GroupBox:
            w = new QGroupBox(text, widget);
            break;
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text, widget);
            // Exclusivity is left to the QButtonGroup. Otherwise Qt would make all radio siblings
            // of the dialog one exclusive set.
            radio->setAutoExclusive(false);
            // A new group starts at the first radio button and at any radio button with
            // kStyleGroup. For example, radios A (group) and B, then a check box C (group), then
            // radio D: A and B share a group, and D starts another.
            if (!radioGroup || (c.style & kStyleGroup)) {
                radioGroup = new QButtonGroup(widget);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(radio);
            radio->setChecked((c.style & kStyleChecked) != 0);
            w = radio;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, widget);
            box->setChecked((c.style & kStyleChecked) != 0);
            w = box;
            break;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, widget);
            // Auto-default is off so focus does not move the default button; only kStyleDefault
            // picks it.
            button->setAutoDefault(false);
            button->setDefault((c.style & kStyleDefault) != 0);
            w = button;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, widget);
            edit->setReadOnly((c.style & kStyleReadOnly) != 0);
            w = edit;
            break;
        }
        case ControlKind::ComboBox:
        case ControlKind::DropDownList: {
            auto* combo = new QComboBox(widget);
            // Only ComboBox gets a line edit; DropDownList is a plain selector, so the guard below
            // is installed only for ComboBox.
            combo->setEditable(c.kind == ControlKind::ComboBox);
            combo->setInsertPolicy(QComboBox::NoInsert);
            if (QLineEdit* edit = combo->lineEdit()) {
                // No completion either: it would pick an entry from what was typed.
                combo->setCompleter(nullptr);
                auto* guard = new TypedTextGuard(combo);
                combo->installEventFilter(guard);
                // The filter goes on both objects: focus loss and Return may arrive at either.
                edit->installEventFilter(guard);
            }
            w = combo;
            break;
        }
        case ControlKind::ListBox:
            w = new QListWidget(widget);
            break;
        case ControlKind::Picture:
            w = new PictureWidget(widget, this, c.id, (c.style & kStyleBorder) != 0);
            break;
        }
        // A non-radio control marked kStyleGroup ends the current radio group, so the next radio
        // button starts a new one.
        if (c.kind != ControlKind::RadioButton && (c.style & kStyleGroup))
            radioGroup = nullptr;
        w->setFont(font);
        int height = DluToPixelsY(c.h, base);
        if (c.kind == ControlKind::ComboBox || c.kind == ControlKind::DropDownList)
            height = std::min(height, w->sizeHint().height()); // the template gives the list's
        w->setGeometry(DluToPixelsX(c.x, base), DluToPixelsY(c.y, base), DluToPixelsX(c.w, base),
                       height);
        w->setEnabled((c.style & kStyleDisabled) == 0);
        if (c.style & kStyleHidden)
            w->setVisible(false);

        // Controls without an id, or with a duplicate id, are still built and still send Command
        // with their id. They just cannot be looked up.
        if (c.id != kNoControlId && !items.count(c.id)) {
            items[c.id] = w;
            kinds[c.id] = c.kind;
        }
        const int id = c.id;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Covers push buttons, radio buttons and check boxes alike; all send kNotifyClicked.
            QObject::connect(button, &QAbstractButton::clicked,
                             [this, id] { Command(id, kNotifyClicked); });
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // activated fires only for a choice made by the operator. A selection set from code
            // does not reach OnCommand.
            QObject::connect(combo, &QComboBox::activated,
                             [this, id] { Command(id, kNotifySelChange); });
            // Kept in sync on every index change, including ones made from code, so the box's own
            // tip is always that of its current entry. Passing combo as the context ends the
            // connection with the box.
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo](int index) {
                combo->setToolTip(combo->itemData(index, Qt::ToolTipRole).toString());
            });
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // Only a click sends the notification; moving through the list with the keyboard does
            // not.
            QObject::connect(list, &QListWidget::itemClicked,
                             [this, id] { Command(id, kNotifySelChange); });
        }
    }
    return true;
}

CDialog::CDialog(DialogTemplate dialogTemplate) : m_impl(std::make_unique<Impl>()) {
    // Set before anything else, as each Impl wrapper and lambda calls back through self.
    m_impl->self = this;
    m_impl->tmpl = std::move(dialogTemplate);
}

CDialog::~CDialog() {
    *m_impl->alive = false;
    std::erase(g_built, m_impl.get());
    // The controls are children of the widget and are deleted with it. QPointer::data is null if
    // it was never built or was already deleted, and deleting null does nothing.
    delete m_impl->widget.data();
}

// A second call returns true at once and does not run OnInitDialog again.
bool CDialog::Create() {
    if (m_impl->widget)
        return true;
    if (!m_impl->Build())
        return false;
    // Registered before OnInitDialog, so NewestOpenDialog already finds the dialog during its
    // initialisation.
    g_built.push_back(m_impl.get());
    try {
        OnInitDialog();
    } catch (const std::exception& e) {
        ReportEscapedException("OnInitDialog", e.what());
    } catch (...) {
        ReportEscapedException("OnInitDialog", "unknown");
    }
    return true;
}

int CDialog::DoModal() {
    if (!Create())
        return -1;
    // Covers EndDialog inside OnInitDialog: the code is returned without ever entering exec or
    // showing the window.
    if (m_impl->ended)
        return m_impl->code;
    m_impl->inLoop = true;
    const int code = m_impl->widget->exec();
    m_impl->inLoop = false;
    // The code stored by EndDialog takes precedence over what exec returns.
    return m_impl->ended ? m_impl->code : code;
}

void CDialog::Show() {
    if (m_impl->widget)
        m_impl->widget->show();
}

bool CDialog::IsCreated() const {
    return m_impl->widget != nullptr;
}

void CDialog::EndDialog(int code) {
    // Runs on the GUI thread. From another thread it is queued, and ended only becomes true once
    // it has run there.
    m_impl->OnGui([impl = m_impl.get(), code] {
        impl->ended = true;
        impl->code = code;
        // Before the loop starts, done() only hides the unshown window; DoModal then sees ended
        // and skips exec.
        if (impl->widget)
            impl->widget->done(code);
    });
}

bool CDialog::IsEnded() const {
    return m_impl->ended;
}
int CDialog::EndCode() const {
    return m_impl->code;
}

DialogBaseUnits CDialog::BaseUnits() const {
    return m_impl->base;
}

void CDialog::SetTitle(std::u16string_view title) {
    // The text is copied into the lambda, as the view may not outlive a posted call.
    m_impl->OnGui([impl = m_impl.get(), t = std::u16string(title)] {
        impl->tmpl.title = t;
        if (impl->widget)
            impl->widget->setWindowTitle(ToQ(t));
    });
}

std::u16string CDialog::GetTitle() const {
    // Reads the stored template title, which SetTitle keeps up to date, rather than the window's
    // title.
    return m_impl->ReadOnGui<std::u16string>([impl = m_impl.get()] { return impl->tmpl.title; });
}

bool CDialog::HasItem(int id) const {
    return m_impl->Item(id) != nullptr;
}

void CDialog::SetItemText(int id, std::u16string_view text) {
    // Converted to a QString on the calling thread, so the view is not read later.
    m_impl->OnGui([impl = m_impl.get(), id, t = ToQ(text)] {
        QWidget* w = impl->Item(id);
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(t);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(t);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            box->setTitle(t);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(t);
        else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
            combo->setEditText(t);
    });
}

std::u16string CDialog::GetItemText(int id) const {
    return m_impl->ReadOnGui<std::u16string>([impl = m_impl.get(), id] {
        QWidget* w = impl->Item(id);
        QString t;
        if (auto* label = qobject_cast<QLabel*>(w))
            t = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            t = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            t = box->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            t = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            t = combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString();
        return FromQ(t);
    });
}

void CDialog::EnableItem(int id, bool enable) {
    m_impl->OnGui([impl = m_impl.get(), id, enable] {
        // A control with the id is preferred over a menu command with the same id.
        if (QWidget* w = impl->Item(id))
            w->setEnabled(enable);
        else if (QAction* a = impl->MenuCommand(id))
            a->setEnabled(enable);
    });
}

bool CDialog::IsItemEnabled(int id) const {
    return m_impl->ReadOnGui<bool>([impl = m_impl.get(), id] {
        // The menu command is checked first here, unlike in EnableItem.
        if (QAction* a = impl->MenuCommand(id))
            return a->isEnabled();
        QWidget* w = impl->Item(id);
        return w && w->isEnabled();
    });
}

void CDialog::AddMenuCommand(int id, std::u16string_view text) {
    Impl& impl = *m_impl;
    // Needs the window to be built already. A second command with the same id is ignored.
    if (!impl.widget || impl.MenuCommand(id))
        return;
    auto* action = new QAction(ToQ(text), impl.widget);
    QObject::connect(action, &QAction::triggered,
                     [self = &impl, id] { self->Command(id, kNotifyClicked); });
    impl.widget->addAction(action);
    // Makes a right click or the menu key open the window's actions as a context menu.
    impl.widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    impl.menuCommands[id] = action;
}

void CDialog::ShowItem(int id, bool show) {
    m_impl->OnGui([impl = m_impl.get(), id, show] {
        if (QWidget* w = impl->Item(id))
            w->setVisible(show);
    });
}

bool CDialog::IsItemVisible(int id) const {
    return m_impl->ReadOnGui<bool>([impl = m_impl.get(), id] {
        QWidget* w = impl->Item(id);
        // isHidden reflects only an explicit hide, so a control of a dialog not yet shown still
        // reads as visible.
        return w && !w->isHidden();
    });
}

void CDialog::SetFocusItem(int id) {
    m_impl->OnGui([impl = m_impl.get(), id] {
        if (QWidget* w = impl->Item(id))
            w->setFocus();
    });
}

void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
    m_impl->OnGui([impl = m_impl.get(), firstId, lastId, checkId] {
        // Items are ordered by id, and the range is inclusive. Every button in it is set, check
        // boxes included: only checkId ends up checked.
        for (auto& [id, w] : impl->items) {
            if (id < firstId || id > lastId)
                continue;
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                // An exclusive group refuses to uncheck its checked button; lift it meanwhile.
                QButtonGroup* group = button->group();
                const bool exclusive = group && group->exclusive();
                if (group)
                    group->setExclusive(false);
                // With exclusivity lifted, this can uncheck the group's checked button and leave
                // none checked.
                button->setChecked(id == checkId);
                if (group)
                    group->setExclusive(exclusive);
            }
        }
    });
}

void CDialog::SetCheck(int id, bool checked) {
    m_impl->OnGui([impl = m_impl.get(), id, checked] {
        // A non-button id, or an unknown one, is ignored.
        if (auto* button = qobject_cast<QAbstractButton*>(impl->Item(id))) {
            QButtonGroup* group = button->group();
            const bool exclusive = group && group->exclusive();
            if (group)
                group->setExclusive(false);
            button->setChecked(checked);
            if (group)
                group->setExclusive(exclusive);
        }
    });
}

bool CDialog::IsChecked(int id) const {
    return m_impl->ReadOnGui<bool>([impl = m_impl.get(), id] {
        auto* button = qobject_cast<QAbstractButton*>(impl->Item(id));
        return button && button->isChecked();
    });
}

void CDialog::ResetList(int id) {
    // Unlike most setters here this is not marshalled; it touches the widget directly, hence the
    // GUI-thread rule in the header.
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->clear();
    else if (auto* list = qobject_cast<QListWidget*>(w))
        list->clear();
}

int CDialog::AddListItem(int id, std::u16string_view text) {
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->addItem(ToQ(text));
        // A fresh drop-down list shows no entry until one is selected.
        if (combo->count() == 1)
            combo->setCurrentIndex(-1);
        // The return value is the index of the new entry, which is always last; -1 means the id is
        // not a combo or list box.
        return combo->count() - 1;
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->addItem(ToQ(text));
        return list->count() - 1;
    }
    return -1;
}

int CDialog::GetListCount(int id) const {
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->count();
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->count();
    return 0;
}

std::u16string CDialog::GetListItemText(int id, int index) const {
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && index >= 0 && index < combo->count())
        return FromQ(combo->itemText(index));
    if (auto* list = qobject_cast<QListWidget*>(w); list && index >= 0 && index < list->count())
        return FromQ(list->item(index)->text());
    return {};
}

void CDialog::SetListItemTip(int id, int index, std::u16string_view tip) {
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && index >= 0 && index < combo->count()) {
        combo->setItemData(index, ToQ(tip), Qt::ToolTipRole);
        if (index == combo->currentIndex())
            combo->setToolTip(ToQ(tip));
    } else if (auto* list = qobject_cast<QListWidget*>(w);
               list && index >= 0 && index < list->count()) {
        list->item(index)->setToolTip(ToQ(tip));
    }
}

std::u16string CDialog::GetListItemTip(int id, int index) const {
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && index >= 0 && index < combo->count())
        return FromQ(combo->itemData(index, Qt::ToolTipRole).toString());
    if (auto* list = qobject_cast<QListWidget*>(w); list && index >= 0 && index < list->count())
        return FromQ(list->item(index)->toolTip());
    return {};
}

bool CDialog::SetListSelection(int id, int index) {
    // Checks the range through GetListCount; an unknown id has count 0, so every index fails.
    if (index < 0 || index >= GetListCount(id))
        return false;
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(index);
    else if (auto* list = qobject_cast<QListWidget*>(w))
        list->setCurrentRow(index);
    return true;
}

int CDialog::GetListSelection(int id) const {
    QWidget* w = m_impl->Item(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentIndex();
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->currentRow();
    return -1;
}

PixelRect CDialog::GetItemRect(int id) const {
    return m_impl->ReadOnGui<PixelRect>([impl = m_impl.get(), id] {
        QWidget* w = impl->Item(id);
        if (!w)
            return PixelRect{};
        const QRect g = w->geometry();
        // Right and bottom are exclusive. For example, geometry at (10, 20) of size 30 x 40 gives
        // {10, 20, 40, 60}. An unknown id gives all zeros.
        return PixelRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    });
}

void CDialog::SetItemRect(int id, const PixelRect& rect) {
    m_impl->OnGui([impl = m_impl.get(), id, rect] {
        if (QWidget* w = impl->Item(id))
            w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    });
}

void CDialog::MoveItemDlu(int id, int x, int y, int w, int h) {
    const DialogBaseUnits b = m_impl->base;
    const int left = DluToPixelsX(x, b), top = DluToPixelsY(y, b);
    // Width and height are converted separately and added to the converted origin. Each value is
    // rounded on its own, so edges may differ by a pixel from converting x + w as a whole.
    SetItemRect(id, PixelRect{left, top, left + DluToPixelsX(w, b), top + DluToPixelsY(h, b)});
}

void CDialog::InvalidateItem(int id) {
    m_impl->OnGui([impl = m_impl.get(), id] {
        if (QWidget* w = impl->Item(id))
            w->update();
    });
}

void CDialog::SetItemImage(int id, const CCanvas& image) {
    // Copied on the calling thread, so the canvas may be drawn on again as soon as this returns.
    QImage copy = *static_cast<const QImage*>(image.NativeImage());
    m_impl->OnGui([impl = m_impl.get(), id, copy] {
        // dynamic_cast is used because PictureWidget declares no Q_OBJECT, which qobject_cast
        // needs.
        if (auto* picture = dynamic_cast<PictureWidget*>(impl->Item(id)))
            picture->SetImage(copy);
    });
}

bool CDialog::ClickItem(int id) {
    // Menu commands are tried before controls, and they have no hidden state to check.
    if (QAction* action = m_impl->MenuCommand(id)) {
        if (!action->isEnabled())
            return false;
        action->trigger();
        return true;
    }
    auto* button = qobject_cast<QAbstractButton*>(m_impl->Item(id));
    if (!button || !button->isEnabled() || button->isHidden())
        return false;
    // click() emits clicked synchronously, so OnCommand has run by the time this returns.
    button->click();
    return true;
}

bool CDialog::PickListItem(int id, int index) {
    QWidget* w = m_impl->Item(id);
    if (!w || !w->isEnabled() || w->isHidden() || !SetListSelection(id, index))
        return false;
    // Sent directly, because setting the selection from code emits neither activated nor
    // itemClicked.
    m_impl->Command(id, kNotifySelChange);
    return true;
}

bool CDialog::SaveScreenshot(const std::string& pngPath) {
    if (!m_impl->widget)
        return false;
    // Polishing first applies the style, so grab() renders the controls as they would appear even
    // if the window was never shown.
    m_impl->widget->ensurePolished();
    const QPixmap picture = m_impl->widget->grab();
    return !picture.isNull() && picture.save(QString::fromStdString(pngPath), "PNG");
}

void* CDialog::NativeWindow() const {
    return m_impl->widget.data();
}

void CDialog::OnCommand(int id, int notification) {
    // Only a click on kIdOk or kIdCancel ends the dialog, with that id as its code. Other commands
    // are left to overrides.
    if (notification == kNotifyClicked && (id == kIdOk || id == kIdCancel))
        EndDialog(id);
}

void CDialog::OnPaint(int, CCanvas&) {}

CDialog* NewestOpenDialog() {
    // Searches from the newest entry back, skipping ended dialogs that have not yet been
    // destroyed.
    for (auto it = g_built.rbegin(); it != g_built.rend(); ++it)
        if (!(*it)->ended)
            return (*it)->self;
    return nullptr;
}

bool IsDialogWindow(const void* nativeWindow) {
    for (const CDialog::Impl* impl : g_built)
        if (impl->widget && static_cast<const void*>(
                                static_cast<const QWidget*>(impl->widget.data())) == nativeWindow)
            return true;
    return false;
}

} // namespace azimbra
