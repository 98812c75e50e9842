#pragma once
// The built-in show's scripts as the effect kinds meet them: every CREATE of
// a layer with its type name, every UPDATE of a layer named in the same part
// with the type it was made as, and every modifier CREATE nested in a layer's
// CREATE. Read from one folder alone: no packs, no program resources.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Platform/Resources/Resources.h"
#include "Script/Demo.h"
#include "Script/ScriptParser.h"

#include <map>
#include <string>
#include <vector>

struct ShowKindOperation {
    std::string     type;                   // the kind's script type name
    std::string     label;                  // instance name, or the type when unnamed
    bool            update = false;         // an UPDATE of a layer made before
    bool            modifier = false;       // nested in a model layer's CREATE
    std::vector<ScriptParam> params;        // in script order
};

// The file layer searches dir alone while this lives.
class CShowFolder {
public:
    explicit        CShowFolder(const char* dir)
    {
        ResetFileLayerForTest();
        SetResourceTableForTest(&noResources);
        GetPakList().Clear();
        AddSearchPath(dir);
        ClearErrorForTest();
    }
                    ~CShowFolder()
    {
        GetPakList().Clear();
        SetResourceTableForTest(nullptr);
        ResetFileLayerForTest();
        ClearErrorForTest();
    }

private:
    ResourceTable   noResources{nullptr, 0};
};

// The operations of "Script.txt" in the folder the file layer searches.
inline std::vector<ShowKindOperation> ReadShowKindOperations()
{
    CDemo demo(nullptr);
    {
        CScriptParser parser(&demo);
        parser.Load("Script.txt");
    }
    std::vector<ShowKindOperation> found;
    for (const auto& part : demo.GetParts()) {
        std::map<std::string, std::string> kindOf;     // instance name to type, per part
        for (const TimeBlock& block : part->GetTimeBlocks()) {
            for (const LayerOperation& op : block.operations) {
                const std::string label = op.name.empty() ? op.target : op.name;
                if (op.kind == OperationKind::Create) {
                    if (!op.name.empty())
                        kindOf[op.name] = op.target;
                    found.push_back({op.target, label, false, false, op.params});
                    for (const LayerOperation& nested : op.nested)
                        if (nested.kind == OperationKind::Create)
                            found.push_back({nested.target, nested.name.empty() ? nested.target : nested.name, false,
                                             true, nested.params});
                } else if (op.kind == OperationKind::Update && kindOf.count(op.target)) {
                    found.push_back({kindOf[op.target], label, true, false, op.params});
                }
            }
        }
    }
    return found;
}
