/*
 * Checks how a person's 29 values travel from a COM server's data file into the fields of
 * TPersonInfo, and what the client does when the server, the person or a value is missing. Except
 * for the pure ParseYMD test, each test first creates a PopRegServer, which sets the environment
 * and registers the server, and then a client, which connects in its constructor. Registration and
 * refusal settings must therefore be changed between the two. File texts are UTF-8, the fields are
 * compared as Windows-1251, and dates are day numbers counted from 30 December 1899.
 */
#include "lbd/LBD.h"

#include <gtest/gtest.h>

#include "lbd/PopRegTestServer.h"
#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;
using tav::lbd::TPersonInfo;

namespace {

// Every one of the 29 values, each distinct, in the server's data file form.
constexpr const char* FullPerson = R"([8001010001]
FirstName=Иван
MiddleName=Петров
LastName=Георгиев
PAddrDistrict=Пловдив
PAddrMunicipality=Пловдив-град
PAddrPopulatedPlace=гр. Пловдив
PAddrStreet=ул. Гладстон
PAddrNumber=12
PAddrEntrance=Б
PAddrFloor=3
PAddrAppartment=7
PAddrDate=19991231
CAddrDistrict=София
CAddrMunicipality=Столична
CAddrPopulatedPlace=гр. София
CAddrStreet=бул. Витоша
CAddrNumber=1
CAddrEntrance=А
CAddrFloor=2
CAddrAppartment=4
CAddrDate=20100101
Sitizenship=BG
Sitizenship2=GR
IdDocNumber=640123456
IdDocDate=20050315
IdDocRPU=01 РПУ
IdDocRDVR=МВР Пловдив
IdDocPopulatedPlace=Пловдив
BAddrPopulatedPlace=Асеновград
)";

// The constructor does not throw when the class is unregistered; the failure stays hidden until
// LoadPerson, whose message is compared in Windows-1251.
TEST(TPersonInfo, UnregisteredServerGivesAnUnconnectedClientAndLoadPersonRaises) {
    tavtest::PopRegServer server;
    server.Unregister();
    TPersonInfo client;
    EXPECT_FALSE(client.IsConnected());
    try {
        client.LoadPerson("8001010001");
        FAIL() << "LoadPerson without a server raised nothing";
    } catch (const tav::Error& e) {
        EXPECT_EQ(std::string(e.what()), u8"НЯМА ВРЪЗКА С ЛБД!"_cp);
    }
}

