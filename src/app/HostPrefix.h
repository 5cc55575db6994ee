#pragma once
// The Host given to a new machine: the first three parts of this computer's
// IPv4 address followed by ".?" (192.168.1.20 -> "192.168.1.?").

#include <QString>

namespace tv {

// From an address text: four dot-separated parts give "a.b.c.?", anything
// else is returned whole.
QString HostPrefixFromAddress(const QString& address);
// Resolves the computer's name to its first IPv4 address; empty when any step fails.
QString ComputeDefaultHostPrefix();

} // namespace tv
