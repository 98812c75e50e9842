#include "Script/Part.h"

CPart::CPart(CRenderDevice* device)
    : device(device)
{
}

CPart::~CPart() = default;
