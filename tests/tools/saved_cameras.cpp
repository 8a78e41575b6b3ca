#include "saved_cameras.h"

#include <sqlite3.h>

std::vector<SavedCameraRow> readSavedCameras(const std::string &database)
{
    std::vector<SavedCameraRow> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ID, IP, PORT, USERNAME, PASSWORD, TYPE FROM DEVICES ORDER BY ID;", -1,
                           &statement, nullptr) == SQLITE_OK) {
        auto text = [&](int column) {
            const unsigned char *value = sqlite3_column_text(statement, column);
            return value ? std::string(reinterpret_cast<const char *>(value)) : std::string();
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            SavedCameraRow row;
            row.id = sqlite3_column_int(statement, 0);
            row.ip = text(1);
            row.port = sqlite3_column_int(statement, 2);
            row.username = text(3);
            row.password = text(4);
            row.type = sqlite3_column_int(statement, 5);
            rows.push_back(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

bool writeSavedCameras(const std::string &database, const std::vector<SavedCameraRow> &rows)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db,
                           "CREATE TABLE IF NOT EXISTS DEVICES(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                           "IP CHAR(16) UNIQUE NOT NULL,PORT INTEGER,USERNAME CHAR(32),PASSWORD CHAR(32),TYPE INTEGER);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *statement = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO DEVICES VALUES (?1, ?2, ?3, ?4, ?5, ?6);", -1, &statement, nullptr) ==
                   SQLITE_OK;
    for (const SavedCameraRow &row : rows) {
        if (!ok)
            break;
        sqlite3_reset(statement);
        sqlite3_bind_int(statement, 1, row.id);
        sqlite3_bind_text(statement, 2, row.ip.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 3, row.port);
        sqlite3_bind_text(statement, 4, row.username.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 5, row.password.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 6, row.type);
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

std::vector<SavedCameraRow> numberedCameras(int first, int last)
{
    std::vector<SavedCameraRow> rows;
    for (int id = first; id <= last; ++id) {
        SavedCameraRow row;
        row.id = id;
        row.ip = "10.0." + std::to_string(id / 250) + "." + std::to_string(id % 250 + 1);
        row.port = 80;
        row.username = "admin";
        row.password = "cam" + std::to_string(id);
        rows.push_back(row);
    }
    return rows;
}
