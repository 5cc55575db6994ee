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

    LinkChannel(Kind kind, int comIndex, std::string devicePath);
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    Kind kind() const { return m_kind; }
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

    // Sends one request to the addressed reader and waits for its answer.
    // With expectedSize >= 0 the answer payload must have exactly that size.
    int32_t transact(uint8_t command, const std::vector<uint8_t>& request, std::vector<uint8_t>* answer,
                     long expectedSize);

private:
    int32_t openLine(int bitRate);
    int32_t modemCommand(const std::string& command, int timeoutMs, std::string* reply);
    void hangUp();

    Kind m_kind;
    int m_comIndex;
    std::string m_devicePath;
    int m_fd = -1;
    int m_bitRate = 0;
    bool m_broken = false;
    bool m_online = false;
    uint32_t m_readerId = 0;
    uint16_t m_sequence = 0;
    std::string m_modemInit;
    std::mutex m_mutex;
};

} // namespace tv::rsi
