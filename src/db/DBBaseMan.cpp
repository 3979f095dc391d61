#include "db/DBBaseMan.h"

namespace tav::db {

TDBBaseMan::~TDBBaseMan() = default;

void TDBBaseMan::CopyParamDefs(const TParams& Source, TParams& Destination) {
    for (int i = 0; i < Source.Count(); ++i) {
        const auto& s = Source.Items(i);
        Destination.CreateParam(s.DataType(), s.Name(), s.ParamType());
    }
}

void TDBBaseMan::CopyParamValues(const TParams& Source, TParams& Destination) {
    int j = 0;
    for (int i = 0; i < Source.Count(); ++i) {
        const auto& s = Source.Items(i);
        sqlclient::TParam* target = nullptr;
        if (j < Destination.Count() && Destination.Items(j).Name() == s.Name()) {
            target = &Destination.Items(j);
        } else {
            target = Destination.FindParam(s.Name());
        }
        if (target == nullptr) continue;
        if (s.DataType() == sqlclient::TFieldType::ftBlob) {
            target->SetAsBlob(s.AsString());
        } else {
            target->SetValue(s.Value());
        }
        j = target->Index() + 1;
    }
}

}  // namespace tav::db
