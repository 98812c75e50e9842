/*
 * Checks how named text values reach an object's fields. A name leads either to a typed binding,
 * which parses the text into a field and runs a callback, or to a text pair made of a getter and a
 * setter. Bindings are found by a 16-bit CRC of the name and pairs by the name itself, which
 * explains the listing order and the collision tests. Failures appear in two ways: an unusable
 * name throws CUserException, while a clashing declaration ends the process and is checked with
 * death tests.
 */
#include "Foundation/Crc16.h"
#include "Foundation/Log.h"
#include "Script/ParameterHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Computes the key that a binding gets from its name, over the characters without the terminating
// zero. The tests use it to predict the listing order and to find two names that collide.
u16 Key(const std::string& name)
{
    return Crc16(reinterpret_cast<const u8*>(name.data()), u16(name.size()));
}

// An effect-like object: one field of each type, each with a change counter.
class CProbe : public CParameterHolder {
public:
    // The bindings keep the addresses of the fields and the callbacks capture this, so they hold
    // only while the object stays in place.
    CProbe()
    {
        AddIntParameter("Count", &count, [this] { ++changes; });
        AddFloatParameter("Speed", &speed, [this] { ++changes; });
        AddStringParameter("Texture", &texture, [this] { ++changes; });
        AddBoolParameter("Loop", &loop, [this] { ++changes; });
        AddVectorParameter("Color", &color, [this] { ++changes; });
    }

    // The defaults are neither zero nor empty, so a field set to 0 by a text without a number
    // differs from one that was left alone.
    i32         count = 7;
    f32         speed = 7.0f;
    std::string texture = "default.png";
    u8          loop = 1;
    Vector4     color{9, 9, 9, 9};
    int         changes = 0;
};

// Returns the text of the user error raised by the call, or a marker that equals no expected
// message when nothing is thrown.
std::string ErrorTextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CUserException& e) {
        return e.text;
    }
    return "<no error>";
}

class ParameterHolderTest : public ::testing::Test {
protected:
    void SetUp() override { ClearErrorForTest(); }
    void TearDown() override { ClearErrorForTest(); }
};

TEST_F(ParameterHolderTest, IntFromText)
{
    // Parsing skips leading blanks and stops at the first character that does not fit, so "12.7"
    // gives 12. A text without a number gives 0, and values out of range are held at the limits of
    // i32. The lowest limit is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const std::vector<std::pair<std::string, i32>> cases = {
        {"12", 12}, {"12.7", 12}, {" 42abc", 42}, {"-5", -5}, {"+3", 3}, {"abc", 0}, {"", 0},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, expected] : cases) {
        CProbe probe;
        EXPECT_TRUE(probe.SetParameter("Count", text));
        EXPECT_EQ(probe.count, expected) << "[" << text << "]";
        EXPECT_EQ(probe.changes, 1);
    }
}

TEST_F(ParameterHolderTest, FloatFromText)
{
    // Exponents and a missing leading zero are accepted: "1e2" is 100 and ".5" is 0.5. As with
    // integers, trailing text is ignored and no number means 0.
    const std::vector<std::pair<std::string, f32>> cases = {
        {"1.5", 1.5f}, {"  -2.25xyz", -2.25f}, {"3", 3.0f}, {"1e2", 100.0f}, {".5", 0.5f},
        {"none", 0.0f}, {"", 0.0f},
    };
    for (const auto& [text, expected] : cases) {
        CProbe probe;
        EXPECT_TRUE(probe.SetParameter("Speed", text));
        EXPECT_FLOAT_EQ(probe.speed, expected) << "[" << text << "]";
        EXPECT_EQ(probe.changes, 1) << "the callback runs also for a text without a number";
    }
}

TEST_F(ParameterHolderTest, BoolIsTrueOnlyForExactYes)
{
    // The comparison is exact in case and blanks. Every other text, "1" included, clears the flag
    // and raises no error.
    const std::vector<std::pair<std::string, u8>> cases = {
        {"Yes", 1}, {"yes", 0}, {"YES", 0}, {"Yes ", 0}, {" Yes", 0}, {"1", 0}, {"", 0}, {"No", 0},
    };
    for (const auto& [text, expected] : cases) {
        CProbe probe;
        probe.SetParameter("Loop", text);
        EXPECT_EQ(probe.loop, expected) << "[" << text << "]";
    }
}

TEST_F(ParameterHolderTest, StringIsCopiedUnchanged)
{
    CProbe probe;
    probe.SetParameter("Texture", " a b.jpg ");
    EXPECT_EQ(probe.texture, " a b.jpg ");
    probe.SetParameter("Texture", "");
    EXPECT_EQ(probe.texture, "");
    // Setting an empty text counts as a change like any other.
    EXPECT_EQ(probe.changes, 2);
}

