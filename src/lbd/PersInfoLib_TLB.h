#pragma once
// The population register server's type library: the IPersonInfo interface and its factory.
#include "platform/com/Com.h"

namespace tav::lbd {

inline constexpr com::CLSID CLASS_PersonInfo = {
    0xB8B2B5D9, 0xD4BB, 0x458D, {0x86, 0x1F, 0x11, 0x36, 0xD0, 0x02, 0x91, 0xA7}};
inline constexpr com::IID IID_IPersonInfo = {
    0x5413B955, 0xE58A, 0x4939, {0xA9, 0x6D, 0xD0, 0x4B, 0x9C, 0xE5, 0xCD, 0x04}};

inline constexpr char16_t PersonInfoProgId[] = u"PopReg.PersonInfo";

// A real server is bound by the slot order, not by the names: Find(number) answers S_OK (exactly
// 0) when found, and GetValue(name, &value) then answers for that person. Declared once, in the
// public TavPopRegServer.h, for the library and the servers alike.
using IPersonInfo = ::tavcom::IPersonInfo;

using IPersonInfoPtr = com::ComPtr<IPersonInfo>;

class CoPersonInfo {
public:
    // The object of CLASS_PersonInfo as IPersonInfo; raises tav::ComError when it cannot be
    // created or does not offer the interface.
    static IPersonInfoPtr Create();
};

}  // namespace tav::lbd
