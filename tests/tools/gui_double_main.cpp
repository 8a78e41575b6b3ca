// Stands in for kbd_gui in the local run: listens for notifications, asks for the
// system settings and sends the start-up request, as the GUI program does, and prints
// what the service tells it.
#include "gui_double.h"

#include <cstdio>
#include <cstring>
#include <thread>

int main()
{
    GuiDouble gui;
    if (std::optional<GuiWireMessage> setting = guiRequest(GUI_MSG_SYS_GET_SYSTEM)) {
        SystemSetting value{};
        if (setting->payload.size() >= sizeof value)
            std::memcpy(&value, setting->payload.data(), sizeof value);
        std::printf("gui_double: system settings: language %d, sound %d, version %.32s\n", value.language, value.sound,
                    value.version);
    }
    guiRequest(GUI_MSG_INIT, nullptr, 0, false);
    std::printf("gui_double: sent start-up request\n");
    std::fflush(stdout);
    for (size_t seen = 0;;) {
        std::vector<GuiWireMessage> all = gui.notifications();
        for (; seen < all.size(); ++seen) {
            std::printf("gui_double: notification %d (%zu payload bytes)\n", all[seen].header.type, all[seen].payload.size());
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}
