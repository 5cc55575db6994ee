#pragma once
// Reading a template file into the backup: one user record line per line
// (CR LF, LF or CR), stored for one machine or for the whole backup, with the
// counters of the run. Lines are stored a batch at a time, each batch in one
// transaction; a batch that fails is stored again line by line, so the lines
// that can be stored are, every line is counted once and nothing is stored
// twice. Reading stops when the caller raises the stop flag; the lines read
// until then are stored.

#include "templates/TemplateFileReader.h"
#include "terminal/UserRecordLine.h"

#include <QString>

#include <functional>
#include <vector>

class QIODevice;

namespace tv {

struct TemplateImportCounters {
    int imported = 0; // lines read correctly
    int added = 0;    // rows inserted ("New")
    int updated = 0;  // rows changed by updates
    int errors = 0;   // lines whose reading or storing failed
};

struct TemplateImportEvents {
    // Before each line: the gauge advances and messages run; true stops the import.
    std::function<bool()> nextLine;
    // The line as read (for the status text).
    std::function<void(const QString& line)> lineRead;
    // A line that was counted as an error (1-based line number, the reason).
    std::function<void(int lineNumber, const QString& error)> lineFailed;
};

class TemplateFileImport {
public:
    // `machineId` > 0: the rows of that machine; 0: the whole backup (an
    // existing employee's rows on every machine are rewritten).
    TemplateFileImport(const QString& connectionString, int machineId);

    // Reads the device to its end (or to a stop); false when it could not be
    // read or the user stopped, with errorText() saying which. The counters
    // hold what was done in every case.
    bool run(QIODevice& file, const TemplateImportEvents& events = {});
    // Opens the file (templates/TemplateFileReader: a regular file within the
    // size bound) and runs; a file that is refused or cannot be opened leaves
    // the counters at 0.
    bool runFile(const QString& path, const TemplateImportEvents& events = {});

    const TemplateImportCounters& counters() const { return m_counters; }
    bool interrupted() const { return m_interrupted; }
    const QString& errorText() const { return m_error; }

    // Lines stored per transaction (at least 1).
    void setBatchSize(int lines) { m_batchSize = lines < 1 ? 1 : lines; }

    static QString interruptedText();
    // "Importing Record "<line>" , Please wait ..."
    static QString statusText(const QString& line);
    // The summary: the warning form when errors > 0.
    static QString summaryText(const TemplateImportCounters& counters);
    // A line is never longer than this many bytes; the rest of a longer one is skipped.
    static constexpr int maxLineBytes = TemplateFileReader::maxLineBytes;

private:
    bool read(TemplateFileReader& reader, const TemplateImportEvents& events);
    void storePending(const TemplateImportEvents& events);
    void lineFailed(const TemplateImportEvents& events, int lineNumber, const QString& error);

    QString m_connectionString;
    int m_machineId;
    int m_batchSize = 10000;
    TemplateImportCounters m_counters;
    bool m_interrupted = false;
    QString m_error;
    std::vector<UserRecordLine> m_pending; // read, not yet stored
    std::vector<int> m_pendingLineNumbers;
};

} // namespace tv
