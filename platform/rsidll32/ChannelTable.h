// The library's open channels by handle.
#pragma once

#include "LinkChannel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tv::rsi {

class ChannelTable {
public:
    static ChannelTable& instance();

    // A new non-zero handle for the channel, or 0 when the COM port is taken.
    int32_t add(std::shared_ptr<LinkChannel> channel, int comIndex);
    std::shared_ptr<LinkChannel> find(int32_t handle);
    std::shared_ptr<LinkChannel> take(int32_t handle);

private:
    std::mutex m_mutex;
    std::map<int32_t, std::pair<std::shared_ptr<LinkChannel>, int>> m_channels;
    int32_t m_lastHandle = 0;
};

} // namespace tv::rsi
