// The four exports. Each is one try feeding one translator: no exception crosses the boundary.
#include "TavSearchCorresp.h"

#include "api/Library.h"
#include "api/Searches.h"

extern "C" {

TAVSEARCH_API uint8_t TAVSEARCH_CALL InitSearchDLL(uint32_t AppHandle, uint32_t IconHandle) {
    return tav::api::Guard([&] { return tav::api::InitSearch(AppHandle, IconHandle); }, false) ? 1 : 0;
}

TAVSEARCH_API void TAVSEARCH_CALL DeinitSearchDLL(void) {
    tav::api::Guard([] { tav::api::DeinitSearch(); return true; }, false);
}

TAVSEARCH_API uint8_t TAVSEARCH_CALL SearchCorespondent(const char* Sources, const char* IdNumber,
                                                        char* CorName, char* CorCity, char* CorAddr,
                                                        char* CorPhone, char* CorMobPhone, char* CorEmail,
                                                        char* CorPaspData, char* CorMolName, char* CorPCode,
                                                        char* CorLkDate, char* CorLkObl) {
    char* const buffers[] = {CorName,     CorCity,    CorAddr,  CorPhone,  CorMobPhone, CorEmail,
                             CorPaspData, CorMolName, CorPCode, CorLkDate, CorLkObl};
    return tav::api::Guard([&] { return tav::api::SearchCorespondent(Sources, IdNumber, buffers); }, true) ? 1 : 0;
}

TAVSEARCH_API uint8_t TAVSEARCH_CALL ChooseCorespondent(const char* Sources, const char* IdNumber,
                                                        char* CorName, char* CorCity, char* CorAddr,
                                                        char* CorPhone, char* CorMobPhone, char* CorEmail,
                                                        char* CorPaspData, char* CorMolName, char* CorPCode,
                                                        char* CorLkDate, char* CorLkObl) {
    char* const buffers[] = {CorName,     CorCity,    CorAddr,  CorPhone,  CorMobPhone, CorEmail,
                             CorPaspData, CorMolName, CorPCode, CorLkDate, CorLkObl};
    return tav::api::Guard([&] { return tav::api::ChooseCorespondent(Sources, IdNumber, buffers); }, true) ? 1 : 0;
}

}  // extern "C"