TEST(TPersonInfo, RefusedObjectOrMissingInterfaceGivesAnUnconnectedClient) {
    struct Case {
        const char* what;
        // A pointer to the fixture method that breaks the server, so both cases run through the
        // same steps.
        void (tavtest::PopRegServer::*arrange)();
        tav::com::HRESULT status;
    };
    const Case cases[] = {
        {"refused", &tavtest::PopRegServer::RefuseObjects, static_cast<tav::com::HRESULT>(0x80070005u)},
        {"no IPersonInfo", &tavtest::PopRegServer::WithoutPersonInfo, tav::com::E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case matters: its constructor clears both refusal variables, so the
        // first case's setting cannot decide the second.
        tavtest::PopRegServer server;
        (server.*c.arrange)();
        TPersonInfo client;
        EXPECT_FALSE(client.IsConnected());
        try {
            // The client only says that it is not connected, so the status behind it is checked by
            // creating the object directly, which raises it as a ComError.
            tav::lbd::CoPersonInfo::Create();
            ADD_FAILURE() << "CoPersonInfo raised nothing";
        } catch (const tav::ComError& e) {
            EXPECT_EQ(e.hresult(), c.status);
        }
        // Neither the client nor the direct creation may leave a server object behind after
        // failing.
        EXPECT_EQ(tavtest::PopRegServer::ObjectCount(), 0);
    }
}

TEST(TPersonInfo, FoundPersonFillsAll29ValuesConvertedToWindows1251) {
    tavtest::PopRegServer server;
    server.WriteData(FullPerson);
    TPersonInfo client;
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.LoadPerson("8001010001"));
    // These 26 texts and the three dates below make up the 29 values. The first half of each pair
    // is a reference to the client's field, not a copy.
    const std::pair<const std::string&, std::string_view> texts[] = {
        {client.FirstName, u8"Иван"_cp},
        {client.MiddleName, u8"Петров"_cp},
        {client.LastName, u8"Георгиев"_cp},
        {client.PAddrDistrict, u8"Пловдив"_cp},
        {client.PAddrMunicipality, u8"Пловдив-град"_cp},
        {client.PAddrPopulatedPlace, u8"гр. Пловдив"_cp},
        {client.PAddrStreet, u8"ул. Гладстон"_cp},
        {client.PAddrNumber, "12"},
        {client.PAddrEntrance, u8"Б"_cp},
        {client.PAddrFloor, "3"},
        {client.PAddrAppartment, "7"},
        {client.CAddrDistrict, u8"София"_cp},
        {client.CAddrMunicipality, u8"Столична"_cp},
        {client.CAddrPopulatedPlace, u8"гр. София"_cp},
        {client.CAddrStreet, u8"бул. Витоша"_cp},
        {client.CAddrNumber, "1"},
        {client.CAddrEntrance, u8"А"_cp},
        {client.CAddrFloor, "2"},
        {client.CAddrAppartment, "4"},
        {client.Sitizenship, "BG"},
        {client.Sitizenship2, "GR"},
        {client.IdDocNumber, "640123456"},
        {client.IdDocRPU, u8"01 РПУ"_cp},
        {client.IdDocRDVR, u8"МВР Пловдив"_cp},
        {client.IdDocPopulatedPlace, u8"Пловдив"_cp},
        {client.BAddrPopulatedPlace, u8"Асеновград"_cp},
    };
    for (const auto& [field, expected] : texts) EXPECT_EQ(field, expected);
    EXPECT_EQ(client.PAddrDate, TPersonInfo::ParseYMD("19991231"));
    EXPECT_EQ(client.CAddrDate, TPersonInfo::ParseYMD("20100101"));
    // Written as a number so that this check does not lean on ParseYMD: 1 January 2005 is day
    // 38353, and 31 + 28 + 14 days later, 15 March, is day 38426.
    EXPECT_EQ(client.IdDocDate, 38426.0);
}

TEST(TPersonInfo, NotFoundLeavesEveryFieldAsItWas) {
    tavtest::PopRegServer server;
    server.WriteData(FullPerson);
    TPersonInfo client;
    ASSERT_TRUE(client.LoadPerson("8001010001"));
    // The new data no longer holds the number, so the same connected client now finds nothing; the
    // checks below prove that a failed load neither clears nor partly overwrites the earlier
    // person.
    server.WriteData("[7001010000]\nFirstName=X\n");
    EXPECT_FALSE(client.LoadPerson("8001010001"));
    EXPECT_EQ(client.FirstName, u8"Иван"_cp);
    EXPECT_EQ(client.BAddrPopulatedPlace, u8"Асеновград"_cp);
    EXPECT_EQ(client.IdDocDate, 38426.0);
}

TEST(TPersonInfo, FailingFindStatusIsNotFoundAsWell) {
    tavtest::PopRegServer server;
    server.WriteData(FullPerson);
    TPersonInfo client;
    ASSERT_TRUE(client.LoadPerson("8001010001"));
    // Takes the data away altogether, so Find reports a failure instead of an ordinary miss. The
    // client must answer false here too, without raising and without touching its fields.
    std::filesystem::remove(server.dir().path() / "people.txt");
    EXPECT_FALSE(client.LoadPerson("8001010001"));
    EXPECT_EQ(client.LastName, u8"Георгиев"_cp);
    EXPECT_EQ(client.IdDocDate, 38426.0);
}

