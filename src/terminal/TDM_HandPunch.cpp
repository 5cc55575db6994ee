/*
 * Runs the session with one terminal through the bound library: open a channel for the connection
 * type, select the reader, run commands, disconnect. HandPunch_ConnectToMachine drives OpenChannel
 * and cleans up after it. `m_channel` holds the library's handle, 0 when there is none, and
 * `m_connected` turns true only once the reader has been selected. Guarded and IdleBracket wrap
 * command bodies and turn exceptions into a result text. An interrupt request takes effect at the
 * checkpoints between library calls, not during one.
 */
#include "terminal/TDM_HandPunch.h"

#include "base/WaitProcessingMessages.h"

#include <stdexcept>

namespace tv {

namespace {

// An error inside a connect or a command; its text becomes the result text.
class SessionError : public std::runtime_error {
public:
    // Stored as UTF-8, which exceptionText reads back, so text outside ASCII survives the trip.
    explicit SessionError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString exceptionText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

const QString NotLoadedText = QStringLiteral("The terminal communication library is not loaded.");

} // namespace

TDM_HandPunch::TDM_HandPunch(const RsiLibrary& rsi) : m_rsi(rsi) {}

TDM_HandPunch::~TDM_HandPunch() = default;

void TDM_HandPunch::SessionTrace(const QString&, const QString&, bool, int) {}

void TDM_HandPunch::Trace(const QString& step, const QString& text, bool success)
{
    SessionTrace(text, QStringLiteral("Hand Punch: ") + step, success, success ? 1 : -2);
}

// Throws instead of returning a value, so it belongs under a handler such as the one in
// HandPunch_ConnectToMachine. The request is not cleared here: until it is, each further
// checkpoint throws again.
void TDM_HandPunch::Checkpoint()
{
    if (InterruptRequested)
        throw SessionError(QStringLiteral("Interrupted by the user."));
}

QString TDM_HandPunch::LastFailureText() const
{
    // An extension function, null when the library lacks it; failures are then reported without a
    // reason.
    if (!m_rsi.rsiGetLastErrorText)
        return QString();
    char text[RSI_ERROR_TEXT_SIZE] = {};
    if (m_rsi.rsiGetLastErrorText(0, text, RSI_ERROR_TEXT_SIZE) != 0)
        return QString();
    return QString::fromLocal8Bit(text);
}

// Made for appending: either a blank and the reason in parentheses, or nothing at all.
QString TDM_HandPunch::FailureReason() const
{
    const QString reason = LastFailureText();
    return reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')');
}

// On failure `m_channel` may still hold an installed channel. It is not closed here; the caller
// does that through HandPunch_Disconnect.
bool TDM_HandPunch::OpenChannel(QString& resultText, bool& typeValid)
{
    const MachineConnection& c = m_connection;
    switch (c.ConnectionType) {
    case ctDirect: {
        Trace(QStringLiteral("Connecting"), QStringLiteral("Connecting to direct machine..."), true);
        // ComPort counts from 1 and the library from 0, so port 3 is passed as 2.
        m_channel = m_rsi.rsiInstallChannel(c.ComPort - 1);
        // Comes after the handle is stored: if it throws, the caller's disconnect still knows
        // which channel to close.
        Checkpoint();
        if (m_channel == 0) {
            resultText = QStringLiteral("Init Comm. Channel Failed [rsiInstallChannel(ComPort)]") + FailureReason();
            Trace(QStringLiteral("rsiInstallChannel"), resultText, false);
            return false;
        }
        const int32_t r = m_rsi.rsiOpenDirectChannel(m_channel, c.BaudRate);
        Checkpoint();
        if (r != 0) {
            resultText =
                QStringLiteral("Init Comm. Channel Failed [rsiOpenDirectChannel(Channel, Baud)]") + FailureReason();
            Trace(QStringLiteral("rsiOpenDirectChannel"), resultText, false);
            return false;
        }
        resultText = QStringLiteral("Opening comm channel...Success");
        Trace(QStringLiteral("rsiOpenDirectChannel"), resultText, true);
        return true;
    }
    case ctModem: {
        Trace(QStringLiteral("Connecting"), QStringLiteral("Connecting to Modem machine..."), true);
        m_channel = m_rsi.rsiInstallChannel(c.ComPort - 1);
        Checkpoint();
        if (m_channel == 0) {
            resultText = QStringLiteral("rsiInstallChannel Failed.") + FailureReason();
            Trace(QStringLiteral("rsiInstallChannel"), resultText, false);
            return false;
        }
        Checkpoint();
        // Sent between installing the channel and dialing; a refused string ends the attempt
        // before the number is dialed.
        if (c.UseModemInitString
            && m_rsi.rsiSetModemInitString(m_channel, c.ModemInitString.toLatin1().constData()) != 0) {
            resultText = QStringLiteral("rsiSetModemInitString Failed") + FailureReason();
            Trace(QStringLiteral("rsiSetModemInitString"), resultText, false);
            return false;
        }
        const QByteArray number = c.Host.toLatin1();
        if (m_rsi.rsiOpenModemChannel(m_channel, c.BaudRate, number.constData(), 1) != 0) {
            resultText =
                QStringLiteral("Dialing number [%1] Failed. rsiOpenModemChannel(Channel, Baud, Telephone)").arg(c.Host)
                + FailureReason();
            Trace(QStringLiteral("rsiOpenModemChannel"), resultText, false);
            return false;
        }
        resultText = QStringLiteral("Dialing number [%1] Success.").arg(c.Host);
        Trace(QStringLiteral("rsiOpenModemChannel"), resultText, true);
        return true;
    }
    case ctEthernet: {
        Trace(QStringLiteral("Connecting"), QStringLiteral("Connecting to Ethernet machine..."), true);
        // Socket support has to be started before rsiInitWsock can open a connection.
        if (m_rsi.rsiStartupWsock() != 0) {
            // Holds only the library's own text, so it is empty when the library gives none; the
            // trace gets a fixed text.
            resultText = LastFailureText();
            Trace(QStringLiteral("rsiStartupWsock"), QStringLiteral("rsiStartupWsock Failed"), false);
            return false;
        }
        m_channel = m_rsi.rsiInitWsock(c.Host.toLatin1().constData(), c.Port);
        Checkpoint();
        if (m_channel == 0) {
            resultText = QStringLiteral("rsiInitWsock Failed, rsiInitWsock(Host, Port)") + FailureReason();
            Trace(QStringLiteral("rsiInitWsock"), resultText, false);
            return false;
        }
        // Sets no result text, unlike the other two types; the caller writes one after selecting
        // the reader.
        Trace(QStringLiteral("rsiInitWsock"), QStringLiteral("rsiInitWsock Success"), true);
        return true;
    }
    default:
        // Cleared only here, which lets a caller tell a wrong setting from a connection that
        // failed.
        typeValid = false;
        resultText = QStringLiteral("Invalid Connection Type!");
        Trace(QStringLiteral("Connecting"), resultText, false);
        return false;
    }
}

// Opens the channel, selects the reader and leaves the session either fully connected or closed.
// Exceptions do not leave it: their text goes to `resultText` and the result is false.
bool TDM_HandPunch::HandPunch_ConnectToMachine(QString& resultText, bool& typeValid)
{
    typeValid = true;
    resultText.clear();
    if (m_connected) {
        // Counts as success although the text asks for a disconnect; the open connection is kept
        // and nothing is sent.
        resultText =
            QStringLiteral("Machine already Connected with Handle (%1), you must disconnect first!").arg(m_channel);
        return true;
    }
    // Opening would overwrite the old handle, after which that channel could no longer be closed.
    if (m_channel != 0)
        HandPunch_Disconnect();

    bool connected = false;
    try {
        if (!m_rsi.bound)
            throw SessionError(NotLoadedText);
        Checkpoint();
        const bool opened = OpenChannel(resultText, typeValid);
        // An interrupt that came in while the channel was opening ends the attempt here, even if
        // the opening succeeded.
        Checkpoint();
        if (opened) {
            WaitProcessingMessages(Timings.ReaderPauseMs);
            // An open channel alone is not a connection: the reader with this ID must be accepted
            // first. Otherwise `connected` stays false and the channel is closed below.
            if (m_rsi.rsiSetHandReader(m_channel, m_connection.ReaderID, 0) == 0) {
                resultText = QStringLiteral("rsiSetHandReader Success. Opening Comm. Channel...Success");
                connected = true;
            } else {
                resultText = QStringLiteral("rsiSetHandReader Failed. ")
                             + QStringLiteral("Reader ID [%1] , MachineID [%2], Check ReaderID!")
                                   .arg(m_connection.ReaderID)
                                   .arg(m_connection.MachineID)
                             + FailureReason();
            }
            Trace(QStringLiteral("rsiSetHandReader"), resultText, connected);
        }
    } catch (const std::exception& e) {
        resultText = QStringLiteral("Exception in [HandPunch_ConnectToMachine]. Error Message: ") + exceptionText(e);
        Trace(QStringLiteral("Connecting"), resultText, false);
        connected = false;
    }
    // Set before the cleanup, which closes whatever was opened halfway. HandPunch_Disconnect only
    // traces, so the failure's `resultText` survives it.
    m_connected = connected;
    if (!connected)
        HandPunch_Disconnect();
    return m_connected;
}

// Clears the flag and the handle whatever the library answers, so the session is ready for a new
// connect even after false.
bool TDM_HandPunch::HandPunch_Disconnect()
{
    m_connected = false;
    // Stays -1 when the library is not bound, which makes the result false.
    int32_t r = -1;
    if (m_rsi.bound) {
        // The type chooses the closing call, so the connection data must not change type while a
        // channel is open.
        if (m_connection.ConnectionType == ctDirect || m_connection.ConnectionType == ctModem)
            r = m_rsi.rsiCloseChannel(m_channel);
        else
            r = m_rsi.rsiCloseWsock(m_channel);
    }
    m_channel = 0;
    Trace(QStringLiteral("Disconnecting"),
          r == 0 ? QStringLiteral("Disconnecting Success") : QStringLiteral("Disconnecting Failed"), r == 0);
    return r == 0;
}

// Tests the library first, then StepAllowed, and only then runs the body. Each refusal or
// exception comes back as false; for an exception `resultText` gets its text, or "Unknown error"
// for one of another type.
bool TDM_HandPunch::Guarded(QString& resultText, const std::function<bool()>& body)
{
    if (!m_rsi.bound) {
        resultText = NotLoadedText;
        return false;
    }
    if (!StepAllowed(resultText))
        return false;
    try {
        return body();
    } catch (const std::exception& e) {
        resultText = exceptionText(e);
    } catch (...) {
        resultText = QStringLiteral("Unknown error");
    }
    return false;
}

// Runs the body between idle mode and resume. It calls the library without testing that it is
// bound, so that has to be settled beforehand, as Guarded does.
bool TDM_HandPunch::IdleBracket(QString& resultText, const std::function<bool()>& body)
{
    // When idle mode is refused, neither the body nor the resume runs.
    if (m_rsi.rsiEnterIdleMode(m_channel) != 0) {
        resultText = QStringLiteral("Failed to Enter Idle Mode. Try again!");
        return false;
    }
    bool ok = false;
    // Exceptions are caught here and not left to Guarded, because they would skip rsiResume below
    // and leave the terminal idle.
    try {
        ok = body();
    } catch (const std::exception& e) {
        resultText = exceptionText(e);
    } catch (...) {
        resultText = QStringLiteral("Unknown error");
    }
    // Its result is not looked at: the answer is the body's alone.
    m_rsi.rsiResume(m_channel);
    return ok;
}

bool TDM_HandPunch::TextToId(const QString& id, UserId& out, QString& resultText)
{
    // Zeroed first so that no bytes of an earlier ID remain in the buffer.
    out.fill(0);
    if (m_rsi.rsiTextToID(id.toLatin1().constData(), out.data()) != 0) {
        resultText = QStringLiteral("ID must contain only numbers!");
        return false;
    }
    return true;
}

} // namespace tv
