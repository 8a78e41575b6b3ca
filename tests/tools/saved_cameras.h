// The saved cameras as kbd_core's device database file holds them (table DEVICES), read
// and written straight in the SQLite file: what a test finds stored, and a stored list
// that a test gives the core to start with.
#pragma once

#include <string>
#include <vector>

struct SavedCameraRow {
    int id = -1, port = 0, type = 0;
    std::string ip, username, password;
};

// The rows in ascending number; none when the file or its table is missing.
std::vector<SavedCameraRow> readSavedCameras(const std::string &database);
// Creates the file with its table (as the core creates it) and stores the rows in one
// transaction; false on any failure.
bool writeSavedCameras(const std::string &database, const std::vector<SavedCameraRow> &rows);
// Cameras numbered first to last, each at an address of its own in 10.0.0.0/16.
std::vector<SavedCameraRow> numberedCameras(int first, int last);
