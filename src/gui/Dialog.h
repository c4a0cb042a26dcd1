// CDialog: a modal dialog built from a template, its controls addressed by numeric id and its
// events handed to On<Event> methods of the concrete dialog.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "gui/Canvas.h"
#include "gui/DialogTemplate.h"

namespace azimbra {

// Notification codes that come with OnCommand.
constexpr int kNotifyClicked = 0;   // a button was pressed
constexpr int kNotifySelChange = 1; // the operator picked another entry of a combo or list box

// End codes and command ids of the standard buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// A rectangle in pixels, relative to the dialog's client area.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CDialog {
public:
    explicit CDialog(DialogTemplate dialogTemplate);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Builds the window, runs OnInitDialog and the modal loop until EndDialog; returns its code.
    // A dialog ended inside OnInitDialog returns at once without ever being shown.
    int DoModal();
    // Builds the window and runs OnInitDialog without showing it or entering a loop: for tests
    // and for screenshots. Returns false when the window could not be built.
    bool Create();
    // Shows a created dialog without a modal loop.
    void Show();
    bool IsCreated() const;

    // Ends the modal loop with code (also before the loop has started).
    void EndDialog(int code);
    bool IsEnded() const;
    int EndCode() const;

    // Dialog units of this dialog's font.
    DialogBaseUnits BaseUnits() const;

    void SetTitle(std::u16string_view title);
    std::u16string GetTitle() const;

    // Control access by id; unknown ids do nothing and read as empty, disabled, hidden.
    bool HasItem(int id) const;
    void SetItemText(int id, std::u16string_view text);
    std::u16string GetItemText(int id) const;
    void EnableItem(int id, bool enable);
    bool IsItemEnabled(int id) const;
    void ShowItem(int id, bool show);
    // Whether the control is shown as part of the dialog (independent of the dialog itself).
    bool IsItemVisible(int id) const;
    void SetFocusItem(int id);

    // A command in the window's own menu, where the template has no room for a button: the
    // operator opens it with a right click on the window or the menu key. Picking it calls
    // OnCommand(id, kNotifyClicked); EnableItem, IsItemEnabled and ClickItem reach it by its id
    // as they reach a button. GUI thread.
    void AddMenuCommand(int id, std::u16string_view text);

    // Radio buttons and check boxes.
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void SetCheck(int id, bool checked);
    bool IsChecked(int id) const;

    // Combo and list boxes, from the GUI thread. Indices from 0; -1 is no selection.
    void ResetList(int id);
    int AddListItem(int id, std::u16string_view text);
    int GetListCount(int id) const;
    std::u16string GetListItemText(int id, int index) const;
    // A tip shown over the entry in the open list, and over a combo box while the entry is its
    // selection.
    void SetListItemTip(int id, int index, std::u16string_view tip);
    std::u16string GetListItemTip(int id, int index) const;
    // Returns false (and leaves the selection) when the index is outside the list.
    bool SetListSelection(int id, int index);
    int GetListSelection(int id) const;

    // Position of a control in pixels relative to the client area, and moving it.
    PixelRect GetItemRect(int id) const;
    void SetItemRect(int id, const PixelRect& rect);
    void MoveItemDlu(int id, int x, int y, int w, int h);

    // Picture controls: redraw soon (from any thread), or show a fixed image.
    void InvalidateItem(int id);
    void SetItemImage(int id, const CCanvas& image);

    // Presses a button as the operator would: nothing happens when it is disabled or hidden.
    // Returns whether the press was delivered.
    bool ClickItem(int id);
    // Picks a list entry as the operator would (sends kNotifySelChange).
    bool PickListItem(int id, int index);

    // The program is asked to end (a signal from a host program or a terminal): the dialog ends
    // the way its own way out does. One that cannot end yet (a calibration still delivering its
    // results, say) simply returns: it is asked again shortly, for as long as it is open.
    virtual void OnTerminate() { OnCancel(); }

    // Writes the dialog as it would look on screen into a PNG file.
    bool SaveScreenshot(const std::string& pngPath);

    // The toolkit's window behind the dialog; for the dialog layer only.
    void* NativeWindow() const;

protected:
    // Handlers. Exceptions must not leave them; the layer catches and reports any that do.
    virtual bool OnInitDialog() { return true; }
    virtual void OnCommand(int id, int notification);
    // The Esc key; by default the dialog ends with kIdCancel.
    virtual void OnCancel() { EndDialog(kIdCancel); }
    // The window's close box; by default the same as Esc.
    virtual void OnClose() { OnCancel(); }
    // A picture control needs drawing: draw its whole picture into canvas (its size).
    virtual void OnPaint(int id, CCanvas& canvas);

public:
    struct Impl; // the toolkit side, opaque to users of the layer

private:
    std::unique_ptr<Impl> m_impl;
};

// The dialog created last of those built and not yet ended (null when none is open), and
// whether a toolkit window is one of the layer's dialogs. On the GUI thread.
CDialog* NewestOpenDialog();
bool IsDialogWindow(const void* nativeWindow);

} // namespace azimbra
