#pragma once
// Files the programs create are readable by their owner only: the system
// database (hand templates, password hashes), settings files with enciphered
// connection strings, lock files, template and punch exports.

namespace tv {

// Sets the process's file creation mask so that every new file and folder
// gets no group or other access (umask 077). The desk and vaneadmin call it
// first thing; files that exist keep their modes.
void UsePrivateFileModes();

} // namespace tv