TEST_F(ParameterHolderTest, VectorReadsThreeCommaSeparatedNumbers)
{
    struct Case {
        std::string text;
        Vector4     expected;
    };
    // All four components start at 9, so a 9 in the expected values marks a component that was not
    // written. In " 255 ,0,0" the blank before the comma ends the reading after x. A fourth number
    // is ignored, so w stays 9.
    const std::vector<Case> cases = {
        {"1, 2, 3", {1, 2, 3, 9}},
        {"1,2,3", {1, 2, 3, 9}},
        {" 255 ,0,0", {255, 9, 9, 9}},     // the comma must follow the number directly
        {"4,5", {4, 5, 9, 9}},             // unread components keep their values
        {"x", {9, 9, 9, 9}},
        {"1.5,-2,1e1,7", {1.5f, -2, 10, 9}},
    };
    for (const Case& c : cases) {
        CProbe probe;
        probe.SetParameter("Color", c.text);
        EXPECT_FLOAT_EQ(probe.color.x, c.expected.x) << c.text;
        EXPECT_FLOAT_EQ(probe.color.y, c.expected.y) << c.text;
        EXPECT_FLOAT_EQ(probe.color.z, c.expected.z) << c.text;
        EXPECT_FLOAT_EQ(probe.color.w, 9.0f) << c.text;
        // The callback runs once per call, however many components were read, even for "x" where
        // none was.
        EXPECT_EQ(probe.changes, 1);
    }
}

TEST_F(ParameterHolderTest, NumbersGoThroughTheirTextForms)
{
    CProbe probe;
    // The number is first written with two decimals and then parsed like any text: 0.257 becomes
    // "0.26" and the field gets 0.26. An integer can therefore also be sent to a float field, as
    // "3" is below.
    probe.SetFloatParameter("Speed", 0.257f);
    EXPECT_FLOAT_EQ(probe.speed, 0.26f);
    probe.SetIntParameter("Count", -42);
    EXPECT_EQ(probe.count, -42);
    probe.SetIntParameter("Speed", 3);
    EXPECT_FLOAT_EQ(probe.speed, 3.0f);
    EXPECT_EQ(probe.changes, 3);
}

TEST_F(ParameterHolderTest, TextPairsGoThroughGetterAndSetter)
{
    CParameterHolder holder;
    std::string stored = "start";
    std::vector<std::string> seen;
    holder.RegisterParameter(
        0, [&] { return stored; },
        [&](const std::string& value) {
            // The setter stores the value before it judges it. The holder only passes the answer
            // on and takes nothing back, so "bad" is what the getter returns afterwards.
            seen.push_back(value);
            stored = value;
            return value != "bad";
        },
        "Mode");
    // A pair may lack its getter. Reading it then fails with the same text as an unknown name,
    // while setting it works.
    holder.RegisterParameter(1, nullptr, [](const std::string&) { return true; }, "WriteOnly");

    EXPECT_EQ(holder.GetParameter("Mode"), "start");
    EXPECT_TRUE(holder.SetParameter("Mode", "fast"));
    EXPECT_FALSE(holder.SetParameter("Mode", "bad"));      // the setter's answer is passed back
    EXPECT_EQ(seen, (std::vector<std::string>{"fast", "bad"}));
    EXPECT_EQ(holder.GetParameter("Mode"), "bad");
    EXPECT_TRUE(holder.SetParameter("WriteOnly", "x"));
    EXPECT_EQ(ErrorTextOf([&] { holder.GetParameter("WriteOnly"); }), "Could not find Parameter [WriteOnly]");
}

TEST_F(ParameterHolderTest, TypedBindingWinsOverTextPairOfTheSameName)
{
    CParameterHolder holder;
    f32 field = 0;
    int setterCalls = 0;
    holder.AddFloatParameter("Alpha", &field);
    // Here the pair comes after the binding and is accepted, but it is never reached. Declared in
    // the opposite order, the same two stop the program.
    holder.RegisterParameter(0, [] { return std::string("pair"); },
                             [&](const std::string&) { ++setterCalls; return false; }, "Alpha");
    EXPECT_TRUE(holder.SetParameter("Alpha", "0.5"));
    EXPECT_FLOAT_EQ(field, 0.5f);
    EXPECT_EQ(setterCalls, 0);
}

TEST_F(ParameterHolderTest, TypedBindingCannotBeReadBack)
{
    CProbe probe;
    // Only text pairs can be read; a typed binding is reported as not found even though it can be
    // set.
    EXPECT_EQ(ErrorTextOf([&] { probe.GetParameter("Speed"); }), "Could not find Parameter [Speed]");
}

