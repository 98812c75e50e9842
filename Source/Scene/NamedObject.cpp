/*
 * Stores and returns names by value, so changing a returned or lowered string never reaches the
 * object itself.
 */
#include "Scene/NamedObject.h"

#include <utility>

CNamedObject::~CNamedObject() = default;

void CNamedObject::SetName(std::string text)
{
    name = std::move(text);
}

std::string CNamedObject::GetName() const
{
    return name;
}

std::string LowerCaseName(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}