TEST(TPersonInfo, NothingFromGetValueStillLoadsWithEmptyTextsAndZeroDates) {
    tavtest::PopRegServer server;
    // The added section is a bare header: the number is found, but it has no values. The full
    // person is loaded first so that empty texts and zero dates prove that old values were
    // overwritten.
    server.WriteData(std::string(FullPerson) + "[0000000000]\n");
    TPersonInfo client;
    ASSERT_TRUE(client.LoadPerson("8001010001"));
    ASSERT_TRUE(client.LoadPerson("0000000000"));
    for (const std::string* text : {&client.FirstName, &client.MiddleName, &client.LastName, &client.PAddrStreet,
                                    &client.PAddrFloor, &client.CAddrAppartment, &client.Sitizenship2,
                                    &client.IdDocNumber, &client.IdDocRDVR, &client.BAddrPopulatedPlace})
        EXPECT_EQ(*text, "");
    EXPECT_EQ(client.PAddrDate, 0.0);
    EXPECT_EQ(client.CAddrDate, 0.0);
    EXPECT_EQ(client.IdDocDate, 0.0);
}

TEST(TPersonInfo, NumberReachesFindUnchangedBlanksIncluded) {
    tavtest::PopRegServer server;
    // Two sections differ only in the blanks around the number, so the name that comes back shows
    // which spelling reached the server. The last lookup has just a trailing blank and matches
    // neither.
    server.WriteData("[8001010001]\nFirstName=Plain\n[ 8001010001 ]\nFirstName=Blanks\n");
    TPersonInfo client;
    ASSERT_TRUE(client.LoadPerson(" 8001010001 "));
    EXPECT_EQ(client.FirstName, "Blanks");
    ASSERT_TRUE(client.LoadPerson("8001010001"));
    EXPECT_EQ(client.FirstName, "Plain");
    EXPECT_FALSE(client.LoadPerson("8001010001 "));
}

TEST(TPersonInfo, UnreadableDateTextsFromTheServerGiveZero) {
    tavtest::PopRegServer server;
    // Three ways to be unreadable: seven characters, a day that February lacks, and eight
    // characters that are not all digits. Loading still succeeds.
    server.WriteData("[1]\nPAddrDate=2005031\nCAddrDate=20050230\nIdDocDate=2005-3-1\n");
    TPersonInfo client;
    ASSERT_TRUE(client.LoadPerson("1"));
    EXPECT_EQ(client.PAddrDate, 0.0);
    EXPECT_EQ(client.CAddrDate, 0.0);
    EXPECT_EQ(client.IdDocDate, 0.0);
}

TEST(TPersonInfo, ServerReadsTheSampleBesideItselfWithoutADataSetting) {
    tavtest::PopRegServer server;
    // Must follow the fixture, whose constructor points this variable at the test's own file.
    tavtest::UnsetEnv("POPREG_DATA");
    TPersonInfo client;
    ASSERT_TRUE(client.LoadPerson("7501020018"));
    EXPECT_EQ(client.FirstName, u8"Мария"_cp);
    EXPECT_EQ(client.IdDocDate, 38426.0);
}

TEST(TPersonInfo, ServerObjectEndsWithTheClient) {
    tavtest::PopRegServer server;
    {
        TPersonInfo client;
        ASSERT_TRUE(client.IsConnected());
        EXPECT_EQ(tavtest::PopRegServer::ObjectCount(), 1);
        TPersonInfo second;
        EXPECT_EQ(tavtest::PopRegServer::ObjectCount(), 2);
    }
    EXPECT_EQ(tavtest::PopRegServer::ObjectCount(), 0);
}

TEST(TPersonInfo, ParseYMD) {
    // Day 0 is 30 December 1899, so that date gives the same 0 as an unreadable text. 1 March 1900
    // is 61 because 1 January is 2 and the 31 + 28 days of a common year follow. The zeros after
    // the valid dates cover wrong lengths, non-digits, months and days out of range, 29 February
    // in a common year, year 0, and a blank or sign that a lenient number parser would accept.
    const std::pair<const char*, double> cases[] = {
        {"20050315", 38426},  {"18991230", 0},     {"18991231", 1},      {"19000301", 61},
        {"00010101", -693593}, {"99991231", 2958465}, {"20000229", 36585},
        {"2005031", 0},       {"200503150", 0},    {"", 0},              {"2005O315", 0},
        {"abcdefgh", 0},      {"20051315", 0},     {"20050015", 0},      {"20050230", 0},
        {"20010229", 0},      {"00000101", 0},     {"20050100", 0},      {" 2005031", 0},
        {"+2005031", 0},      {"2005-315", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TPersonInfo::ParseYMD(text), expected) << text;
}

}  // namespace
