// The searches end to end with the documents databases on the private Firebird server beside the
// taxes register and the population register: the list as the user sees it, message boxes included.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "api/CorrespondentRecord.h"
#include "db/pwdconsts.h"
#include "integration/HostLibrary.h"
#include "lbd/PopRegTestServer.h"
#include "platform/localsql/DbfTestWriter.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/Os.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::api;

namespace tavtest {
namespace {

constexpr const char* Person = "8001015555";

QString Q(std::string_view cp1251) {
    std::u16string w = tav::os::Cp1251ToUtf16(cp1251);
    return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
}

// What the user saw: the message boxes (answered with OK) and the results window.
struct Screen {
    std::vector<QString> messages;
    bool windowShown = false;
    std::vector<QString> names, labels;
    int currentRow = -1;
};

// Watches the screen while a call runs: message boxes are read and confirmed; the results
// window is read and then handed to the action.
void Watch(Screen& screen, std::function<void(QDialog*)> onWindow) {
    auto* timer = new QTimer(qApp);  // owned by the application, stopped and freed below
    QObject::connect(timer, &QTimer::timeout, [&screen, onWindow, timer] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            screen.messages.push_back(box->text());
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            return;
        }
        auto* dlg = qobject_cast<QDialog*>(w);
        if (dlg == nullptr || dlg->objectName() != "frmRes") return;
        timer->stop();
        timer->deleteLater();
        screen.windowShown = true;
        auto* grid = dlg->findChild<QTableView*>("cxGrid1");
        QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            screen.names.push_back(m->data(m->index(r, 0)).toString());
            screen.labels.push_back(m->data(m->index(r, m->columnCount() - 1)).toString());
        }
        screen.currentRow = grid->currentIndex().row();
        onWindow(dlg);
    });
    timer->start(20);
}

void Enter(QDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Return); }

class SearchesWithDatabases : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto env = fbtest::FromEnv();
        if (!env) return;
        server_ = std::make_unique<fbtest::Server>(*env);
        docs_ = std::make_unique<fbtest::TestDatabase>(
            *server_, "e2edocs",
            std::vector<std::string>{
                "create table CORESP (COR_EGN varchar(13), COR_NAME varchar(200), COR_CITY varchar(200), "
                "COR_ADDR varchar(250), COR_PHONE varchar(50), COR_MOBPHONE varchar(50), COR_EMAIL varchar(50), "
                "COR_PASPDATA varchar(20), COR_MOLNAME varchar(250), COR_PCODE varchar(10))",
                std::string(u8"insert into CORESP values ('8001015555', 'М. Петрова (деловодство)', 'София', "
                            "'ул. Шипка 3', '02 111', '0888 111', null, '', '', '1000')"_cp),
            });
    }
    static void TearDownTestSuite() {
        docs_.reset();
        server_.reset();
    }

    void SetUp() override {
        if (!server_) {
            if (fbtest::ServerOptional()) GTEST_SKIP() << "TAV_FB_PORT is not set and TAV_FB_OPTIONAL=1";
            FAIL() << "TAV_FB_PORT is not set: start the test server with scripts/firebird-server start";
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{Person, "", std::string(u8"Мария Петрова"_cp),
                                                              std::string(u8"София"_cp), "", "", "", "1000"}}}));
        popreg_.WriteData("[8001015555]\nFirstName=Мария\nMiddleName=Георгиева\nLastName=Петрова\n");
    }

    // Documents lists the unreachable database first when asked to, then the real one.
    void Configure(bool unreachableFirst) {
        const std::string key = "e2e-key";
        const std::string& loc = docs_->Location();
        const std::size_t colon = loc.find(':');
        std::string docs = "[Documents]\r\n";
        int n = 0;
        if (unreachableFirst) {
            ++n;
            docs += "DBN1=GONE\r\nCaption1=gone\r\nServIP1=127.0.0.1/1\r\nBaseName1=/nowhere/gone.fdb\r\n";
        }
        ++n;
        docs += "DBN" + std::to_string(n) + "=DOCS\r\nCaption" + std::to_string(n) + "=docs\r\nServIP" +
                std::to_string(n) + "=" + loc.substr(0, colon) + "\r\nBaseName" + std::to_string(n) + "=" +
                loc.substr(colon + 1) + "\r\n";
        docs += "Number=" + std::to_string(n) + "\r\n";
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\nCredentialKey=" + key +
                                     "\r\nEncodedUserName=" + tav::db::EncodeCredential(key, server_->user) +
                                     "\r\nEncodedPassword=" + tav::db::EncodeCredential(key, server_->password) +
                                     "\r\n" + docs);
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() override {
        if (lib_) lib_->deinit();
        lib_.reset();
    }

    static inline std::unique_ptr<fbtest::Server> server_;
    static inline std::unique_ptr<fbtest::TestDatabase> docs_;
    TempDir dir_;
    PopRegServer popreg_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(SearchesWithDatabases, ChooseWithAHitInEverySourceListsThreeRowsInOrder) {
    Configure(false);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, Enter);
    ASSERT_EQ(lib_->Choose("124", Person, b), 1);
    ASSERT_TRUE(screen.windowShown);
    ASSERT_EQ(screen.names.size(), 3u);
    EXPECT_EQ(screen.names[0], Q(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(screen.labels[0], Q(SourceLabel(1)));
    EXPECT_EQ(screen.labels[1], Q(SourceLabel(2)));
    EXPECT_EQ(screen.labels[2], Q(SourceLabel(4)));
    EXPECT_EQ(screen.currentRow, 2);
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(b.text(CORLKOBL), "");
}

TEST_F(SearchesWithDatabases, DirectSearchShowsTheUnreachableDatabaseAndFindsInTheNext) {
    Configure(true);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, Enter);
    ASSERT_EQ(lib_->Search("1,4", Person, b), 1);
    EXPECT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(b.text(COR_EMAIL), "");  // null
    EXPECT_TRUE(b.untouched(CORLKDATE));
}

TEST_F(SearchesWithDatabases, TaxesFirstStopsBeforeTheDatabasesAreContacted) {
    Configure(true);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, Enter);
    ASSERT_EQ(lib_->Search("41", Person, b), 1);
    QTest::qWait(60);  // a message box of source 1 would have shown by now
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
}

TEST_F(SearchesWithDatabases, TradeApplicationAloneNeverFinds) {
    Configure(true);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, Enter);
    EXPECT_EQ(lib_->Search("5", Person, b), 0);
    EXPECT_TRUE(screen.messages.empty());
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
}

TEST_F(SearchesWithDatabases, MissingConfigurationEndsTheCallShownAndFalse) {
    Configure(false);
    std::filesystem::remove(dir_.path() / "TavCfg.ini");
    for (bool choose : {false, true}) {
        GuardedBuffers b;
        Screen screen;
        Watch(screen, Enter);
        EXPECT_EQ(choose ? lib_->Choose("41", Person, b) : lib_->Search("14", Person, b), 0);
        ASSERT_EQ(screen.messages.size(), 1u) << choose;
        EXPECT_TRUE(screen.messages[0].endsWith(Q(u8" - Не е намерен !"_cp)));
        EXPECT_FALSE(screen.windowShown);  // the choice ends before its window
        for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
    }
}

}  // namespace
}  // namespace tavtest
