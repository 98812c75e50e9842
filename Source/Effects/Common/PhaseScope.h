#pragma once
// The bracket of one phase render. Made: the transforms are pushed, then the
// kind's BeginRender sets its states. Gone, by whatever return: the kind's
// EndRender switches its states back, then the transforms are popped.
//     const TPhaseScope scope(device, this, &CMyLayer::BeginRender, &CMyLayer::EndRender);
#include "Render/TransformScope.h"

template <class Kind>
class TPhaseScope {
public:
    using Step = void (Kind::*)();

                    TPhaseScope(CRenderDevice* device, Kind* kind, Step begin, Step end)
                        : transforms(device), kind(kind), end(end)
    {
        (kind->*begin)();
    }
                    ~TPhaseScope() { (kind->*end)(); }   // before the transforms pop

                    TPhaseScope(const TPhaseScope&) = delete;
    TPhaseScope&    operator=(const TPhaseScope&) = delete;

private:
    CTransformScope transforms;
    Kind*           kind;
    Step            end;
};
