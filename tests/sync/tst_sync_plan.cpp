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

// The rules the option menu and the confirmation lines share.
TEST(SyncPlan, PickingAnOption)
{
    struct Case
    {
        std::uint32_t mask;
        int index;
        std::int32_t mode;
        std::uint32_t after;
    } cases[] = {
        {0x5, 0, -1, 0},                   // the first option clears the mask
        {0x5, 0, 0, 0},
        {0x5, 2, -1, 0x7},                 // several at a time: toggles
        {0x5, 3, -1, 0x1},
        {0x5, 2, 0, 0x2},                  // one at a time: the only one
        {0x5, 3, 1, 0x4},
        {0x1, 32, -1, 0x80000001u},        // the last bit
        {0x80000001u, 33, -1, 0x80000001u}, // no bit: nothing changes
        {0x80000001u, 33, 0, 0x80000001u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncOptionMaskAfterPicking(c.mask, c.index, c.mode), c.after)
            << c.mask << " " << c.index << " " << c.mode;
}

TEST(SyncPlan, ChosenOptions)
{
    EXPECT_TRUE(syncOptionChosen(0, 0));
    EXPECT_FALSE(syncOptionChosen(0, 1));
    EXPECT_FALSE(syncOptionChosen(0x2, 0));
    EXPECT_FALSE(syncOptionChosen(0x2, 1));
    EXPECT_TRUE(syncOptionChosen(0x2, 2));
    EXPECT_TRUE(syncOptionChosen(0x80000000u, 32));
    EXPECT_FALSE(syncOptionChosen(0xFFFFFFFFu, 33));
}

TEST(SyncPlan, GroupKeyIsTheComplement)
{
    EXPECT_EQ(syncGroupKey(nullptr), ~0u); // no interface: group 0, last
}
