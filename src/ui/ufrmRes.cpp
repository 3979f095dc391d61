#include "ui/ufrmRes.h"

#include "platform/gui/Application.h"
#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"

using namespace tav::literals;

namespace tav::ui {
namespace {

std::vector<data::TextFieldDef> ResultColumns() {
    std::vector<data::TextFieldDef> defs;
    for (const auto& f : record::CorrespondentFields) defs.push_back({std::string(f.name), f.width});
    return defs;
}

gui::ResultsDesign MakeDesign() {
    gui::ResultsDesign d;
    d.buttonCaption = std::string(u8"Избери"_cp);
    // Display order: the identity-card columns stand between the address and the telephone.
    d.columns = {
        {"COR_NAME", std::string(u8"Име"_cp), 200},
        {"COR_CITY", std::string(u8"Населено място"_cp), 120},
        {"COR_ADDR", std::string(u8"Адрес"_cp), 250},
        {"CORLKOBL", std::string(u8"Лична карта - Област"_cp), 0},
        {"CORLKDATE", std::string(u8"Лична карта - дата"_cp), 0},
        {"COR_PHONE", std::string(u8"Телефон"_cp), 100},
        {"COR_MOBPHONE", std::string(u8"Моб. телефон"_cp), 100},
        {"COR_EMAIL", std::string(u8"Ел. поща"_cp), 150},
        {"COR_PASPDATA", std::string(u8"Документ съмол."_cp), 150},
        {"COR_MOLNAME", std::string(u8"МОЛ"_cp), 250},
        {"COR_PCODE", std::string(u8"Пощенски код"_cp), 50},
        {"APPID", std::string(u8"Местоположение"_cp), 150},
    };
    return d;
}

}  // namespace

const gui::ResultsDesign& TfrmRes::Design() {
    static const gui::ResultsDesign design = MakeDesign();
    return design;
}

TfrmRes::TfrmRes() : rxResult(ResultColumns()), caption_(u8"Намерени %s"_cp) { ds.DataSet = &rxResult; }

TfrmRes::~TfrmRes() { DropView(); }

bool TfrmRes::HasWindow() const { return gui::ToolkitAvailable(); }

gui::ResultsView* TfrmRes::View() {
    if (view_) return view_.get();
    view_ = gui::ResultsView::Create(Design(), rxResult, *this);
    if (!view_) return nullptr;
    view_->SetCaption(caption_);
    std::string label;
    {
        const std::lock_guard<std::mutex> hold(labelLock_);
        viewThread_ = std::this_thread::get_id();
        label = label1_;
    }
    view_->SetStatusText(label);
    return view_.get();
}

void TfrmRes::DropView() noexcept {
    {
        const std::lock_guard<std::mutex> hold(labelLock_);
        viewThread_ = {};
    }
    view_.reset();
}

void TfrmRes::SetCaption(const std::string& text) {
    caption_ = text;
    if (view_) view_->SetCaption(text);
}

std::string TfrmRes::Label1() const {
    const std::lock_guard<std::mutex> hold(labelLock_);
    return label1_;
}

void TfrmRes::SetLabel1(const std::string& text) {
    bool ours = false;
    {
        const std::lock_guard<std::mutex> hold(labelLock_);
        label1_ = text;
        ours = viewThread_ == std::this_thread::get_id();
    }
    if (ours && view_) view_->SetStatusText(text);
}

int TfrmRes::ShowModal() {
    // A second showing from inside the first must not end the first one's state.
    if (showing_.exchange(true)) return gui::mrCancel;
    struct Showing {
        TfrmRes& form;
        ~Showing() {
            form.DropView();
            form.showing_ = false;
        }
    } showing{*this};
    modalResult_ = gui::mrNone;
    gui::ResultsView* view = View();
    if (view == nullptr) return gui::mrCancel;
    modalResult_ = view->ShowModal();
    return modalResult_;
}

void TfrmRes::SetModalResult(int result) {
    modalResult_ = result;
    if (view_ && result != gui::mrNone) view_->EndModal(result);
}

void TfrmRes::BitBtn1Click() { SetModalResult(gui::mrOk); }

// Enter ends the showing whatever Shift, Ctrl or Alt say; the key is not consumed.
void TfrmRes::FormKeyDown(int key, gui::ShiftState) {
    if (key == gui::VK_RETURN_KEY) SetModalResult(gui::mrOk);
}

void TfrmRes::cxGrid1DBTableView1EditKeyDown(int key, gui::ShiftState) {
    if (key == gui::VK_RETURN_KEY) SetModalResult(gui::mrOk);
}

}  // namespace tav::ui
