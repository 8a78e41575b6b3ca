// The device's own files that the main service reads and writes. These are device
// paths: whoever opens one passes it through devicePath().
#pragma once

#define CONFIG_FILE_PATH "/mnt/mtd/param/config/config.xml"
#define DEFAULT_CONFIG_FILE_PATH "/mnt/mtd/param/default/config.xml"
#define VERSION_FILE_PATH "/mnt/mtd/oem/version/version.xml"
#define DEVICES_DB_PATH "/mnt/mtd/param/config/devices.db"
#define LAST_CONNECT_DEV_PATH "/mnt/mtd/param/config/LastConnectDev"
#define MEM_TEMP_FILE_PATH "/mnt/mtd/oem/temp"
#define GUI_PROGRAM_PATH "/mnt/mtd/oem/bin/kbd_gui"
#define GUI_PROFILE_PATH "/mnt/mtd/oem/etc/profile"
