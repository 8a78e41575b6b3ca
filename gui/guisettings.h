// The GUI program's own settings file: the camera login that a page fills in where the
// user has typed none. It holds a password, so it is the user's alone and never logged.
#pragma once

#include <QString>

#define GUI_SETTINGS_PATH "/mnt/mtd/param/config/kbd_gui.conf"
#define GUI_DEFAULT_SETTINGS_PATH "/mnt/mtd/param/default/kbd_gui.conf"

struct CameraLogin {
    QString username;
    QString password;
};

// The current settings file is made from the shipped one when there is none (or only an
// empty or unreadable one); a login that neither file holds is empty.
CameraLogin defaultCameraLogin();
