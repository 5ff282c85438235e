#pragma once

#include <cstdlib>
#include <memory>

// A reply of the X server, or an event, that xcb hands over as memory of its own making, freed with it.
struct XcbReplyFree
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbReplyFree>;
