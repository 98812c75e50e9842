/*
 * Checks that a scope object around a phase's drawing undoes its work however the phase ends: at
 * its last line, by an early return or by an exception. Building the scope pushes the transforms
 * and runs the begin method; its destructor runs the end method and then pops.
 */
#include "Effects/Common/PhaseScope.h"

#include "Support/RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A kind whose drawing may leave early, by a return or by an exception.
class CBracketedKind {
public:
    explicit CBracketedKind(CRenderDevice* device) : device(device) {}

    void PhaseRender(bool early, bool fail)
    {
        // The scope needs a name: an unnamed one would end on this line, before the drawing. The
        // private methods can be passed because their addresses are taken inside the class.
        const TPhaseScope scope(device, this, &CBracketedKind::BeginRender, &CBracketedKind::EndRender);
        if (early)
            return;
        if (fail)
            throw std::runtime_error("drawing failed");
        device->Draw(PRIM_TRIANGLESTRIP, nullptr, 0);
    }

private:
    void BeginRender() { device->SetLighting(true); }
    void EndRender() { device->SetLighting(false); }

    CRenderDevice* device;
};

} // namespace

TEST(PhaseScope, EveryWayOutSwitchesTheStatesBackThenPops)
{
    const struct {
        bool early, fail;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "early " << c.early << " fail " << c.fail);
        CRecordingRenderDevice device;
        CBracketedKind kind(&device);
        // Leaves three entries of the test's own. That the same three remain afterwards shows the
        // scope popped no more than it had pushed.
        device.PushTransforms();
        try {
            kind.PhaseRender(c.early, c.fail);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(device.transformStack.size(), 3u);
        std::vector<std::string> expected = {"SetLighting(1)"};
        if (!c.early && !c.fail)
            expected.push_back("Draw(4,0)");
        for (const char* step : {"SetLighting(0)", "SetProjection()", "SetView()", "SetWorld()"})
            expected.push_back(step);
        EXPECT_EQ(device.calls, expected);
    }
}
