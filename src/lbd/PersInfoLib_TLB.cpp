#include "lbd/PersInfoLib_TLB.h"

#include "platform/Error.h"

namespace tav::lbd {

IPersonInfoPtr CoPersonInfo::Create() {
    com::ComPtr<com::IUnknown> unknown;
    com::HRESULT hr = com::CoCreateInstance(CLASS_PersonInfo, nullptr,
                                            com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                            com::IID_IUnknown, unknown.put_void());
    if (com::Failed(hr) || !unknown) throw ComError("CoCreateInstance " + com::GuidToString(CLASS_PersonInfo), hr);
    IPersonInfoPtr info = unknown.As<IPersonInfo>(IID_IPersonInfo, &hr);
    if (!info) throw ComError("IPersonInfo", hr);
    return info;
}

}  // namespace tav::lbd
