/*
 * Turns one typed line into an action on an emulated terminal and returns the lines to print. The
 * line is split into words; help, list and quit are answered first, and whatever follows needs a
 * terminal number before the command itself is looked at. Each command checks its remaining words
 * before it touches the terminal, so a syntax error changes nothing. Action replies start with
 * "ok: " or "error: ", while help and list return plain lines. Nothing is printed or stopped here:
 * the caller shows the reply and acts on the quit flag.
 */
#include "ControlConsole.h"

#include "Emulator.h"

#include <QRegularExpression>

#include <cstring>

namespace tv::emu {

namespace {

QStringList error(const QString& text)
{
    return {QStringLiteral("error: ") + text};
}

QStringList ok(const QString& text)
{
    return {QStringLiteral("ok: ") + text};
}

// "after MS" at the end of the arguments, removed from them.
bool takeDelay(QStringList& args, std::chrono::milliseconds* delay)
{
    *delay = std::chrono::milliseconds(0);
    // Looks at the last two words only. "hand 1 after" leaves the single word "after", which is
    // then taken for a template and refused for its length.
    if (args.size() >= 2 && args[args.size() - 2] == QLatin1String("after")) {
        // Within this block the name hides the ok() function above.
        bool ok = false;
        const int ms = args.last().toInt(&ok);
        // On failure both words stay in the list, and the caller must stop there.
        if (!ok || ms < 0)
            return false;
        *delay = std::chrono::milliseconds(ms);
        // Removes the number first and then "after", so a template in front of them is what
        // remains.
        args.removeLast();
        args.removeLast();
    }
    // Without "after" the list is unchanged and the delay is 0, which counts as success.
    return true;
}

} // namespace

ControlConsole::ControlConsole(Emulator& emulator) : m_emulator(emulator) {}

QString ControlConsole::help()
{
    return QStringLiteral(
        "Control commands (standard input, one per line; T is the terminal's number in the list):\n"
        "  list                                 the terminals again\n"
        "  hand T [TEMPLATE] [after MS]         a hand is placed: the running (or next) remote enrollment\n"
        "                                       ends with this template (18 hex digits; default: a new one)\n"
        "  enroll-timeout T [after MS]          the enrollment times out at the terminal\n"
        "  enroll-cancel T [after MS]           the enrollment is cancelled on the terminal's keypad\n"
        "  enroll-mode T MODE [MS]              how enrollments end by themselves after MS ms: template,\n"
        "                                       timeout, cancel, or manual (wait for hand/enroll-*, time out)\n"
        "  refuse-user T                        the next user record sent to T is refused\n"
        "  latency T MS                         T waits MS milliseconds before each answer\n"
        "  punch T USERID [KIND] [YYYY-MM-DD HH:MM:SS]\n"
        "                                       a punch at the terminal; KIND: in, out, denied, unknown,\n"
        "                                       F1 ... F16 (default: in or out by turns, unknown for an ID the\n"
        "                                       terminal does not know); the time defaults to the terminal's\n"
        "                                       clock and is stored as given, even an impossible date\n"
        "  quit                                 save and stop\n");
}

// quit is set to true by the quit command and never cleared, so the caller must start it as false
// and pass a valid pointer. A blank line gives an empty reply.
QStringList ControlConsole::execute(const QString& line, bool* quit)
{
    // simplified() folds tabs and repeated blanks into one, so spacing between words doesn't
    // matter.
    QStringList args = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (args.isEmpty())
        return {};
    // The command is lowered but the arguments keep their case: "HAND 1" works, while "AFTER" or
    // "Template" as an argument isn't recognised.
    const QString command = args.takeFirst().toLower();
    if (command == QLatin1String("help"))
        return help().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (command == QLatin1String("list"))
        return m_emulator.describe();
    if (command == QLatin1String("quit") || command == QLatin1String("exit")) {
        *quit = true;
        return ok(QStringLiteral("stopping"));
    }

    // This comes before the command is known, so a mistyped command without a number is told that
    // it needs one; with a valid number it reaches the "unknown command" reply at the end.
    if (args.isEmpty())
        return error(QStringLiteral("%1 needs a terminal number (see \"list\")").arg(command));
    bool numberOk = false;
    const int number = args.takeFirst().toInt(&numberOk);
    // Must precede the lookup: numbers are typed from 1, the emulator counts from 0. With three
    // terminals, 1 to 3 become 0 to 2, and 0 or 4 is refused.
    if (!numberOk || number < 1 || number > m_emulator.terminalCount())
        return error(QStringLiteral("no terminal %1; the terminals are 1 ... %2")
                         .arg(line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty))
                         .arg(m_emulator.terminalCount()));
    EmulatedTerminal& terminal = m_emulator.terminal(number - 1);

