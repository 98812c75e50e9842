// The show's own scripts against the effect kinds: every parameter a CREATE
// or an UPDATE gives a built kind is one that kind declares.
#include "Foundation/Log.h"
#include "Script/LayerFactory.h"
#include "Support/EffectDevice.h"
#include "Support/ShowKinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

class ShowParametersTest : public ::testing::Test {
protected:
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

    CShowFolder folder{SHOW_SOURCE_DIR};
    CEffectDevice device;
};

} // namespace

TEST_F(ShowParametersTest, EveryParameterGivenToABuiltKindIsDeclared)
{
    const std::vector<ShowKindOperation> operations = ReadShowKindOperations();
    ASSERT_FALSE(operations.empty());

    std::set<std::string> checked;
    u32 applied = 0;
    for (const ShowKindOperation& op : operations) {
        if (op.modifier)
            continue;
        std::unique_ptr<CLayer> layer = TryMake(op.type);
        if (!layer)
            continue;
        checked.insert(op.type);
        for (const ScriptParam& param : op.params) {
            SCOPED_TRACE(op.type + " " + op.label + ": " + param.name);
            EXPECT_NO_THROW(layer->SetParameter(param.name, param.value));
            ClearErrorForTest();
            ++applied;
        }
    }
    for (const char* kind : {"GFXLayer", "Flash", "AnimGFXLayer"})
        EXPECT_TRUE(checked.count(kind)) << kind << " is used by the show";
    EXPECT_GT(applied, 50u);
}
