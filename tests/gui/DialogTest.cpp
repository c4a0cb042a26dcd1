// Dialogs built from templates: dialog units, controls by id, handlers, the modal loop.
#include "gui/Dialog.h"
#include "gui/GuiThread.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <vector>

using namespace azimbra;

namespace {

// The fixture's expected widths follow the rule the next comment shows as (width / 26 + 1) / 2, so
// 286 / 26 = 11 gives (11 + 1) / 2 = 6.
TEST(DialogUnits, ConvertLikeTheWindowSystem) {
    // The classic 8-point shell font: 52 letters 286 px wide, 13 px high -> 6 x 13 base units.
    EXPECT_EQ(BaseUnitsFromMetrics(286, 13).x, 6);
    EXPECT_EQ(BaseUnitsFromMetrics(286, 13).y, 13);
    // The average is rounded, not truncated: 338 / 26 = 13 -> 7.
    EXPECT_EQ(BaseUnitsFromMetrics(338, 16).x, 7);
    // One pixel less gives 337 / 26 = 12 in integer division, and (12 + 1) / 2 stays at 6. This
    // pair pins the rounding boundary.
    EXPECT_EQ(BaseUnitsFromMetrics(337, 16).x, 6);

    // One conversion case: a length in dialog units, the base unit on the converted axis, and the
    // expected pixels.
    struct Case {
        int dlu, base, pixels;
    };
    // Horizontal: dlu * base / 4, vertical: dlu * base / 8, both rounded half away from zero.
    const Case horizontal[] = {{230, 6, 345}, {5, 6, 8},   {1, 6, 2},
                               {0, 6, 0},     {-5, 6, -8}, {4, 7, 7}};
    // The vertical base 13 passed here must not change the horizontal results. Examples: 5 * 6 / 4
    // = 7.5 -> 8, and -5 * 6 / 4 = -7.5 -> -8, away from zero.
    for (const Case& c : horizontal)
        EXPECT_EQ(DluToPixelsX(c.dlu, {c.base, 13}), c.pixels) << c.dlu << " x " << c.base;
    // 205 * 13 / 8 = 333.125 -> 333, and 4 * 13 / 8 = 6.5 -> 7. The last case mirrors 3 * 13 / 8 =
    // 4.875 -> 5 to -5.
    const Case vertical[] = {{205, 13, 333}, {3, 13, 5}, {4, 13, 7}, {8, 16, 16}, {-3, 13, -5}};
    for (const Case& c : vertical)
        EXPECT_EQ(DluToPixelsY(c.dlu, {6, c.base}), c.pixels) << c.dlu << " x " << c.base;
}

// A template using every kind of control the program's windows need.
DialogTemplate SampleTemplate() {
    // The template is 200 x 120 dialog units. Every test below builds its controls from these ids
    // and styles.
    DialogTemplate t;
    t.title = u"Sample";
    t.width = 200;
    t.height = 120;
    // Style defaults to kStyleNone, so only the controls that pass a style flag differ from a
    // plain control.
    auto add = [&t](int id, ControlKind kind, int x, int y, int w, int h, std::u16string text,
                    uint32_t style = kStyleNone) {
        t.controls.push_back(ControlTemplate{id, kind, x, y, w, h, std::move(text), style});
    };
    // The non-ASCII degree sign is read back unchanged in TextsAndStatesById.
    add(10, ControlKind::Static, 5, 5, 60, 8, u"Heading: 12°");
    // Without an id this label cannot be reached by any item call.
    add(kNoControlId, ControlKind::Static, 5, 15, 60, 8, u"label");
    add(11, ControlKind::GroupBox, 5, 25, 80, 40, u"Größe");
    // kStyleGroup opens a radio group, so 20 and 21 form one group. RadioGroupsAreIndependent
    // depends on this split.
    add(20, ControlKind::RadioButton, 10, 35, 40, 10, u"A", kStyleGroup | kStyleChecked);
    add(21, ControlKind::RadioButton, 10, 45, 40, 10, u"B");
    // A second kStyleGroup opens the group 30 and 31. Checking 31 below leaves 20 checked too.
    add(30, ControlKind::RadioButton, 50, 35, 40, 10, u"Soft", kStyleGroup);
    add(31, ControlKind::RadioButton, 50, 45, 40, 10, u"Hard", kStyleChecked);
    add(40, ControlKind::CheckBox, 100, 5, 60, 10, u"Check");
    add(41, ControlKind::Edit, 100, 20, 90, 14, u"C:\\path", kStyleReadOnly);
    // The 60 units are the height of the dropped list. BuildsControlsAtDialogUnitPositions expects
    // a smaller closed box.
    add(42, ControlKind::ComboBox, 100, 40, 60, 60, u"");
    add(43, ControlKind::DropDownList, 100, 60, 60, 60, u"");
    add(44, ControlKind::ListBox, 100, 80, 60, 30, u"");
    // Id 50 is drawn only by CSampleDialog::OnPaint.
    add(50, ControlKind::Picture, 5, 70, 80, 20, u"");
    add(60, ControlKind::PushButton, 5, 100, 50, 14, u"Go");
    // The disabled button and the hidden one are used to show that clicks on them are refused.
    add(61, ControlKind::PushButton, 60, 100, 50, 14, u"Off", kStyleDisabled);
    add(62, ControlKind::PushButton, 115, 100, 50, 14, u"Gone", kStyleHidden);
    // The close button's id is also the code DoModal returns when it is clicked.
    add(kIdOk, ControlKind::PushButton, 150, 100, 45, 14, u"Close", kStyleDefault);
    return t;
}

class CSampleDialog : public CDialog {
public:
    CSampleDialog() : CDialog(SampleTemplate()) {}
    // Each (id, notification) pair that reaches OnCommand, in order. Tests compare the whole
    // vector to prove that nothing else arrived.
    std::vector<std::pair<int, int>> commands;
    int inits = 0;
    int cancels = 0;
    // When set, OnInitDialog ends the dialog before it is ever shown.
    bool endInInit = false;
    // When set, OnCancel refuses by not calling the base handler.
    bool swallowCancel = false;

protected:
    bool OnInitDialog() override {
        ++inits;
        if (endInInit)
            EndDialog(0);
        return true;
    }
    void OnCommand(int id, int notification) override {
        // The pair is recorded before any handling, so the click that ends the dialog is recorded
        // too.
        commands.emplace_back(id, notification);
        // The "Go" button ends with code 7, and the command still goes on to the base handler.
        if (id == 60)
            EndDialog(7);
        CDialog::OnCommand(id, notification);
    }
    void OnCancel() override {
        ++cancels;
        // Skipping the base call keeps the dialog open. EscapeGoesToOnCancelWhichMayRefuse then
        // needs the OK click to end it.
        if (!swallowCancel)
            CDialog::OnCancel();
    }
    void OnPaint(int id, CCanvas& canvas) override {
        // The whole canvas is pure blue, so the screenshot's pixel at the picture's centre must be
        // (0, 0, 255).
        if (id == 50)
            canvas.FillRect(0, 0, canvas.Width(), canvas.Height(), Rgb{0, 0, 255});
    }
};

class DialogTest : public ::testing::Test {
protected:
    // Every dialog needs the GUI initialised first, so the test stops here if that fails.
    void SetUp() override { ASSERT_TRUE(InitGui()); }
};

TEST_F(DialogTest, BuildsControlsAtDialogUnitPositions) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.inits, 1);
    // Base units come from the font actually used, so only a plausible range is checked, not exact
    // values.
    const DialogBaseUnits base = dlg.BaseUnits();
    // An 8-point user-interface font: a few pixels per dialog unit, as on any desktop.
    EXPECT_GE(base.x, 5);
    EXPECT_LE(base.x, 9);
    EXPECT_GE(base.y, 11);
    EXPECT_LE(base.y, 17);

    // The edit's template rectangle is (100, 20) with size 90 x 14 dialog units, each converted on
    // its own axis.
    const PixelRect edit = dlg.GetItemRect(41);
    EXPECT_EQ(edit.left, DluToPixelsX(100, base));
    EXPECT_EQ(edit.top, DluToPixelsY(20, base));
    EXPECT_EQ(edit.Width(), DluToPixelsX(90, base));
    EXPECT_EQ(edit.Height(), DluToPixelsY(14, base));
    // A combo box's template height is that of its dropped list, not of the closed box.
    EXPECT_LT(dlg.GetItemRect(42).Height(), DluToPixelsY(60, base));

    // The arguments are id, x, y, width and height, all in dialog units and converted with the
    // same base units.
    dlg.MoveItemDlu(60, 10, 90, 40, 12);
    const PixelRect moved = dlg.GetItemRect(60);
    EXPECT_EQ(moved.left, DluToPixelsX(10, base));
    EXPECT_EQ(moved.top, DluToPixelsY(90, base));
    // This call takes pixels directly. The height 24 - 4 = 20 shows right and bottom are exclusive
    // edges.
    dlg.SetItemRect(60, PixelRect{3, 4, 53, 24});
    EXPECT_EQ(dlg.GetItemRect(60).left, 3);
    EXPECT_EQ(dlg.GetItemRect(60).Height(), 20);
}

