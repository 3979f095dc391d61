// A host whose timers call the exports while the library waits in one of its modal loops (a
// database's error message, the results window): the nested calls do nothing, and the outer
// call ends as it would have without them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "integration/HostLibrary.h"
#include "integration/NestedCalls.h"
#include "integration/SampleRegisters.h"
#include "integration/Screen.h"
#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

TEST(Reentry, ExportsCalledFromATimerUnderTheMessageBoxAndTheWindowAreRefused) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TempDir dir;
    dir.Write("TavCfg.ini", ConfigWithAnUnreachableDatabase(dir.dirWithSeparator(), "/nowhere/gone.fdb"));
    dir.Write("RBR.DBF", SampleTaxesRegister());
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);

    NestedCalls underMessage, underWindow;
    std::vector<QString> rowsBefore, rowsAfter;
    Screen seen;
    Watch(
        seen,
        [&](QDialog* d) {
            QAbstractItemModel* m = d->findChild<QTableView*>("cxGrid1")->model();
            for (int r = 0; r < m->rowCount(); ++r) rowsBefore.push_back(m->data(m->index(r, 0)).toString());
            CallEveryExport(lib, underWindow);
            for (int r = 0; r < m->rowCount(); ++r) rowsAfter.push_back(m->data(m->index(r, 0)).toString());
            PressEnter(d);
        },
        [&](QMessageBox*) { CallEveryExport(lib, underMessage); });
    GuardedBuffers b;
    ASSERT_EQ(lib.Choose("14", Person, b), 1);

    ASSERT_EQ(seen.messages.size(), 1u);
    ASSERT_TRUE(seen.windowShown);
    ExpectRefused(underMessage, "under the message box");
    ExpectRefused(underWindow, "under the results window");
    // The list the user chose from is the one the outer call gathered.
    ASSERT_EQ(rowsBefore.size(), 1u);
    EXPECT_EQ(rowsAfter, rowsBefore);
    ExpectThePickedRow(b);

    // The library is still bound, to the same window, once the outer call is over.
    ExpectStillBound(lib);
    GuardedBuffers after;
    Screen again;
    Watch(again, PressEnter);
    EXPECT_EQ(lib.Choose("4", Company, after), 1);
    EXPECT_TRUE(again.windowShown);
    lib.deinit();
}

}  // namespace
}  // namespace tavtest
