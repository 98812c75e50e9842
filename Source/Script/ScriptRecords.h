#pragma once
// The parsed script: plain values; containers own their elements and a copy
// copies everything below it.
#include "Foundation/Types.h"

#include <string>
#include <vector>

enum class OperationKind : u32 {
    Create  = 0,
    Update  = 1,
    Delete  = 2,
    End     = 3,
    PartEnd = 4,
    Other   = 5,     // never produced by the parser; ignored at run time
};

enum class MoveTarget : u32 {
    Top    = 0,      // to the end of the draw list, drawn last
    Bottom = 1,      // to the front, drawn first
    None   = 2,
};

// One parameter line; the value is converted only when it is applied.
struct ScriptParam {
    std::string     name;
    std::string     value;
};

// One CREATE, UPDATE, DELETE, END or PARTEND.
struct LayerOperation {
    std::string     target;               // CREATE: type name; UPDATE, DELETE: instance name
    std::string     name;                 // NAME of a CREATE or DELETE body
    OperationKind   kind = OperationKind::Other;
    u8              insertBottom = 0;     // CREATE: INSERT Bottom
    MoveTarget      move = MoveTarget::None;
    u8              restart = 0;          // UPDATE: RESTART Yes
    std::vector<ScriptParam>    params;   // in script order
    std::vector<LayerOperation> nested;   // operations written inside this one's body
};

// One TIME block.
struct TimeBlock {
    u8              done = 0;             // set once the block has run
    f32             time = 0.0f;          // part seconds; negative = at the start of the part
    std::string     desc;
    std::vector<LayerOperation> operations;
};
