// Where an emulated terminal can be reached: a TCP port or a serial device.
#pragma once

#include <QString>

namespace tv::emu {

class Endpoint {
public:
    virtual ~Endpoint() = default;
    virtual bool start(QString* error) = 0;
    virtual void stop() = 0;
    // Tells the endpoint's threads to end without waiting for them; a
    // network of thousands stops in one poll interval, not one per terminal.
    virtual void requestStop() = 0;
    // "tcp 127.0.0.1:3001", "serial /dev/pts/5" or "modem /dev/pts/6".
    virtual QString address() const = 0;
};

} // namespace tv::emu
