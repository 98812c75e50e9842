/*
 * Finds the constant name of an HRESULT; null when neither list has it.
 */
#include "Platform/DirectX/DxErrors.h"

const char* DxResultName(HRESULT result)
{
#define DX_RESULT_CASE(name, value) if (result == name) return #name;
    DX_DIRECTDRAW_RESULTS(DX_RESULT_CASE)
    DX_DIRECT3D_RESULTS(DX_RESULT_CASE)
#undef DX_RESULT_CASE
    return nullptr;
}
