#include "database.h"

#include "device_files.h"
#include "device_path.h"
#include "safe_strncpy.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

#define DB_LOG(function, ...)                                                                                          \
    do {                                                                                                               \
        std::fprintf(stderr, "[%s][%d]", function, __LINE__);                                                          \
        std::fprintf(stderr, __VA_ARGS__);                                                                             \
    } while (0)

// rowToDevice picks columns by position, so their order here must match its cases. UNIQUE on IP is
// what lets an insert-or-replace remove a row that has another ID.
const char *const createTableSql = "CREATE TABLE IF NOT EXISTS DEVICES("
                                   "ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                   "IP CHAR(16) UNIQUE NOT NULL,"
                                   "PORT INTEGER,"
                                   "USERNAME CHAR(32),"
                                   "PASSWORD CHAR(32),"
                                   "TYPE INTEGER);";

// Opens the database (read-write, created when missing) and makes sure the table
// exists, so a device that has never stored a camera starts with an empty list.
sqlite3 *openDatabase(const char *function)
{
    std::string path = devicePath(DEVICES_DB_PATH);
    // The file holds camera passwords: create it for the service alone.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The descriptor only served to create the file with mode 0600; an existing file keeps its
    // mode. If this open failed, SQLite still tries and reports its own error.
    if (fd >= 0)
        ::close(fd);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        DB_LOG(function, "sqlite3 open error:%s\n", db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // The front end's worker reads the table too: wait a moment for the other
    // thread's statement rather than fail.
    sqlite3_busy_timeout(db, 1000);
    char *error = nullptr;
    if (sqlite3_exec(db, createTableSql, nullptr, nullptr, &error) != SQLITE_OK) {
        DB_LOG(function, "sqlite3 create table error:%s\n", error ? error : "");
        sqlite3_free(error);
    }
    return db;
}

// Copies one row ("SELECT *": ID, IP, PORT, USERNAME, PASSWORD, TYPE) into a record;
// a column without value leaves its field zero.
void rowToDevice(sqlite3_stmt *statement, SavedDevice *device)
{
    int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        // The type is asked before sqlite3_column_text, since a text conversion can leave the
        // reported type undefined. Skipped columns rely on the caller passing a zeroed record.
        if (sqlite3_column_type(statement, column) == SQLITE_NULL)
            continue;
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        switch (column) {
        case 0: device->id = sqlite3_column_int(statement, column); break;
        case 1: safeCopyField(device->ip, text); break;
        case 2: device->port = sqlite3_column_int(statement, column); break;
        case 3: safeCopyField(device->username, text); break;
        case 4: safeCopyField(device->password, text); break;
        case 5: device->type = sqlite3_column_int(statement, column); break;
        default: std::printf("illegal param\n"); break;
        }
    }
}

bool runStatement(sqlite3 *db, const char *sql, const char *function, const char *failure)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    DB_LOG(function, "%s:%s\n", failure, error ? error : "");
    sqlite3_free(error);
    return false;
}

} // namespace

// calloc leaves both links null, which is an empty list: the head carries no camera and real
// entries start at its next. Null when memory runs out.
DevListNode *createDevList()
{
    return static_cast<DevListNode *>(std::calloc(1, sizeof(DevListNode)));
}

int destroyDevList(DevListNode *head)
{
    if (!head)
        return -1;
    DevListNode *node = head;
    while (node) {
        DevListNode *next = node->next;
        std::free(node);
        node = next;
    }
    std::printf("Destroy the list\n");
    return 0;
}

Database::Database() : devList(createDevList()), dev(static_cast<SavedDevice *>(std::calloc(1, sizeof(SavedDevice)))), busy(0)
{
}

Database::~Database()
{
    destroyDevList(devList);
    std::free(dev);
}

// Keeps the head, so devList itself stays valid, while pointers to camera nodes held from before
// do not.
int Database::clearDevList()
{
    if (!devList)
        return -1;
    DevListNode *node = devList->next;
    while (node) {
        DevListNode *next = node->next;
        std::free(node);
        node = next;
    }
    devList->next = nullptr;
    std::printf("destroy the list except head\n");
    return 0;
}

