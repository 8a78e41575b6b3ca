/*
 * Drives a Database under a TestRoot and checks what it stores, refuses, orders and deletes.
 * Records built by device() go in as one block of bytes through addAll(). They come back either as
 * the linked list that listIds() walks or as the single record behind db.dev, which
 * getDevByIdFromDatabase() fills. sequenceValue() goes past the class and reads the SQLite file
 * itself. The root is declared before the database in each test, so it outlives it.
 */
#include "database.h"
#include "device_files.h"
#include "safe_strncpy.h"
#include "test_root.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>

namespace {

SavedDevice device(int id, const char *ip, int port = 80, const char *user = "admin", const char *password = "secret")
{
    SavedDevice d;
    // Zeroing every byte ends the shorter texts and lets whole records be compared with memcmp
    // later.
    std::memset(&d, 0, sizeof d);
    d.id = id;
    d.port = port;
    safeCopyField(d.ip, ip);
    // Copies no terminator: a shorter text ends at the zeros already there, while one that fills
    // the field has no end.
    std::memcpy(d.username, user, std::min(std::strlen(user), sizeof d.username));
    std::memcpy(d.password, password, std::min(std::strlen(password), sizeof d.password));
    return d;
}

std::vector<int> listIds(const Database &db)
{
    std::vector<int> ids;
    // The head carries no device, so the walk starts behind it, and an empty list gives an empty
    // vector.
    for (DevListNode *node = db.devList->next; node; node = node->next)
        ids.push_back(node->device.id);
    return ids;
}

int addAll(Database &db, const std::vector<SavedDevice> &devices)
{
    // The size is passed in bytes, not in records.
    return db.addDevToDatabase(devices.data(), int(devices.size() * sizeof(SavedDevice)));
}

long long sequenceValue(const TestRoot &root)
{
    sqlite3 *db = nullptr;
    sqlite3_open(root.path(DEVICES_DB_PATH).c_str(), &db);
    sqlite3_stmt *statement = nullptr;
    // Stays -1 when the query fails or the table has no counter row, which keeps both apart from a
    // counter reset to 0.
    long long value = -1;
    if (sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name = 'DEVICES'", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one open. Finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

} // namespace

TEST(Database, StartsWithoutFileAndListsFromHighestId)
{
    TestRoot root;
    Database db;
    EXPECT_EQ(db.getDevFromDatabase(), 0);
    EXPECT_TRUE(listIds(db).empty());
    ASSERT_EQ(addAll(db, {device(2, "10.0.0.2"), device(1, "10.0.0.1"), device(5, "10.0.0.5")}), 0);
    // Added as 2, 1, 5 and listed as 5, 2, 1: the id sets the order, not the insertion.
    EXPECT_EQ(listIds(db), (std::vector<int>{5, 2, 1}));
    // Links both ways: the first device's prev is the head.
    EXPECT_EQ(db.devList->next->prev, db.devList);
    EXPECT_EQ(db.devList->next->next->prev, db.devList->next);

    // The file holds camera passwords: only the service may read it.
    struct stat info;
    ASSERT_EQ(stat(root.path(DEVICES_DB_PATH).c_str(), &info), 0);
    // The mask keeps the group and other bits: mode 0600 gives 0, mode 0640 would give 040.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(Database, NoRecordReplacesAnotherSavedCamera)
{
    TestRoot root;
    Database db;
    auto change = [&](const SavedDevice &device) { return db.changeDevInDatabase(&device, sizeof device); };
    auto add = [&](const SavedDevice &device) { return addAll(db, {device}); };
    // Each step on what the steps before left.
    struct Step {
        const char *what;
        bool isChange;
        SavedDevice record;
        int result;
        // The whole list after the step, which a refused step must leave as it was.
        std::vector<int> ids;
    } steps[] = {
        {"first camera", false, device(1, "10.0.0.1"), 0, {1}},
        {"same address, other port (an encoder's second channel)", false, device(2, "10.0.0.1", 8080), -1, {1}},
        {"same address and port under another id", false, device(2, "10.0.0.1"), -1, {1}},
        {"another camera under a saved id", false, device(1, "10.0.0.9"), -1, {1}},
        {"the saved camera again, new password", false, device(1, "10.0.0.1", 80, "admin", "new"), 0, {1}},
        {"the saved camera found on another port, with a new login", false,
         device(1, "10.0.0.1", 8000, "operator", "other"), 0, {1}},
        {"a change of the saved camera's address", true, device(1, "10.0.0.9", 80, "admin", "new"), 0, {1}},
        {"the address it left is free", false, device(2, "10.0.0.1", 8080), 0, {2, 1}},
        {"a change onto another camera's address", true, device(2, "10.0.0.9", 8080), -1, {2, 1}},
        {"a change of a camera not saved adds it", true, device(3, "10.0.0.3"), 0, {3, 2, 1}},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(step.isChange ? change(step.record) : add(step.record), step.result) << step.what;
        EXPECT_EQ(listIds(db), step.ids) << step.what;
        if (step.result == 0) { // the row holds the record as it came
            ASSERT_EQ(db.getDevByIdFromDatabase(step.record.id), 0);
            EXPECT_EQ(std::memcmp(db.dev, &step.record, sizeof step.record), 0) << step.what;
        }
    }
    ASSERT_EQ(db.getDevByIdFromDatabase(1), 0);
    EXPECT_STREQ(db.dev->ip, "10.0.0.9");
    EXPECT_EQ(db.dev->port, 80);
    EXPECT_STREQ(db.dev->password, "new");
    ASSERT_EQ(db.getDevByIdFromDatabase(2), 0);
    EXPECT_STREQ(db.dev->ip, "10.0.0.1");
    EXPECT_EQ(db.dev->port, 8080);
}

TEST(Database, InvalidRecordsAreSkippedAndTheRestStored)
{
    TestRoot root;
    Database db;
    SavedDevice longUser = device(4, "10.0.0.4");
    std::memset(longUser.username, 'u', sizeof longUser.username); // 32 characters, no end
    SavedDevice longPassword = device(6, "10.0.0.6");
    std::memset(longPassword.password, 'p', sizeof longPassword.password);
    // One bad record fails the result but not the batch. Port 65535 is taken and 65536 is not;
    // number 999 is taken and 1000 is not.
    ASSERT_EQ(addAll(db, {device(1, "10.0.0.1"), device(2, "10.0.0.2", 65536), device(3, "10.0.0.300"), longUser,
                          longPassword, device(7, "10.0.0.7", 65535), device(8, "x'); DROP TABLE DEVICES;--"),
                          device(0, "10.0.0.20"), device(-5, "10.0.0.21"), device(1000, "10.0.0.22"),
                          device(999, "10.0.0.23")}),
              -1); // not every record was stored
    // Camera numbers run from 1 to 999.
    EXPECT_EQ(listIds(db), (std::vector<int>{999, 7, 1}));
    EXPECT_EQ(addAll(db, {device(10, "10.0.0.10")}), 0);
    EXPECT_EQ(db.addDevToDatabase(nullptr, 92), -1);
    // One byte short of a record is refused, and so is a null pointer whatever the size says.
    SavedDevice one = device(9, "10.0.0.9");
    EXPECT_EQ(db.addDevToDatabase(&one, 91), -1);
    EXPECT_EQ(db.modifSingleDevToDatabase(&one, sizeof one), 0);
    EXPECT_EQ(listIds(db), (std::vector<int>{999, 10, 9, 7, 1}));
}

TEST(Database, TextsAreStoredAsTheyAreNotAsSql)
{
    TestRoot root;
    Database db;
    // The user name has 29 characters, so it still fits the 32-byte field with its end.
    addAll(db, {device(1, "10.0.0.1", 80, "o'brien\"; DROP TABLE DEVICES;", "p'w%d%s")});
    ASSERT_EQ(db.getDevByIdFromDatabase(1), 0);
    EXPECT_STREQ(db.dev->username, "o'brien\"; DROP TABLE DEVICES;");
    EXPECT_STREQ(db.dev->password, "p'w%d%s");
}

TEST(Database, DeleteAndCounterReset)
{
    TestRoot root;
    Database db;
    addAll(db, {device(1, "10.0.0.1"), device(3, "10.0.0.3")});
    // The counter holds the highest id used, 3, not the number of rows, 2.
    EXPECT_EQ(sequenceValue(root), 3);
    // An unknown id is no error: the call returns 0 and leaves a zeroed record, so a caller must
    // look at the record to tell.
    ASSERT_EQ(db.getDevByIdFromDatabase(42), 0);
    EXPECT_EQ(db.dev->ip[0], '\0');
    EXPECT_EQ(db.dev->id, 0);
    SavedDevice missing = *db.dev;
    EXPECT_EQ(db.deleteDevFromDatabase(&missing, sizeof missing), -1); // nothing deleted
    EXPECT_EQ(listIds(db), (std::vector<int>{3, 1}));
    // The id alone picks the row to delete; the address may be empty.
    std::vector<SavedDevice> both = {device(1, ""), device(3, "")};
    ASSERT_EQ(db.deleteDevFromDatabase(both.data(), int(both.size() * sizeof(SavedDevice))), 0);
    EXPECT_TRUE(listIds(db).empty());
    EXPECT_EQ(sequenceValue(root), 0);
}

TEST(Database, BusyRefusesNestedQueries)
{
    TestRoot root;
    Database db;
    // Set by hand to act as a query still running. Clearing it is enough for the next query to
    // work.
    db.busy = 1;
    EXPECT_EQ(db.getDevFromDatabase(), -1);
    EXPECT_EQ(db.getDevByIdFromDatabase(1), -1);
    db.busy = 0;
    EXPECT_EQ(db.getDevFromDatabase(), 0);
}