TEST_F(ParameterHolderTest, UnknownNameListsPairsByNameThenBindingsByKey)
{
    CParameterHolder holder;
    i32 field = 0;
    // All the bindings share one field, because only their names matter here.
    const std::vector<std::string> typed = {"StartTime", "LifeTime", "RisingTime", "FallingTime", "XScale"};
    for (const std::string& name : typed)
        holder.AddIntParameter(name.c_str(), &field);
    holder.RegisterParameter(1, nullptr, nullptr, "Zoom");
    holder.RegisterParameter(2, nullptr, nullptr, "Angle");
    holder.RegisterParameter(3, nullptr, nullptr, "AngleSpeed");

    std::vector<std::string> byKey = typed;
    // Repeats the order of the bindings in the message, by key and not by name or declaration.
    std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return Key(a) < Key(b); });
    std::vector<std::string> byName = typed;
    std::sort(byName.begin(), byName.end());
    // If both orders were equal, the test could not tell which one the holder uses.
    ASSERT_NE(byKey, byName) << "the names must tell the two orders apart";

    std::string expected = "Could not find Parameter [Speeed]\r\n Available are : \r\n"
                           " - Angle\r\n - AngleSpeed\r\n - Zoom\r\n";
    for (const std::string& name : byKey)
        expected += " - " + name + "\r\n";
    // A pair without a setter cannot be set either, and the list is the same.
    EXPECT_EQ(ErrorTextOf([&] { holder.SetParameter("Speeed", "1"); }), expected);
    // The tail from the first line break on is the same for both names, so only the first line is
    // written anew.
    EXPECT_EQ(ErrorTextOf([&] { holder.SetParameter("Zoom", "1"); }),
              "Could not find Parameter [Zoom]" + expected.substr(expected.find("\r\n")));
}

TEST_F(ParameterHolderTest, LongListIsCutToTheMessageSize)
{
    CParameterHolder holder;
    std::vector<i32> fields(300);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("Parameter" + std::to_string(i));
    for (int i = 0; i < 300; ++i)
        holder.RegisterParameter(u32(i), nullptr, nullptr, names[i].c_str());
    // The long name and 300 entries overfill the message. It is cut to LOG_TEXT_SIZE - 1
    // characters, which leaves room for the terminating zero, and its beginning survives.
    const std::string text = ErrorTextOf([&] { holder.SetParameter(std::string(2000, 'x'), "1"); });
    EXPECT_EQ(text.size(), size_t(LOG_TEXT_SIZE - 1));
    EXPECT_EQ(text.rfind("Could not find Parameter [xxx", 0), 0u);
}

TEST_F(ParameterHolderTest, AnyNameWithTheSameKeyAddressesTheBinding)
{
    // Two short names with one CRC-16.
    std::map<u16, std::string> seen;
    std::string first, second;
    // Ends for certain: there are 65536 keys, so at the latest the 65537th name repeats one.
    for (int i = 0; second.empty(); ++i) {
        const std::string name = "P" + std::to_string(i);
        // emplace keeps an existing entry, so on a collision at->second is still the earlier name.
        auto [at, inserted] = seen.emplace(Key(name), name);
        if (!inserted) {
            first = at->second;
            second = name;
        }
    }
    CParameterHolder holder;
    i32 field = 0;
    holder.AddIntParameter(first.c_str(), &field);
    holder.SetParameter(second, "5");
    EXPECT_EQ(field, 5);

    // In this style the child process runs the test again from its start. The search above is
    // deterministic, so the child finds the same two names.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(holder.AddIntParameter(second.c_str(), &field), "key already taken");
}

TEST_F(ParameterHolderTest, RepeatedDeclarationStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The constructor has already bound "Speed", so the second binding must stop the program with
    // a message that contains the name.
    EXPECT_DEATH(
        {
            CProbe probe;
            probe.AddFloatParameter("Speed", &probe.speed);
        },
        "Speed");
    EXPECT_DEATH(
        {
            CParameterHolder holder;
            holder.RegisterParameter(0, nullptr, nullptr, "Mode");
            holder.RegisterParameter(1, nullptr, nullptr, "Mode");
        },
        "declared twice");
    // A binding may not take a name that a text pair already has.
    EXPECT_DEATH(
        {
            CParameterHolder holder;
            i32 field = 0;
            holder.RegisterParameter(0, nullptr, nullptr, "Mode");
            holder.AddIntParameter("Mode", &field);
        },
        "declared twice");
}

// A copied or moved holder would keep pointers to the fields of the old object, and callbacks that
// captured it. These checks make the build fail if copying or moving becomes possible.
static_assert(!std::is_copy_constructible_v<CParameterHolder>);
static_assert(!std::is_move_constructible_v<CParameterHolder>);
static_assert(!std::is_copy_assignable_v<CParameterHolder>);
static_assert(!std::is_move_assignable_v<CParameterHolder>);

} // namespace
