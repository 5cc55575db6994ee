#pragma once
// The baselines' plain ways to a database: the SQLite C API and libpq, with
// none of the program's layers between the loop and the engine.

#include "PgTestServer.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace tv::bench {

class PlainSqlite {
public:
    explicit PlainSqlite(const QString& file)
    {
        if (sqlite3_open(file.toUtf8().constData(), &m_db) != SQLITE_OK)
            report("open");
    }
    ~PlainSqlite() { sqlite3_close(m_db); }
    PlainSqlite(const PlainSqlite&) = delete;
    PlainSqlite& operator=(const PlainSqlite&) = delete;

    sqlite3* db() const { return m_db; }
    bool exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        report(sql);
        return false;
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            report(sql);
        return statement;
    }
    // Runs a prepared statement to its end and resets it; false on an error.
    bool step(sqlite3_stmt* statement)
    {
        int status;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (status == SQLITE_DONE)
            return true;
        report("step");
        return false;
    }

private:
    void report(const char* what) { std::fprintf(stderr, "sqlite3 %s: %s\n", what, sqlite3_errmsg(m_db)); }
    sqlite3* m_db = nullptr;
};

class PlainPostgres {
public:
    // The server's test database, or the one named.
    explicit PlainPostgres(const test::PgTestServer& server, const QString& database = QString())
    {
        const QByteArray info =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4")
                .arg(server.port())
                .arg(database.isEmpty() ? server.databaseName() : database, server.userName(), server.password())
                .toUtf8();
        m_conn = PQconnectdb(info.constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            std::fprintf(stderr, "libpq connect: %s\n", PQerrorMessage(m_conn));
    }
    ~PlainPostgres() { PQfinish(m_conn); }
    PlainPostgres(const PlainPostgres&) = delete;
    PlainPostgres& operator=(const PlainPostgres&) = delete;

    PGconn* conn() const { return m_conn; }
    // A statement without values; false (and the reason on stderr) on an error.
    bool exec(const char* sql)
    {
        PGresult* result = PQexec(m_conn, sql);
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return true;
        std::fprintf(stderr, "libpq %s: %s\n", sql, PQerrorMessage(m_conn));
        return false;
    }
    // COPY ... FROM STDIN with the text-format data.
    bool copyIn(const char* sql, const QByteArray& data)
    {
        PGresult* start = PQexec(m_conn, sql);
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        PQclear(start);
        if (!copying || PQputCopyData(m_conn, data.constData(), int(data.size())) != 1
            || PQputCopyEnd(m_conn, nullptr) != 1) {
            std::fprintf(stderr, "libpq %s: %s\n", sql, PQerrorMessage(m_conn));
            return false;
        }
        bool ok = true;
        while (PGresult* result = PQgetResult(m_conn)) {
            ok = PQresultStatus(result) == PGRES_COMMAND_OK && ok;
            PQclear(result);
        }
        if (!ok)
            std::fprintf(stderr, "libpq %s: %s\n", sql, PQerrorMessage(m_conn));
        return ok;
    }
    // A query with text values; the number of rows read, -1 on an error.
    int query(const char* sql, const std::vector<QByteArray>& values)
    {
        std::vector<const char*> pointers;
        for (const QByteArray& value : values)
            pointers.push_back(value.constData());
        PGresult* result =
            PQexecParams(m_conn, sql, int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
        int rows = -1;
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
            rows = PQntuples(result);
            // Touch every value, as a reader of the rows would.
            std::size_t length = 0;
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < PQnfields(result); ++column)
                    length += std::size_t(PQgetlength(result, row, column));
            m_touched += length;
        } else {
            std::fprintf(stderr, "libpq %s: %s\n", sql, PQerrorMessage(m_conn));
        }
        PQclear(result);
        return rows;
    }

private:
    PGconn* m_conn = nullptr;
    std::size_t m_touched = 0;
};

} // namespace tv::bench
