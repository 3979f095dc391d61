#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/MessageBoxTesting.h"
#include "platform/os/CodePages.h"

namespace tav::gui {
namespace {
testing::MessageHook g_messageHook;
}  // namespace

bool ShowMessageBox(const std::string& text) {
    if (g_messageHook) {
        g_messageHook(text);
        return true;
    }
    // Widgets belong to the toolkit's own thread: a search of another thread of the host logs
    // its message instead.
    if (!ToolkitAvailable() || QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
    std::u16string wide = os::Cp1251ToUtf16(text);
    QMessageBox box(QMessageBox::Information, QStringLiteral("TavSearchCorresp"),
                    QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())), QMessageBox::Ok);
    box.exec();
    return true;
}

namespace testing {
void SetMessageHook(MessageHook hook) { g_messageHook = std::move(hook); }
}  // namespace testing

}  // namespace tav::gui
