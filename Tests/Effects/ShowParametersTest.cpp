// The show's own scripts against the effect kinds: every parameter a CREATE
// or an UPDATE gives a built kind is one that kind declares.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Platform/Resources/Resources.h"
#include "Script/Demo.h"
#include "Script/LayerFactory.h"
#include "Script/ScriptParser.h"
#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

class ShowParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFileLayerForTest();
        SetResourceTableForTest(&noResources);
        GetPakList().Clear();
        AddSearchPath(SHOW_SOURCE_DIR);
        ClearErrorForTest();
    }
    void TearDown() override
    {
        GetPakList().Clear();
        SetResourceTableForTest(nullptr);
        ResetFileLayerForTest();
        ClearErrorForTest();
    }

    // Null for a kind no effect registers yet.
    std::unique_ptr<CLayer> TryMake(const std::string& type)
    {
        try {
            return std::unique_ptr<CLayer>(CLayerFactory::CreateLayer(type, &device, nullptr));
        } catch (const CUserException&) {
            ClearErrorForTest();
            return nullptr;
        }
    }

    ResourceTable noResources{nullptr, 0};
    CEffectDevice device;
};

} // namespace

TEST_F(ShowParametersTest, EveryParameterGivenToABuiltKindIsDeclared)
{
    CDemo demo(nullptr);
    {
        CScriptParser parser(&demo);
        parser.Load("Script.txt");
    }
    ASSERT_FALSE(demo.GetParts().empty());

    std::set<std::string> checked;
    std::map<std::string, std::string> kindOf;     // instance name to type, per part
    u32 applied = 0;
    for (const auto& part : demo.GetParts()) {
        kindOf.clear();
        for (const TimeBlock& block : part->GetTimeBlocks()) {
            for (const LayerOperation& op : block.operations) {
                std::string type;
                if (op.kind == OperationKind::Create) {
                    type = op.target;
                    if (!op.name.empty())
                        kindOf[op.name] = type;
                } else if (op.kind == OperationKind::Update && kindOf.count(op.target)) {
                    type = kindOf[op.target];
                } else {
                    continue;
                }
                std::unique_ptr<CLayer> layer = TryMake(type);
                if (!layer)
                    continue;
                checked.insert(type);
                for (const ScriptParam& param : op.params) {
                    SCOPED_TRACE(type + " " + (op.name.empty() ? op.target : op.name) + ": " + param.name);
                    EXPECT_NO_THROW(layer->SetParameter(param.name, param.value));
                    ClearErrorForTest();
                    ++applied;
                }
            }
        }
    }
    for (const char* kind : {"GFXLayer", "Flash", "AnimGFXLayer"})
        EXPECT_TRUE(checked.count(kind)) << kind << " is used by the show";
    EXPECT_GT(applied, 50u);
}