int Database::checkDevice(const SavedDevice &device)
{
    // The device list carries every saved camera under its number; a camera saved
    // under another number could be neither listed nor chosen.
    if (!isGuiCameraNumber(device.id)) {
        std::printf("id %d illegal\n", device.id);
        return -1;
    }
    // A record from the GUI is only trusted within its field sizes.
    char ip[sizeof device.ip];
    safeCopyField(ip, device.ip);
    struct in_addr address;
    if (inet_pton(AF_INET, ip, &address) != 1) {
        std::printf("ip %s illegal\n", ip);
        return -1;
    }
    if (device.port < 0 || device.port > 65535) {
        std::printf("port %d illegal\n", device.port);
        return -1;
    }
    if (strnlen(device.username, sizeof device.username) >= sizeof device.username) {
        std::printf("username %.32s illegal\n", device.username);
        return -1;
    }
    if (strnlen(device.password, sizeof device.password) >= sizeof device.password) {
        std::printf("password of %.31s illegal\n", device.username);
        return -1;
    }
    return 0;
}

// Whether storing the record would replace a saved camera other than itself: the
// table keeps one row per address and per id, and insert-or-replace would silently
// drop the row that holds either. A change (request 2) is the camera of its id; an
// add is the camera saved under its id at its address, whatever port and login it
// was saved with (a camera found again on another port takes the new one).
static bool replacesAnotherCamera(sqlite3 *db, const char *function, const SavedDevice &device, bool change)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ID, IP FROM DEVICES WHERE ID = ?1 OR IP = ?2;", -1, &statement, nullptr) !=
        SQLITE_OK) {
        DB_LOG(function, "sqlite3 select error:%s\n", sqlite3_errmsg(db));
        return true;
    }
    sqlite3_bind_int(statement, 1, device.id);
    sqlite3_bind_text(statement, 2, device.ip, int(strnlen(device.ip, sizeof device.ip)), SQLITE_TRANSIENT);
    bool another = false;
    int step;
    while (!another && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        int id = sqlite3_column_int(statement, 0);
        const char *ip = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
        bool sameAddress = ip && strncmp(ip, device.ip, sizeof device.ip) == 0;
        another = id != device.id || (!change && !sameAddress);
        if (another)
            DB_LOG(function, "camera %d at %.16s:%d would replace saved camera %d\n", device.id, device.ip, device.port, id);
    }
    if (!another && step != SQLITE_DONE) {
        DB_LOG(function, "sqlite3 select error:%s\n", sqlite3_errmsg(db));
        another = true;
    }
    sqlite3_finalize(statement);
    return another;
}

// There is no transaction around the loop: each record commits by itself and stays even if a later
// one is refused. Later records are also checked against earlier ones, so of two new records with
// the same address and different IDs the first is stored and the second refused.
int Database::storeDevices(const char *function, const SavedDevice *devices, int count, bool change)
{
    sqlite3 *db = openDatabase(function);
    if (!db)
        return -1;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO DEVICES (ID, IP, PORT, USERNAME, PASSWORD, TYPE) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6);",
                           -1, &statement, nullptr) != SQLITE_OK) {
        DB_LOG(function, "sqlite3 insert or replace error:%s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return -1;
    }
    // The result says whether every record was stored; each refused one is logged.
    bool allStored = true;
    for (int i = 0; i < count; ++i) {
        const SavedDevice &device = devices[i];
        if (checkDevice(device) != 0 || replacesAnotherCamera(db, function, device, change)) {
            allStored = false;
            continue;
        }
        // A statement that has been stepped accepts new bindings only after a reset; before the
        // first record the reset does nothing.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        sqlite3_bind_int(statement, 1, device.id);
        sqlite3_bind_text(statement, 2, device.ip, int(strnlen(device.ip, sizeof device.ip)), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 3, device.port);
        sqlite3_bind_text(statement, 4, device.username, int(strnlen(device.username, sizeof device.username)),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 5, device.password, int(strnlen(device.password, sizeof device.password)),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 6, device.type);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            DB_LOG(function, "sqlite3 insert or replace error:%s\n", sqlite3_errmsg(db));
            allStored = false;
        }
    }
    // Finalized before the close, because sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // The list is rebuilt even after refusals, since other records may have been stored. The
    // result reports the stores alone, not this reload.
    getDevFromDatabase();
    return allStored ? 0 : -1;
}

static bool checkRecordsArgument(const SavedDevice *devices, int size)
{
    if (!devices) {
        std::printf("dev = NULL error\n");
        return false;
    }
    // The cast matters: sizeof is unsigned, so without it a negative size would turn into a huge
    // number and pass. size counts bytes; at least one whole record is needed, and the callers'
    // division drops a trailing part, so bytes for two and a half records give 2.
    if (size < int(sizeof(SavedDevice))) {
        std::printf("size < sizeof(SavedDevice) error\n");
        return false;
    }
    return true;
}

int Database::addDevToDatabase(const SavedDevice *devices, int size)
{
    if (!checkRecordsArgument(devices, size))
        return -1;
    return storeDevices(__func__, devices, size / int(sizeof(SavedDevice)), false);
}