// A dialog keeps its template's size: the window cannot be resized and asks the window manager
// for no maximize or minimize button.
TEST_F(DialogTest, FixedSizeWithoutMaximizeButton) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const auto* window = static_cast<const QWidget*>(dlg.NativeWindow());
    // Equal minimum and maximum sizes are how Qt fixes a window's size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(DialogTest, TextsAndStatesById) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetTitle(), u"Sample");
    EXPECT_EQ(dlg.GetItemText(10), u"Heading: 12°");
    EXPECT_EQ(dlg.GetItemText(11), u"Größe");
    EXPECT_EQ(dlg.GetItemText(41), u"C:\\path");
    // Cyrillic letters and an embedded newline must be stored exactly as given.
    dlg.SetItemText(10, u"Кур: 359°\nBAD");
    EXPECT_EQ(dlg.GetItemText(10), u"Кур: 359°\nBAD");
    dlg.SetItemText(60, u"Stop Calibration");
    EXPECT_EQ(dlg.GetItemText(60), u"Stop Calibration");

    EXPECT_TRUE(dlg.IsItemEnabled(60));
    EXPECT_FALSE(dlg.IsItemEnabled(61));
    EXPECT_TRUE(dlg.IsItemVisible(60));
    EXPECT_FALSE(dlg.IsItemVisible(62));
    // These calls undo the disabled and hidden template styles at run time.
    dlg.EnableItem(61, true);
    dlg.ShowItem(62, true);
    dlg.EnableItem(60, false);
    EXPECT_TRUE(dlg.IsItemEnabled(61));
    EXPECT_TRUE(dlg.IsItemVisible(62));
    EXPECT_FALSE(dlg.IsItemEnabled(60));

    // Unknown ids are harmless.
    EXPECT_FALSE(dlg.HasItem(999));
    // Setting text on an unknown id does nothing, and reading it gives an empty string.
    dlg.SetItemText(999, u"x");
    EXPECT_EQ(dlg.GetItemText(999), u"");
    EXPECT_FALSE(dlg.IsItemVisible(999));
}

