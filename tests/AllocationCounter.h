#pragma once

#include <cstddef>

namespace morvantis::test
{

/** Counts heap allocations (operator new and malloc) made on the calling
    thread while it is alive. Other threads (JUCE's timer thread) are ignored.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;
};

} // namespace morvantis::test
