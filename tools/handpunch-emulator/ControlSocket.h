// The running emulator's control channel beside standard input: a local
// (Unix domain) socket, by default Data/handpunch-emulator.sock in the program
// folder, on which "handpunch-emulator control COMMAND" hands one control
// command to the emulator and prints its reply. Only the user running the
// emulator can connect: the socket is made for the owner alone, and a peer of
// another user is refused.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

namespace tv::emu {

class ControlSocket {
public:
    ControlSocket() = default;
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Listens on `path`. Refuses a path that is taken by anything but a socket
    // nobody answers on (a file, a link, another running emulator's socket).
    bool listen(const QString& path, QString* error);
    const QString& path() const { return m_path; }

    // Accepts waiting clients, reads their lines and answers each client's
    // first line with the reply of `execute`, then closes it. Waits at most
    // `timeoutMs` for something to do.
    void serve(int timeoutMs, const std::function<QStringList(const QString& line)>& execute);

    // The socket of the emulator in `programFolder`.
    static QString defaultPath(const QString& programFolder);
    // "handpunch-emulator control": sends `line` to the emulator listening on
    // `path` and returns its reply; false (with the reason) when none answers.
    static bool send(const QString& path, const QString& line, QStringList* reply, QString* error);

    static constexpr int MaxLineBytes = 4096;
    static constexpr std::chrono::seconds ClientTimeout{5};

private:
    struct Client {
        int fd = -1;
        QByteArray pending;
        std::chrono::steady_clock::time_point since;
    };
    void accept();
    void closeClient(size_t index);

    QString m_path;
    int m_fd = -1;
    unsigned long m_inode = 0; // of the socket file made, so only it is removed
    std::vector<Client> m_clients;
};

} // namespace tv::emu
