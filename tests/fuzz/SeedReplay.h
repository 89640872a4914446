#pragma once

#include "StateRestoreCheck.h"

#include <gtest/gtest.h>

#include <map>

namespace morvantis::fuzz
{

/** Replays a fuzzer's seeds and past findings (tests/fuzz/corpus/<corpus>) through its check:
    no input may break a rule, and each seed named in `accepted` must be accepted or refused as
    it says. With `everySeedNamed`, a seed without a row fails: its outcome must be decided. */
template <typename Check>
void replaySeeds (const char* corpus, const std::map<juce::String, bool>& accepted, Check&& check, bool everySeedNamed = false)
{
    int seeds = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (MORVANTIS_FUZZ_CORPUS).getChildFile (corpus), false))
    {
        SCOPED_TRACE (entry.getFile().getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
        const CheckOutcome outcome = check (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        EXPECT_EQ (outcome.brokenRule, "");

        const auto expected = accepted.find (entry.getFile().getFileName());
        if (expected != accepted.end())
        {
            EXPECT_EQ (outcome.accepted, expected->second);
        }
        else
        {
            EXPECT_FALSE (everySeedNamed) << "a seed without an expected outcome";
        }
        ++seeds;
    }
    EXPECT_GE (seeds, (int) accepted.size());
}

} // namespace morvantis::fuzz
