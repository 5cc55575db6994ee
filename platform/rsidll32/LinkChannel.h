// One channel of the library: a TCP connection, a direct serial line or a
// modem line, and the request/answer exchange with the addressed reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tv::rsi {

class LinkChannel {
public:
    enum class Kind { Tcp, Direct, Modem };

    // `where` names the line in failure texts: "host:port" or "COM1 (/dev/ttyS0)".
    LinkChannel(Kind kind, int comIndex, std::string devicePath, std::string where);
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    Kind kind() const { return m_kind; }
    // Held by every call on the channel; the failure text has its own lock.
    std::mutex& mutex() { return m_mutex; }

    int32_t attachSocket(int fd);
    int32_t openDirect(int bitRate);
    int32_t setModemInitString(const std::string& init);
    int32_t dial(int bitRate, const std::string& telephone);
    void close();

    void setReaderId(uint32_t id) { m_readerId = id; }
    // An installed serial line that is to be used with a modem.
    void becomeModem()
    {
        if (m_kind == Kind::Direct && !m_online)
            m_kind = Kind::Modem;
    }

    // Sends one request to the addressed reader and waits for its answer,
    // whose payload must have minSize ... maxSize bytes.
    int32_t transact(uint8_t command, const std::vector<uint8_t>& request, std::vector<uint8_t>* answer,
                     std::size_t minSize, std::size_t maxSize);

    // The reason of the channel's last failed call; empty when none failed.
    std::string lastFailure() const;
    // Notes the text as this channel's and this thread's last failure.
    int32_t fail(int32_t code, const std::string& text);

private:
    int32_t openLine(int bitRate);
    int32_t modemCommand(const std::string& command, int timeoutMs, std::string* reply);
    void hangUp();
    std::string readerText() const;

    Kind m_kind;
    int m_comIndex;
    std::string m_devicePath;
    std::string m_where;
    int m_fd = -1;
    int m_bitRate = 0;
    bool m_broken = false;
    bool m_online = false;
    uint32_t m_readerId = 0;
    uint16_t m_sequence = 0;
    std::string m_modemInit;
    std::mutex m_mutex;
    mutable std::mutex m_failureMutex;
    std::string m_lastFailure;
};

} // namespace tv::rsi