int Database::changeDevInDatabase(const SavedDevice *devices, int size)
{
    if (!checkRecordsArgument(devices, size))
        return -1;
    return storeDevices(__func__, devices, size / int(sizeof(SavedDevice)), true);
}

int Database::modifSingleDevToDatabase(const SavedDevice *devices, int size)
{
    if (!checkRecordsArgument(devices, size))
        return -1;
    if (size / int(sizeof(SavedDevice)) != 1) {
        DB_LOG(__func__, ":not single dev\n");
        return -1;
    }
    return storeDevices(__func__, devices, 1, true);
}

int Database::deleteDevFromDatabase(const SavedDevice *devices, int size)
{
    if (!checkRecordsArgument(devices, size))
        return -1;
    sqlite3 *db = openDatabase(__func__);
    if (!db)
        return -1;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "DELETE FROM DEVICES WHERE ID = ?1;", -1, &statement, nullptr) != SQLITE_OK) {
        DB_LOG(__func__, "sqlite3 insert or replace error:%s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return -1;
    }
    int count = size / int(sizeof(SavedDevice));
    bool allDeleted = true;
    for (int i = 0; i < count; ++i) {
        sqlite3_reset(statement);
        sqlite3_bind_int(statement, 1, devices[i].id);
        // A DELETE that matches nothing still ends with SQLITE_DONE, so the number of changed rows
        // tells whether the camera existed. The same ID twice in one call deletes it once and
        // makes the result -1.
        if (sqlite3_step(statement) != SQLITE_DONE) {
            DB_LOG(__func__, "sqlite3 insert or replace error:%s\n", sqlite3_errmsg(db));
            allDeleted = false;
        } else if (sqlite3_changes(db) == 0) {
            DB_LOG(__func__, "id %d not saved\n", devices[i].id);
            allDeleted = false;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    getDevFromDatabase();
    return allDeleted ? 0 : -1;
}

int Database::getDevFromDatabase()
{
    if (busy)
        return -1;
    busy = 1;
    sqlite3 *db = openDatabase(__func__);
    if (!db) {
        busy = 0;
        return -1;
    }
    // Cleared only once the database is open, so a failed open leaves the old list in place.
    clearDevList();
    sqlite3_stmt *statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT * FROM DEVICES ORDER BY ID;", -1, &statement, nullptr) == SQLITE_OK;
    int step = SQLITE_DONE;
    while (ok && devList && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        DevListNode *node = static_cast<DevListNode *>(std::calloc(1, sizeof(DevListNode)));
        if (!node)
            break;
        rowToDevice(statement, &node->device);
        // Rows come in ascending ID order; each goes first, so the list runs from the highest ID down.
        node->prev = devList;
        // For IDs 1, 2 and 5 the list grows as 1, then 2 1, then 5 2 1. The old first node must
        // get its new prev before devList->next is overwritten.
        node->next = devList->next;
        if (devList->next)
            devList->next->prev = node;
        devList->next = node;
    }
    ok = ok && (step == SQLITE_DONE || step == SQLITE_ROW);
    if (!ok)
        DB_LOG(__func__, "sqlite3 select error:%s\n", sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    // SQLite remembers the highest ID used even after its row is gone. With no camera left this
    // puts the count back to 0, so an ID assigned by SQLite would start at 1 again.
    if (ok && devList && !devList->next)
        runStatement(db, "UPDATE sqlite_sequence set seq = 0 WHERE name = 'DEVICES'", __func__, "sqlite3 reset id fail");
    sqlite3_close(db);
    busy = 0;
    return 0;
}

// An ID that is not saved still returns 0 and leaves dev zeroed, so callers tell by its fields,
// such as an empty ip.
int Database::getDevByIdFromDatabase(int id)
{
    if (busy)
        return -1;
    busy = 1;
    std::memset(dev, 0, sizeof *dev);
    sqlite3 *db = openDatabase(__func__);
    if (!db) {
        busy = 0;
        return -1;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM DEVICES WHERE ID = ?1;", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(statement, 1, id);
        // ID is the primary key, so one step gives the only possible row.
        int step = sqlite3_step(statement);
        if (step == SQLITE_ROW)
            rowToDevice(statement, dev);
        else if (step != SQLITE_DONE)
            DB_LOG(__func__, "sqlite3 select error:%s\n", sqlite3_errmsg(db));
    } else {
        DB_LOG(__func__, "sqlite3 select error:%s\n", sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    busy = 0;
    return 0;
}
