#pragma once
// The window that shows the result table: a grid over the table, a bottom panel with a status
// label and a button. The toolkit code lives in qt/ and win32/; the window's behaviour is the
// caller's, through the events.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/TRxMemoryData.h"

namespace tav::gui {

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

inline constexpr int VK_RETURN_KEY = 13;

struct ShiftState {
    bool shift = false, ctrl = false, alt = false;
};

struct GridColumn {
    std::string field;   // column of the table shown
    std::string header;  // Windows-1251
    int width;           // pixels; 0 for the grid's default
};

struct ResultsDesign {
    int width = 761, height = 288;
    int panelHeight = 36;
    int labelLeft = 8, labelTop = 13;
    int buttonLeft = 663, buttonTop = 6, buttonWidth = 86, buttonHeight = 25;
    std::string buttonCaption;
    std::vector<GridColumn> columns;
};

class ResultsViewEvents {
public:
    virtual ~ResultsViewEvents() = default;
    virtual void OnButtonClick() = 0;
    // Every key pressed while the window is active, before the focused control gets it.
    virtual void OnKeyDown(int virtualKey, ShiftState shift) = 0;
    // A key pressed in an in-place editor of the grid.
    virtual void OnEditKeyDown(int virtualKey, ShiftState shift) = 0;
};

class ResultsView {
public:
    virtual ~ResultsView() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // Shows the window modally over the owner, the grid on the table's current row; returns the
    // modal result (mrCancel when closed through the frame). The table's current row follows the grid.
    virtual int ShowModal() = 0;
    // Ends the modal showing with the result.
    virtual void EndModal(int result) = 0;
    virtual bool Visible() const = 0;
    // The toolkit's own window object, for tests that drive it.
    virtual void* NativeWindow() = 0;

    // Nullptr when the toolkit has no display.
    static std::unique_ptr<ResultsView> Create(const ResultsDesign& design, data::TRxMemoryData& table,
                                               ResultsViewEvents& events);
};

}  // namespace tav::gui
