/*
 * Registers an integer, a float and a string field with a parameter holder and checks that text
 * set by name is parsed into the field and shown again in that kind's own format.
 */
#include "Effects/Common/ParameterPairs.h"

#include "Script/ParameterHolder.h"

#include <gtest/gtest.h>

namespace {

class CPairHolder : public CParameterHolder {
public:
    CPairHolder()
    {
        // The field's address and this are handed over, so the holder must stay where it was
        // built. Only Count has a callback.
        RegisterIntPair(*this, 0, "Count", &count, [this] { ++changes; });
        RegisterFloatPair(*this, 1, "Scale", &scale);
        RegisterStringPair(*this, 2, "Texture", &texture);
    }

    i32         count = 3;
    f32         scale = 1.0f;
    std::string texture;
    i32         changes = 0;
};

} // namespace

TEST(ParameterPairs, ReadAndWriteTheirFieldsAsText)
{
    // One holder serves all rows, so their order counts: "seven" shows the -7 of the row before
    // it, and the empty Scale shows the earlier 2.35.
    CPairHolder holder;
    EXPECT_EQ(holder.GetParameter("Count"), "3");
    EXPECT_EQ(holder.GetParameter("Scale"), "1.00");
    const struct {
        const char* name;
        const char* value;
        const char* shown;
    } cases[] = {
        {"Count", "0x10", "16"},         // "%i" takes hexadecimal
        {"Count", "-7", "-7"},
        {"Count", "seven", "-7"},        // no number: the value stays
        {"Scale", "2.345", "2.35"},
        {"Scale", "", "2.35"},
        {"Texture", "a b.png", "a b.png"},
        {"Texture", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
        EXPECT_TRUE(holder.SetParameter(c.name, c.value)) << "a pair always accepts";
        EXPECT_EQ(holder.GetParameter(c.name), c.shown);
    }
    EXPECT_EQ(holder.changes, 3) << "after every assignment, a number or not";
}