TEST_F(DialogTest, RadioGroupsAreIndependent) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // The initial states come from kStyleChecked, one per group.
    EXPECT_TRUE(dlg.IsChecked(20));
    EXPECT_TRUE(dlg.IsChecked(31));

    // Clicking in one group leaves the other alone and reports the click.
    EXPECT_TRUE(dlg.ClickItem(21));
    EXPECT_FALSE(dlg.IsChecked(20));
    EXPECT_TRUE(dlg.IsChecked(21));
    EXPECT_TRUE(dlg.IsChecked(31));
    ASSERT_FALSE(dlg.commands.empty());
    EXPECT_EQ(dlg.commands.back(), std::make_pair(21, kNotifyClicked));

    // Only the range 30..31 is touched. 21 stays checked from the earlier click.
    dlg.CheckRadioButton(30, 31, 30);
    EXPECT_TRUE(dlg.IsChecked(30));
    EXPECT_FALSE(dlg.IsChecked(31));
    EXPECT_TRUE(dlg.IsChecked(21));
    // Checking nothing of a range clears it, as the window system allows.
    dlg.CheckRadioButton(20, 21, 0);
    EXPECT_FALSE(dlg.IsChecked(20));
    EXPECT_FALSE(dlg.IsChecked(21));

    // A click toggles the check box and is also reported as a command.
    EXPECT_TRUE(dlg.ClickItem(40));
    EXPECT_TRUE(dlg.IsChecked(40));
    dlg.SetCheck(40, false);
    EXPECT_FALSE(dlg.IsChecked(40));
}

TEST_F(DialogTest, ClicksReachOnlyEnabledVisibleButtons) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_FALSE(dlg.ClickItem(61)); // disabled
    EXPECT_FALSE(dlg.ClickItem(62)); // hidden
    EXPECT_TRUE(dlg.commands.empty());
    // OnCommand ends the dialog with code 7, and that is visible without any modal loop.
    EXPECT_TRUE(dlg.ClickItem(60));
    EXPECT_EQ(dlg.commands, (std::vector<std::pair<int, int>>{{60, kNotifyClicked}}));
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.EndCode(), 7);
}

// A command in the window's menu stands where the template has no room: it is reached by id like
// a button, disabled like one, and the window offers it on a right click.
TEST_F(DialogTest, MenuCommandsAreReachedLikeButtons) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.AddMenuCommand(90, u"Restore ...");
    // A second command with the same id is ignored: exactly one action remains, with the first
    // text.
    dlg.AddMenuCommand(90, u"Twice");
    auto* widget = static_cast<QWidget*>(dlg.NativeWindow());
    ASSERT_EQ(widget->actions().size(), 1);
    EXPECT_EQ(widget->actions().front()->text(), QStringLiteral("Restore ..."));
    // With this policy, Qt shows the window's actions as its right-click menu.
    EXPECT_EQ(widget->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(dlg.IsItemEnabled(90));
    dlg.EnableItem(90, false);
    EXPECT_FALSE(dlg.IsItemEnabled(90));
    // A disabled menu command refuses the click and sends nothing, like a disabled button.
    EXPECT_FALSE(dlg.ClickItem(90));
    EXPECT_TRUE(dlg.commands.empty());
    dlg.EnableItem(90, true);
    EXPECT_TRUE(dlg.ClickItem(90));
    EXPECT_EQ(dlg.commands, (std::vector<std::pair<int, int>>{{90, kNotifyClicked}}));
}

