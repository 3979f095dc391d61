#pragma once
// The person information client: one server object of the population register and the 29 values
// it gives about one person.
#include <string>

#include "lbd/PersInfoLib_TLB.h"

namespace tav::lbd {

class TPersonInfo {
public:
    // Tries to create the server object; never raises. COM must already be usable on the thread.
    // Without the object, ConnectFailure says why: the call that failed and its status.
    TPersonInfo() noexcept;

    bool IsConnected() const { return static_cast<bool>(Server); }
    // True when the register found the person; then all 29 values are that person's. Raises
    // tav::Error when not connected.
    bool LoadPerson(const std::string& personalNumber);
    // Eight digits, year month day, as days since 30.12.1899; 0 for anything else.
    static double ParseYMD(const std::string& text);

    IPersonInfoPtr Server;
    std::string ConnectFailure;
    // What Find answered in the last LoadPerson: S_OK found, another success status not found,
    // a failure status the server's error.
    com::HRESULT FindStatus = com::S_OK;
    std::string FirstName;
    std::string MiddleName;
    std::string LastName;
    std::string PAddrDistrict;
    std::string PAddrMunicipality;
    std::string PAddrPopulatedPlace;
    std::string PAddrStreet;
    std::string PAddrNumber;
    std::string PAddrEntrance;
    std::string PAddrFloor;
    std::string PAddrAppartment;
    double PAddrDate = 0;
    std::string CAddrDistrict;
    std::string CAddrMunicipality;
    std::string CAddrPopulatedPlace;
    std::string CAddrStreet;
    std::string CAddrNumber;
    std::string CAddrEntrance;
    std::string CAddrFloor;
    std::string CAddrAppartment;
    double CAddrDate = 0;
    std::string Sitizenship;
    std::string Sitizenship2;
    std::string IdDocNumber;
    double IdDocDate = 0;
    std::string IdDocRPU;
    std::string IdDocRDVR;
    std::string IdDocPopulatedPlace;
    std::string BAddrPopulatedPlace;
};

}  // namespace tav::lbd
