// What the engine decides without the user: confirmation lines and option bits.

#include "TSyncPlan.h"

#include <gtest/gtest.h>

TEST(SyncPlan, ConfirmationLines)
{
    const QStringList options{"All", "Patches", "Global", "Drums"};
    struct Case
    {
        QStringList options;
        std::uint32_t mask;
        std::int32_t mode;
        const char* line;
    } cases[] = {
        {{}, 0, 0, "Synth"},
        {options, 0, 0, "Synth - All"},
        {options, 0, -1, "Synth - All"},
        {options, 1, 0, "Synth - Patches"},
        {options, 6, 0, "Synth - Global"},         // one option only
        {options, 6, -1, "Synth - Global, Drums"}, // several
        {options, 7, 1, "Synth - Patches"},
        {options, 0x100, -1, "Synth"},             // no offered option has that bit
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncConfirmationLine("Synth", c.options, c.mask, c.mode).toStdString(), c.line);
}

TEST(SyncPlan, OptionBits)
{
    EXPECT_EQ(syncOptionBit(0), 0u);
    EXPECT_EQ(syncOptionBit(1), 1u);
    EXPECT_EQ(syncOptionBit(3), 4u);
    EXPECT_EQ(syncOptionBit(32), 0x80000000u);
    EXPECT_EQ(syncOptionBit(33), 0u); // beyond the mask: never a shift past 31
}

TEST(SyncPlan, GroupKeyIsTheComplement)
{
    EXPECT_EQ(syncGroupKey(nullptr), ~0u); // no interface: group 0, last
}
