// The saved cameras: the SQLite table DEVICES in "/mnt/mtd/param/config/devices.db",
// mirrored in memory as a list from the highest ID to the lowest. Every call opens
// and closes the database. Each object serves one thread: the main thread's, and
// short-lived ones with which the front end's worker reads a camera's record.
#pragma once

#include "gui_protocol.h"

struct DevListNode {
    DevListNode *prev;
    DevListNode *next;
    SavedDevice device;
};

DevListNode *createDevList();
int destroyDevList(DevListNode *head);

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    int clearDevList();
    int getDevFromDatabase();
    int getDevByIdFromDatabase(int id);
    // 0 when every record was stored (deleted); -1 when one was refused or failed
    // (logged) or nothing could be done. The other records are stored all the same.
    // No record replaces a saved camera other than itself: an added record only the
    // camera saved under its id at its address (its port and login are taken), a
    // changed one (request 2) only the camera of its id.
    int addDevToDatabase(const SavedDevice *devices, int size);
    int changeDevInDatabase(const SavedDevice *devices, int size);
    int deleteDevFromDatabase(const SavedDevice *devices, int size);
    int modifSingleDevToDatabase(const SavedDevice *devices, int size);

    static int checkDevice(const SavedDevice &device);

    DevListNode *devList; // head node; its next is the device with the highest ID
    SavedDevice *dev;     // result of the last getDevByIdFromDatabase
    int busy;

private:
    int storeDevices(const char *function, const SavedDevice *devices, int count, bool change);
};
