/*
 * Hands out integer handles for shared channels, with the one mutex held through each lookup or
 * change; a channel that was found stays alive after it is taken out.
 */
#include "ChannelTable.h"

namespace tv::rsi {

ChannelTable& ChannelTable::instance()
{
    static ChannelTable table;
    return table;
}

int32_t ChannelTable::add(std::shared_ptr<LinkChannel> channel, int comIndex)
{
    std::lock_guard lock(m_mutex);
    // A negative index claims no port, so such channels never clash.
    if (comIndex >= 0)
        for (const auto& entry : m_channels)
            if (entry.second.second == comIndex)
                return 0;
    // Wraps from the largest int32_t to 1, never giving 0, and passes over handles still in use.
    do {
        m_lastHandle = m_lastHandle >= 0x7FFFFFFF ? 1 : m_lastHandle + 1;
    } while (m_channels.count(m_lastHandle));
    m_channels[m_lastHandle] = {std::move(channel), comIndex};
    return m_lastHandle;
}

std::shared_ptr<LinkChannel> ChannelTable::find(int32_t handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(handle);
    return it == m_channels.end() ? nullptr : it->second.first;
}

std::shared_ptr<LinkChannel> ChannelTable::take(int32_t handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(handle);
    if (it == m_channels.end())
        return nullptr;
    auto channel = it->second.first;
    m_channels.erase(it);
    return channel;
}

} // namespace tv::rsi
