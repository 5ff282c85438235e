#pragma once

#include <cstdlib>
#include <memory>

// A reply of the X server's protocol library, which the caller frees with free().
struct XcbReplyFree
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbReplyFree>;
