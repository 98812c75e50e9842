#pragma once
// The base of everything a model file names: the name as read, flag suffixes
// included, and the flags word that meshes take from those suffixes.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <string>

class CNamedObject : public CTimedObject {
public:
                    ~CNamedObject() override;

    // Virtual: the loaders name every node through it, so a light's flags follow.
    virtual void    SetName(std::string name);
    std::string     GetName() const;

    u32             flags = 0;           // meshes only: name-suffix and run-time bits

protected:
    std::string     name;
};

// Only the ASCII letters A to Z lowered: how the scene compares and reads
// names (camera and track-set names, light words, suffixes, alpha maps).
std::string LowerCaseName(std::string text);