TEST_F(DialogTest, ListsAndCombos) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // The combo box, the drop-down list and the list box share one list interface, so each must
    // behave the same.
    for (int id : {42, 43, 44}) {
        SCOPED_TRACE(id);
        // -1 means nothing is selected.
        EXPECT_EQ(dlg.GetListSelection(id), -1);
        EXPECT_EQ(dlg.AddListItem(id, u"COM 1"), 0);
        EXPECT_EQ(dlg.AddListItem(id, u"COM 10"), 1);
        EXPECT_EQ(dlg.GetListSelection(id), -1);
        // Index 2 is past the two items, so the call fails and the selection stays -1.
        EXPECT_FALSE(dlg.SetListSelection(id, 2));
        EXPECT_EQ(dlg.GetListSelection(id), -1);
        EXPECT_TRUE(dlg.SetListSelection(id, 1));
        EXPECT_EQ(dlg.GetListSelection(id), 1);
        EXPECT_EQ(dlg.GetListItemText(id, 1), u"COM 10");
        // An index out of range gives empty text rather than failing.
        EXPECT_EQ(dlg.GetListItemText(id, 5), u"");
        dlg.ResetList(id);
        EXPECT_EQ(dlg.GetListCount(id), 0);
    }
    // Selecting from code sends nothing; the operator's pick does.
    EXPECT_TRUE(dlg.commands.empty());
    dlg.AddListItem(43, u"9600");
    dlg.AddListItem(43, u"115200");
    // PickListItem acts as the operator, so it sends kNotifySelChange and shows the picked item as
    // the box's text.
    EXPECT_TRUE(dlg.PickListItem(43, 1));
    EXPECT_EQ(dlg.commands, (std::vector<std::pair<int, int>>{{43, kNotifySelChange}}));
    EXPECT_EQ(dlg.GetItemText(43), u"115200");
}

TEST_F(DialogTest, EndedDuringInitReturnsWithoutShowing) {
    CSampleDialog dlg;
    dlg.endInInit = true;
    // DoModal returns the code given to EndDialog during OnInitDialog.
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(dlg.inits, 1);
}

TEST_F(DialogTest, ModalLoopEndsWithTheHandlersCode) {
    CSampleDialog dlg;
    // The posted click runs inside the modal loop, after DoModal has started, and ends it through
    // OnCommand with code 7.
    PostToGui([&dlg] { dlg.ClickItem(60); });
    EXPECT_EQ(dlg.DoModal(), 7);

    CSampleDialog closing;
    PostToGui([&closing] { closing.ClickItem(kIdOk); });
    EXPECT_EQ(closing.DoModal(), kIdOk);
}

TEST_F(DialogTest, EscapeGoesToOnCancelWhichMayRefuse) {
    CSampleDialog dlg;
    dlg.swallowCancel = true;
    PostToGui([&dlg] {
        // reject() routes to OnCancel, which refuses. cancels == 1 proves it ran exactly once
        // before the OK click ended the dialog.
        static_cast<QDialog*>(dlg.NativeWindow())->reject(); // what Esc does
        dlg.ClickItem(kIdOk);
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.cancels, 1);
}

TEST_F(DialogTest, PicturesArePaintedByTheDialog) {
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const std::string path = std::string(AZIMBRA_BINARY_DIR) + "/test_dialog_sample.png";
    ASSERT_TRUE(dlg.SaveScreenshot(path));
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    const PixelRect picture = dlg.GetItemRect(50);
    // The screenshot may have more pixels than the widget's logical size, for example twice as
    // many at a device pixel ratio of 2. Logical coordinates are scaled by this ratio.
    const double scale =
        static_cast<double>(shot.width()) / static_cast<QWidget*>(dlg.NativeWindow())->width();
    // The sample point is the centre of the picture's rectangle, converted into screenshot pixels.
    const QColor mid =
        shot.pixelColor(static_cast<int>((picture.left + picture.Width() / 2) * scale),
                        static_cast<int>((picture.top + picture.Height() / 2) * scale));
    EXPECT_EQ(mid, QColor(0, 0, 255));
}

} // namespace
