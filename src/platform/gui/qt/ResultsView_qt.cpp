#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "platform/gui/Application.h"
#include "platform/gui/ResultsView.h"
#include "platform/os/CodePages.h"

namespace tav::gui {
namespace {

QString ToQString(const std::string& cp1251) {
    std::u16string wide = os::Cp1251ToUtf16(cp1251);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

class ResultsModel final : public QAbstractTableModel {
public:
    ResultsModel(const ResultsDesign& design, data::TRxMemoryData& table) : table_(table) {
        for (const auto& c : design.columns) {
            fields_.push_back(table.FieldIndex(c.field));
            headers_.push_back(ToQString(c.header));
        }
    }
    void Refresh() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !table_.Active() ? 0 : table_.RecordCount();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(fields_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount({})) return {};
        return ToQString(table_.CellText(index.row(), fields_[static_cast<std::size_t>(index.column())]));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
            section < static_cast<int>(headers_.size()))
            return headers_[static_cast<std::size_t>(section)];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    data::TRxMemoryData& table_;
    std::vector<int> fields_;
    std::vector<QString> headers_;
};

ShiftState ToShift(Qt::KeyboardModifiers m) {
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

class ResultsDialog final : public QDialog {
public:
    ResultsDialog(const ResultsDesign& design, data::TRxMemoryData& table, ResultsViewEvents& events)
        : design_(design), table_(table), events_(events), model_(design, table) {
        setObjectName("frmRes");
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
        setSizeGripEnabled(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Button));
        setPalette(pal);
        setAutoFillBackground(true);
        setFont(QFont("MS Sans Serif", 8));

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        grid_ = new QTableView(this);
        grid_->setObjectName("cxGrid1");
        grid_->setModel(&model_);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid_->setSortingEnabled(false);
        grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        for (int i = 0; i < static_cast<int>(design.columns.size()); ++i)
            if (design.columns[static_cast<std::size_t>(i)].width > 0)
                grid_->setColumnWidth(i, design.columns[static_cast<std::size_t>(i)].width);
        layout->addWidget(grid_, 1);

        panel_ = new QWidget(this);
        panel_->setObjectName("Panel1");
        panel_->setFixedHeight(design.panelHeight);
        label_ = new QLabel(panel_);
        label_->setObjectName("Label1");
        label_->move(design.labelLeft, design.labelTop);
        QPalette lp = label_->palette();
        lp.setColor(QPalette::WindowText, Qt::red);
        label_->setPalette(lp);
        label_->setFont(QFont("MS Sans Serif", 8));
        button_ = new QPushButton(ToQString(design.buttonCaption), panel_);
        button_->setObjectName("BitBtn1");
        button_->setGeometry(design.buttonLeft, design.buttonTop, design.buttonWidth, design.buttonHeight);
        button_->setAutoDefault(false);
        button_->setDefault(false);
        connect(button_, &QPushButton::clicked, this, [this] { events_.OnButtonClick(); });
        layout->addWidget(panel_);
        setTabOrder(grid_, button_);

        connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current, const QModelIndex&) {
                    if (current.isValid()) table_.MoveTo(current.row());
                });
        resize(design.width, design.height);
    }

    int Run() {
        model_.Refresh();
        if (table_.Active() && table_.RecordCount() > 0) {
            QModelIndex idx = model_.index(table_.RecNo() < 0 ? 0 : table_.RecNo(), 0);
            grid_->setCurrentIndex(idx);
            grid_->selectRow(idx.row());
        }
        winId();  // creates the platform window that the owner binding and key preview need
        FitFrame();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(design_.width / 2, design_.height / 2));  // move() places the frame
        }
        BindOwner();
        grid_->setFocus();
        windowHandle()->installEventFilter(this);
        int result = exec();
        windowHandle()->removeEventFilter(this);
        owner_.reset();
        return result;
    }

    void SetStatus(const QString& text) {
        label_->setText(text);
        label_->adjustSize();
    }

protected:
    // Key preview: the window's own platform window sees every key once, before the focused
    // control, which still receives it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window manager tells the frame's size only once the window is up.
        if (event->type() == QEvent::Expose && watched == windowHandle()) FitFrame();
        if (event->type() == QEvent::KeyPress && watched == windowHandle()) {
            auto* key = static_cast<QKeyEvent*>(event);
            int vk = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) ? VK_RETURN_KEY : key->key();
            events_.OnKeyDown(vk, ToShift(key->modifiers()));
        }
        return QDialog::eventFilter(watched, event);
    }
    // Escape does nothing and Enter has no default button to press.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // Closing through the frame is Cancel.
    void reject() override { done(mrCancel); }

private:
    // The designed size is the outer one, frame included, as on Windows.
    void FitFrame() {
        const QMargins m = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
        if (m == fitted_) return;
        fitted_ = m;
        resize(design_.width - m.left() - m.right(), design_.height - m.top() - m.bottom());
    }

    void BindOwner() {
        std::uint32_t owner = OwnerWindow();
        if (owner == 0 || QGuiApplication::platformName() != QLatin1String("xcb")) return;
        owner_.reset(QWindow::fromWinId(static_cast<WId>(owner)));
        if (owner_ && windowHandle()) windowHandle()->setTransientParent(owner_.get());
    }

    const ResultsDesign& design_;
    data::TRxMemoryData& table_;
    ResultsViewEvents& events_;
    ResultsModel model_;
    QTableView* grid_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* button_ = nullptr;
    std::unique_ptr<QWindow> owner_;
    QMargins fitted_;
};

class QtResultsView final : public ResultsView {
public:
    QtResultsView(const ResultsDesign& design, data::TRxMemoryData& table, ResultsViewEvents& events)
        : dialog_(std::make_unique<ResultsDialog>(design, table, events)) {}
    void SetCaption(const std::string& text) override { dialog_->setWindowTitle(ToQString(text)); }
    void SetStatusText(const std::string& text) override { dialog_->SetStatus(ToQString(text)); }
    int ShowModal() override { return dialog_->Run(); }
    void EndModal(int result) override {
        if (dialog_->isVisible()) dialog_->done(result);
    }
    bool Visible() const override { return dialog_->isVisible(); }
    void* NativeWindow() override { return dialog_.get(); }

private:
    std::unique_ptr<ResultsDialog> dialog_;
};

}  // namespace

std::unique_ptr<ResultsView> ResultsView::Create(const ResultsDesign& design, data::TRxMemoryData& table,
                                                 ResultsViewEvents& events) {
    if (!ToolkitAvailable()) return nullptr;
    return std::make_unique<QtResultsView>(design, table, events);
}

}  // namespace tav::gui
