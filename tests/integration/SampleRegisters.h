#pragma once
// The registers both platforms' end-to-end tests search: a taxes register with a company and a
// person, and the population register's record of the same person.
#include <string>

#include "platform/os/Cp1251Literal.h"
#include "tools/common/DbfTables.h"

namespace tavtest {

inline constexpr const char* Person = "8001015555";
inline constexpr const char* Company = "121212120";

inline const char* const PeopleUtf8 =
    "[8001015555]\n"
    "FirstName=Мария\nMiddleName=Георгиева\nLastName=Петрова\n"
    "PAddrPopulatedPlace=гр. София\nPAddrStreet=бул. Витоша\nPAddrNumber=5\nPAddrFloor=3\nPAddrAppartment=12\n"
    "IdDocNumber=645123456\nIdDocDate=20150601\nIdDocRDVR=МВР София\n";

// RBR.DBF's bytes: the company found by its number, the person by hers.
inline std::string SampleTaxesRegister() {
    using namespace tav::literals;
    return tavtools::dbf::Table(
        tavtools::dbf::Register(),
        {{{Company, "7501010010", std::string(u8"Тракия ООД"_cp), std::string(u8"Пловдив"_cp),
           std::string(u8"ул. Марица 12"_cp), "032 600 100", std::string(u8"Иван Петров Иванов"_cp), "4000"}},
         {{Person, "", std::string(u8"Мария Петрова"_cp), std::string(u8"София"_cp), std::string(u8"бул. Витоша 5"_cp),
           "02 980 11 22", std::string(u8"Мария Петрова"_cp), "1000"}}});
}

// Display order of the results grid's columns: the identity-card columns follow the address.
inline constexpr int CardRegionColumn = 3;
inline constexpr int CardDateColumn = 4;

}  // namespace tavtest
