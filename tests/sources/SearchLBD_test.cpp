#include "sources/SearchLBD.h"

#include <gtest/gtest.h>

#include <memory>

#include "lbd/PopRegTestServer.h"
#include "platform/os/CodePages.h"
#include "platform/os/Cp1251Literal.h"
#include "support/TestSupport.h"
#include "ui/ufrmRes.h"

using namespace tav::literals;
using namespace tav::record;
using tav::sources::SearchLBD;

namespace {

// Converts at run time because the case tables hold plain char8_t pointers, which the _cp literal
// suffix cannot be applied to.
std::string Cp(std::u8string_view utf8) {
    return tav::os::Utf8ToCp1251(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// Carries keys that must not reach the output as well as those that must: the floor and the CAddr
// lines appear in no expected text, so a lookup that mixed up the two addresses would fail.
constexpr const char* Person = R"([8001010001]
FirstName=Иван
MiddleName=Петров
LastName=Георгиев
PAddrPopulatedPlace=гр. Пловдив
PAddrStreet=ул. Гладстон
PAddrNumber=12
PAddrEntrance=Б
PAddrFloor=3
PAddrAppartment=7
CAddrPopulatedPlace=гр. София
CAddrStreet=бул. Витоша
IdDocNumber=640123456
IdDocDate=20050315
IdDocRDVR=МВР Пловдив
)";

class SearchLBDTest : public ::testing::Test {
protected:
    // The pointer array is a named local because the view passed to the search is built over
    // p.data() and needs it until the call returns. The bytes themselves land in the fixture's
    // buffers.
    bool Search(const char* number, ResultTable* table = nullptr) {
        auto p = buffers.pointers();
        return SearchLBD(number, AllBuffers(p.data(), BufferCount), table, context);
    }
    ResultTable& Table() { return form->rxResult; }

    // A results window and a context that sets its label, as the library's walk hands it down.
    std::unique_ptr<tav::ui::TfrmRes> form = std::make_unique<tav::ui::TfrmRes>();
    tav::sources::SearchContext context{{}, [this](const std::string& text) {
                                            if (form) form->SetLabel1(text);
                                        }, {}};
    tavtest::PopRegServer server;
    tavtest::GuardedBuffers buffers;
};

TEST_F(SearchLBDTest, FoundPersonWritesAllElevenBuffers) {
    server.WriteData(Person);
    ASSERT_TRUE(Search("8001010001"));
    EXPECT_EQ(buffers.text(COR_NAME), u8"Иван Петров Георгиев"_cp);
    EXPECT_EQ(buffers.text(COR_CITY), u8"гр. Пловдив"_cp);
    // Street, number, entrance and apartment are joined in that order, and each part after the
    // street brings its own label. Floor 3 is left out.
    EXPECT_EQ(buffers.text(COR_ADDR), u8"ул. Гладстон № 12 вх. Б aп. 7"_cp);
    // Person has no key for these five fields, yet they must end up as empty texts. Without the
    // zero byte a caller would read on into the '#' fill.
    for (std::size_t f : {COR_PHONE, COR_MOBPHONE, COR_EMAIL, COR_MOLNAME, COR_PCODE}) {
        EXPECT_EQ(buffers[f][0], '\0') << f;
        EXPECT_EQ(buffers[f][1], '#') << f;  // only the zero byte is written
    }
    EXPECT_EQ(buffers.text(COR_PASPDATA), "640123456");
    EXPECT_EQ(buffers.text(CORLKDATE), "15.03.2005");
    EXPECT_EQ(buffers.text(CORLKOBL), u8"МВР Пловдив"_cp);
    EXPECT_TRUE(buffers.guardsIntact());
    EXPECT_EQ(form->Label1(), "");
}

// The name is always three parts joined by two spaces, so no names at all still give two spaces
// and a missing middle name gives a double one. An address part adds its label only when it has a
// value, and the label keeps its leading space even when nothing precedes it: a lone number 5
// becomes " № 5". Values are not trimmed, so " Иван " ends in three spaces, one of its own and two
// from the joins.
TEST_F(SearchLBDTest, NameAndAddressRules) {
    struct Case {
        const char8_t* values;
        const char8_t* name;
        const char8_t* address;
    };
    const Case cases[] = {
        {u8"FirstName=Иван\nLastName=Георгиев\n", u8"Иван  Георгиев", u8""},
        {u8"", u8"  ", u8""},
        {u8"MiddleName=Петров\n", u8" Петров ", u8""},
        {u8"PAddrNumber=5\n", u8"  ", u8" № 5"},
        {u8"PAddrStreet=ул. Роза\n", u8"  ", u8"ул. Роза"},
        {u8"PAddrFloor=4\nPAddrDistrict=Пловдив\nCAddrStreet=бул. Витоша\nCAddrNumber=1\n", u8"  ", u8""},
        {u8"PAddrEntrance=А\nPAddrAppartment=12\n", u8"  ", u8" вх. А aп. 12"},
        {u8"PAddrStreet=ул. Роза\nPAddrAppartment=3\nPAddrFloor=2\n", u8"  ", u8"ул. Роза aп. 3"},
        {u8"FirstName= Иван \n", u8" Иван   ", u8""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(reinterpret_cast<const char*>(c.values));
        server.WriteData("[1]\n" + std::string(reinterpret_cast<const char*>(c.values)));
        tavtest::GuardedBuffers fresh;
        // Restores the fill and the guards, so that text from the previous case cannot pass for a
        // result of this one.
        buffers = fresh;
        ASSERT_TRUE(Search("1"));
        EXPECT_EQ(buffers.text(COR_NAME), Cp(c.name));
        EXPECT_EQ(buffers.text(COR_ADDR), Cp(c.address));
        // An absent date is not delivered as an empty text. It comes out as day zero of the OLE
        // and Delphi date type.
        EXPECT_EQ(buffers.text(CORLKDATE), "30.12.1899");  // no date of issue
    }
}

TEST_F(SearchLBDTest, ApartmentSeparatorBeginsWithALatinA) {
    server.WriteData("[1]\nPAddrAppartment=9\n");
    ASSERT_TRUE(Search("1"));
    const std::string address = buffers.text(COR_ADDR);
    // In CP1251 each character is one byte: space, a, п, full stop, space and 9 make six.
    ASSERT_EQ(address.size(), 6u);
    // Latin a and Cyrillic а look the same in the expected strings above but are different bytes,
    // 0x61 and 0xE0, so the byte itself is checked.
    EXPECT_EQ(address[1], 'a');
    EXPECT_EQ(static_cast<unsigned char>(address[2]), 0xEF);  // Cyrillic п
}

TEST_F(SearchLBDTest, NotFoundTouchesNothing) {
    server.WriteData(Person);
    // The table is opened first because a closed one would get no row even on a hit, and the count
    // of 0 below would prove nothing.
    Table().Open();
    EXPECT_FALSE(Search("8001010002", &Table()));
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
    EXPECT_EQ(Table().RecordCount(), 0);
    EXPECT_EQ(form->Label1(), "");
}

TEST_F(SearchLBDTest, RowAppendedOnlyToAnOpenTable) {
    server.WriteData(Person);
    // A new window starts with its table closed. The search must neither open it nor fail because
    // of it, and the buffers are filled all the same.
    ASSERT_FALSE(Table().Active());
    ASSERT_TRUE(Search("8001010001", &Table()));
    EXPECT_FALSE(Table().Active());
    EXPECT_EQ(buffers.text(COR_NAME), u8"Иван Петров Георгиев"_cp);

    ASSERT_TRUE(Search("8001010001", nullptr));

    Table().Open();
    ASSERT_TRUE(Search("8001010001", &Table()));
    ASSERT_EQ(Table().RecordCount(), 1);
    // The row repeats the eleven buffer texts and adds APPID, which has no buffer and holds the
    // label of source 2.
    const std::pair<const char*, std::string_view> row[] = {
        {"COR_NAME", u8"Иван Петров Георгиев"_cp}, {"COR_CITY", u8"гр. Пловдив"_cp},
        {"COR_ADDR", u8"ул. Гладстон № 12 вх. Б aп. 7"_cp}, {"COR_PHONE", ""}, {"COR_MOBPHONE", ""},
        {"COR_EMAIL", ""}, {"COR_PASPDATA", "640123456"}, {"COR_MOLNAME", ""}, {"COR_PCODE", ""},
        {"APPID", SourceLabel(2)}, {"CORLKDATE", "15.03.2005"}, {"CORLKOBL", u8"МВР Пловдив"_cp},
    };
    for (const auto& [column, text] : row) EXPECT_EQ(Table().FieldByName(column), text) << column;
}

TEST_F(SearchLBDTest, NoConnectionSetsTheStatusLabelAndItStays) {
    struct Case {
        const char* what;
        void (tavtest::PopRegServer::*arrange)();
    };
    const Case cases[] = {{"unregistered", &tavtest::PopRegServer::Unregister},
                          {"refused", &tavtest::PopRegServer::RefuseObjects},
                          {"no IPersonInfo", &tavtest::PopRegServer::WithoutPersonInfo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window starts with an empty label, so the text checked below was set in this case
        // and not by the one before.
        form = std::make_unique<tav::ui::TfrmRes>();
        tavtest::PopRegServer own;
        // The number searched for is in the register, so a false answer can come only from the
        // failed connection.
        own.WriteData(Person);
        (own.*c.arrange)();
        tavtest::GuardedBuffers fresh;
        buffers = fresh;
        Table().Open();
        EXPECT_FALSE(Search("8001010001", &Table()));
        EXPECT_EQ(form->Label1(), u8"Няма връзка с ЛБД!"_cp);
        for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
        EXPECT_EQ(Table().RecordCount(), 0);
    }
    // A later search that reaches the register keeps the text.
    tavtest::PopRegServer working;
    working.WriteData(Person);
    ASSERT_TRUE(Search("8001010001"));
    // A successful search does not clear the label. Code that wants it empty has to reset it
    // itself.
    EXPECT_EQ(form->Label1(), u8"Няма връзка с ЛБД!"_cp);
}

TEST_F(SearchLBDTest, NoConnectionWithoutAResultsWindowIsJustFalse) {
    // Table() dereferences the window, so from here on the search is called without a table.
    form.reset();
    server.Unregister();
    EXPECT_FALSE(Search("8001010001"));
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
    // Until now the callback was set and did nothing because the window was gone. Now there is no
    // callback, and the search itself has to skip the call.
    context.setStatus = nullptr;  // a caller with no status label to set
    EXPECT_FALSE(Search("8001010001"));
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
}

TEST_F(SearchLBDTest, LongValuesAreCutAtTheBufferWidthWithGuardsIntact) {
    const std::string longName(300, 'N');
    const std::string longDoc(45, '7');
    const std::string longStreet(400, 'S');
    server.WriteData("[1]\nFirstName=" + longName + "\nIdDocNumber=" + longDoc + "\nPAddrStreet=" + longStreet +
                     "\nIdDocRDVR=" + std::string(30, 'R') + "\nPAddrPopulatedPlace=" + std::string(250, 'C') + "\n");
    Table().Open();
    ASSERT_TRUE(Search("1", &Table()));
    // The joined name is 302 characters, 300 letters and two spaces, and is cut to the 200 that
    // fit. The other fields are cut at their own widths, 250 for the address and 20 for the
    // document fields.
    EXPECT_EQ(buffers.text(COR_NAME), std::string(200, 'N'));
    EXPECT_EQ(buffers.text(COR_ADDR), std::string(250, 'S'));
    EXPECT_EQ(buffers.text(COR_PASPDATA), std::string(20, '7'));
    EXPECT_EQ(buffers.text(CORLKOBL), std::string(20, 'R'));
    EXPECT_EQ(buffers.text(COR_CITY), std::string(200, 'C'));
    EXPECT_TRUE(buffers.guardsIntact());
    EXPECT_EQ(Table().FieldByName("COR_NAME"), std::string(200, 'N'));
}

TEST_F(SearchLBDTest, CompanyNumberGoesToTheRegisterLikeAnyOther) {
    server.WriteData("[121212121]\nFirstName=ЕТ\n");
    EXPECT_TRUE(Search("121212121"));
    EXPECT_EQ(buffers.text(COR_NAME), u8"ЕТ  "_cp);
    // The number is passed on as given. A leading space makes it a different number, which the
    // register does not hold.
    EXPECT_FALSE(Search(" 121212121"));
}

}  // namespace
