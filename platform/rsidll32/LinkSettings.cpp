/*
 * Supplies the time-outs and serial device names, taken from environment variables or an INI file
 * with built-in defaults behind them. Nothing is cached: each call looks the value up again, so a
 * change takes effect at the next call.
 */
#include "LinkSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace tv::rsi {

namespace {

// Accepts whole milliseconds from 1 to 86400000 (24 hours), which fits an int. "2500" gives 2500,
// while "2500ms", "0" and "-5" give the fallback. A number too large for long is cut to its limit
// by strtol and fails the range test.
int envMs(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n <= 0 || n > 24L * 3600 * 1000)
        return fallback;
    return int(n);
}

std::string lower(std::string s)
{
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    // Blank text has no first character to keep, so substr must not be reached with npos.
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Value of key in section of an INI file; names compare without case.
std::string iniValue(const std::string& file, const std::string& section, const std::string& key)
{
    std::ifstream in(file);
    if (!in)
        return {};
    std::string line, current;
    const std::string wantSection = lower(section), wantKey = lower(key);
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = lower(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        // Keys ahead of the first section header belong to the empty section name.
        if (current != wantSection)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The first match wins, and only the first '=' splits the line, so a value may contain
        // more of them.
        if (lower(trim(line.substr(0, eq))) == wantKey)
            return trim(line.substr(eq + 1));
    }
    return {};
}

} // namespace

int LinkSettings::answerTimeoutMs()
{
    return envMs("TV_RSI_TIMEOUT_MS", 3000);
}
int LinkSettings::connectTimeoutMs()
{
    return envMs("TV_RSI_CONNECT_TIMEOUT_MS", 5000);
}
int LinkSettings::modemReplyTimeoutMs()
{
    return envMs("TV_RSI_MODEM_TIMEOUT_MS", 3000);
}
int LinkSettings::dialTimeoutMs()
{
    return envMs("TV_RSI_DIAL_TIMEOUT_MS", 60000);
}
int LinkSettings::modemGuardMs()
{
    return envMs("TV_RSI_MODEM_GUARD_MS", 1000);
}

std::string LinkSettings::settingsFilePath()
{
    if (const char* v = std::getenv("TV_RSI_PORTS_FILE"); v && *v)
        return v;
    char buf[4096];
    // readlink adds no terminating zero, hence the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, std::size_t(n));
    const auto slash = exe.rfind('/');
    const auto dot = exe.rfind('.');
    // Only a dot after the last slash starts an extension: /opt/app.bin gives /opt/app.ini, but
    // /opt/v1.2/tool gives /opt/v1.2/tool.ini.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        exe.erase(dot);
    return exe + ".ini";
}

std::string LinkSettings::serialDevicePath(int comIndex)
{
    if (comIndex < 0 || comIndex > 7)
        return {};
    // The index counts from 0 and the key from 1: index 0 looks up COM1 and falls back to
    // /dev/ttyS0. An index outside 0 to 7 gives an empty path.
    const std::string configured = iniValue(settingsFilePath(), "Ports", "COM" + std::to_string(comIndex + 1));
    if (!configured.empty())
        return configured;
    return "/dev/ttyS" + std::to_string(comIndex);
}

} // namespace tv::rsi