    // The three commands build one EnrollAnswer and share the delay, the check for leftover words
    // and the reply.
    if (command == QLatin1String("hand") || command == QLatin1String("enroll-timeout")
        || command == QLatin1String("enroll-cancel")) {
        EnrollAnswer answer;
        // The delay is taken off the end first, so that the word left for "hand" can only be the
        // template.
        if (!takeDelay(args, &answer.delay))
            return error(QStringLiteral("\"after\" takes milliseconds"));
        if (command == QLatin1String("hand")) {
            if (!args.isEmpty()) {
                const QByteArray hex = args.takeFirst().toLatin1();
                const QByteArray bytes = QByteArray::fromHex(hex);
                // fromHex() skips characters that aren't hex digits, so the byte count isn't
                // enough: 18 characters with one bad among them leave 17 digits, which still make
                // 9 bytes. The pattern catches that case.
                if (hex.size() != 18 || bytes.size() != 9
                    || !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{18}$"))
                            .match(QString::fromLatin1(hex))
                            .hasMatch())
                    return error(QStringLiteral("a template is 18 hexadecimal digits"));
                std::array<uint8_t, 9> t{};
                // The check above guarantees the 9 bytes copied here. When no template was typed,
                // templ stays as it was constructed.
                std::memcpy(t.data(), bytes.constData(), 9);
                answer.templ = t;
            }
        } else {
            answer.kind =
                command == QLatin1String("enroll-timeout") ? EnrollAnswer::Kind::Timeout : EnrollAnswer::Kind::Cancel;
        }
        // Also refuses a template given to enroll-timeout or enroll-cancel, which take none.
        if (!args.isEmpty())
            return error(QStringLiteral("unexpected \"%1\"").arg(args.join(QLatin1Char(' '))));
        // The result tells whether an enrollment was under way; if not, the answer applies to the
        // next one, and the reply says which.
        const bool running = terminal.answerEnrollment(answer);
        const qint64 ms = answer.delay.count();
        if (running)
            return ok(QStringLiteral("terminal %1: the running enrollment ends %2")
                          .arg(number)
                          .arg(ms ? QStringLiteral("in %1 ms").arg(ms) : QStringLiteral("now")));
        return ok(
            QStringLiteral("terminal %1: the next enrollment ends %2")
                .arg(number)
                .arg(ms ? QStringLiteral("%1 ms after it starts").arg(ms) : QStringLiteral("as soon as it starts")));
    }
    if (command == QLatin1String("enroll-mode")) {
        static const QStringList modes = {QStringLiteral("template"), QStringLiteral("timeout"),
                                          QStringLiteral("cancel"), QStringLiteral("manual")};
        // The empty check comes first, as first() needs an element. Mode names must be typed in
        // lower case.
        if (args.isEmpty() || !modes.contains(args.first()) || args.size() > 2)
            return error(QStringLiteral("enroll-mode T template|timeout|cancel|manual [MS]"));
        // Starts as true because MS may be left out; the terminal's present time is then kept and
        // no conversion sets the flag.
        bool msOk = true;
        const int ms = args.size() == 2 ? args[1].toInt(&msOk) : terminal.enrollmentMs();
        if (!msOk || ms < 0)
            return error(QStringLiteral("MS is a number of milliseconds"));
        terminal.setEnrollment(ms, args.first());
        return ok(
            QStringLiteral("terminal %1: enrollments end as %2 after %3 ms").arg(number).arg(args.first()).arg(ms));
    }
    if (command == QLatin1String("punch")) {
        if (args.isEmpty())
            return error(QStringLiteral("punch T USERID [in|out|denied|unknown|F1 ... F16] [YYYY-MM-DD HH:MM:SS]"));
        const QString user = args.takeFirst();
        // 0 stands for no kind given. A word is consumed only if kindOf() knows it, so in "punch 1
        // 1234 2024-02-30 08:00:00" the date stays for the time below. A misspelt kind ends up
        // there too and gets the error about the time.
        uint8_t kind = 0;
        if (!args.isEmpty() && PunchLog::kindOf(args.first()))
            kind = PunchLog::kindOf(args.takeFirst());
        std::optional<std::array<uint8_t, 6>> time;
        if (!args.isEmpty()) {
            std::array<uint8_t, 6> t{};
            // Splitting the line separated date and clock time, so they are joined again with one
            // blank. Any surplus word becomes part of this text.
            if (!PunchLog::timeFromText(args.join(QLatin1Char(' ')), &t))
                return error(QStringLiteral("the time is YYYY-MM-DD HH:MM:SS (each part as the clock holds it, "
                                            "impossible dates included)"));
            time = t;
        }
        const auto sequence = terminal.punch(user, kind, time);
        // The user ID isn't checked here; an empty result from the terminal means it was refused.
        if (!sequence)
            return error(QStringLiteral("a user ID is 1 to 10 decimal digits"));
        // Reads back the last entry, which exists because the punch was accepted. The reply thus
        // shows the kind and time as stored, also when they were left out. p refers into log, so
        // log must outlive it.
        const PunchLog log = terminal.punchLog();
        const Punch& p = log.at(log.count() - 1);
        return ok(QStringLiteral("terminal %1: punch %2, user %3, %4, %5")
                      .arg(number)
                      .arg(*sequence)
                      .arg(user, PunchLog::kindName(p.kind), PunchLog::timeText(p.time)));
    }
    if (command == QLatin1String("latency")) {
        bool msOk = false;
        // With no value or more than one, msOk stays false and the reply gives the usage and the
        // upper limit.
        const int ms = args.size() == 1 ? args.first().toInt(&msOk) : -1;
        if (!msOk || ms < 0 || ms > EmulatedTerminal::MaxLatencyMs)
            return error(QStringLiteral("latency T MS (0 ... %1)").arg(EmulatedTerminal::MaxLatencyMs));
        terminal.setLatencyMs(ms);
        return ok(QStringLiteral("terminal %1 answers after %2 ms").arg(number).arg(ms));
    }
    if (command == QLatin1String("refuse-user")) {
        if (!args.isEmpty())
            return error(QStringLiteral("refuse-user takes only the terminal number"));
        // Holds for one record; the command has to be given again for another refusal.
        terminal.refuseNextUserRecord();
        return ok(QStringLiteral("terminal %1 refuses the next user record").arg(number));
    }
    return error(QStringLiteral("unknown command \"%1\"; \"help\" lists them").arg(command));
}

} // namespace tv::emu
